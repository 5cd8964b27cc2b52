// Writers of the text-based foreign formats: text column files (free or separated layout,
// names and units rows, comments, date-time fields, decimal commas) and UFF files with data
// sets 58 (text values of 32 or 64 bits) and 58b (binary values in either byte order). Each
// returns the file with the values the reader must deliver, taken from the texts written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace exchangefmt {

// ---- text column files -----------------------------------------------------------------------

struct TextColumns {
  int channels = 3;
  std::int64_t rows = 100;
  char separator = ';';    // '\0': free layout, blanks between the numbers
  std::string eol = "\n";  // "\n" or "\r\n"
  bool finalEol = true;
  std::vector<std::string> preamble;  // lines before everything else
  bool namesRow = false;
  bool unitsRow = false;
  bool quoteNames = true;
  int leadingColumns = 0;  // fields before the first channel (a row number)
  bool decimalComma = false;
  bool timeColumn = false;  // channel 0: "dd.mm.yyyy hh:mm:ss.s"
  int commentEvery = 0;     // a "#" line after every k rows
  int blankEvery = 0;       // an empty line after every k rows
  // A value text of its own (row, channel); none: a number of the writer's pattern.
  std::function<std::string(std::int64_t row, int channel)> text;
};

struct TextTable {
  std::string bytes;
  std::vector<std::vector<double>> values;  // per channel
  std::vector<std::string> names, units;
  int namesRow = 0, unitsRow = 0, firstDataRow = 0;  // rows counted from 1
};

TextTable BuildTextColumns(const TextColumns& cols);

// ---- UFF files ---------------------------------------------------------------------------------

struct UffSet {
  std::string name = "Resp";     // record 6
  std::string label = "Signal";  // record 9: the name the reader takes
  std::string unit = "V";
  bool binary = false;
  bool doubles = false;
  bool bigEndian = false;
  double interval = 0.001;
  std::vector<double> values;
  bool dExponent = false;  // 64-bit text values written with "D"
  // Spoilt fields.
  int functionType = 1;
  std::optional<int> dataType;
  std::optional<std::int64_t> count;
  std::optional<int> floatFormat;
  std::optional<std::int64_t> binaryBytes;
};

struct UffFile {
  std::vector<UffSet> sets;
  std::string eol = "\n";
  bool otherSets = false;  // data sets 151 and 164 around the 58s
};

struct UffBuilt {
  std::string bytes;
  std::vector<std::vector<double>> values;  // per data set 58
};

UffBuilt BuildUff(const UffFile& file);
// count values of a pattern that uses the whole range of a float.
std::vector<double> UffValues(int set, std::int64_t count);

}  // namespace exchangefmt
