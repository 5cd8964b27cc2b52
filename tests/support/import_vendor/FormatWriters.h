// Test fixture: files of the foreign formats binary ".dat", TEAC, RPC III, DIAdem, imc
// FAMOS and "dcf", laid out byte by byte from the formats' descriptions, in the variants the
// reader must handle (integer and float samples, byte orders, interleaved and channel-wise
// layouts, several channels, unusual but legal headers). Each writer returns the bytes; the
// tests write them where they want and damage them as they like.
//
// The stored value of sample i of channel c comes from a function of the test; Expected...
// gives the physical value the reader must deliver for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vendorfmt {

// Stored (raw) value of sample i of channel c: an integer for integer samples.
using RawFn = std::function<double(int channel, std::int64_t i)>;

// Little- and big-endian values as bytes.
std::string Le16(std::uint16_t v);
std::string Le32(std::uint32_t v);
std::string LeFloat(float v);
std::string LeDouble(double v);
std::string Be16(std::uint16_t v);
// A text in a field of n bytes, zero-padded (cut when longer).
std::string Padded(const std::string& text, std::size_t n, char pad = '\0');

// ---- binary ".dat" (34-byte header, 70-byte channel records) ------------------------------
struct DatChannel {
  std::string name = "Channel";  // "4711 Force" carries a measuring-point number
  std::string unit = "V";
  float ampli = 1.0f;
  float offset = 0.0f;
  bool digital = false;
};
struct DatFile {
  int version = 34;
  int code = 1;  // file sample code: 0, 2 12-bit; 1 16-bit; 7 float
  bool ring = false;
  bool channelWise = false;
  std::int32_t frames = 0;  // physical frames in the file
  float interval = 0.001f;
  std::int32_t ringStart = 0;
  std::int32_t ringLength = 0;
  std::vector<DatChannel> channels;
  std::string trailer;  // text behind the samples ("$key::value" items)
  // Raw word of physical frame f: a 16-bit pattern (0 .. 65535 or negative) or a float.
  RawFn raw;
};
std::string BuildDat(const DatFile& f);
// The physical value of logical sample p of a channel (ring mapping applied).
double ExpectedDat(const DatFile& f, int channel, std::int64_t p);

// ---- TEAC data set (".dat" of 32-bit words and its ".hdr") --------------------------------
struct TeacSet {
  std::vector<std::string> series;  // words of a frame; "CAN" and "GPS" are data words
  std::string units;                // "VERT_UNITS " value, "" for none
  std::string slopes;               // "SLOPE " value
  std::string offsets;              // "Y_OFFSET " value
  std::string rate = "1000";        // "RATE " value, "" for none
  std::int64_t frames = 0;
  std::string storage = "INTERLACED";
  std::string fileType = "LONG";
  std::vector<std::string> extraLines;  // further ".hdr" lines, before the others
  std::string lineEnd = "\r\n";
  // Word w of frame f for the channels (not CAN or GPS).
  std::function<std::int32_t(int word, std::int64_t frame)> raw;
  // The 128-byte GPS record k (frames 32k .. 32k + 31); empty: blanks.
  std::function<std::string(std::int64_t record)> gps;
};
struct TeacFiles {
  std::string dat, hdr;
};
TeacFiles BuildTeac(const TeacSet& s);
// A GPS record with the fields in their columns.
std::string GpsRecord(int satellites, int latDeg, double latMin, char ns, int lonDeg, double lonMin,
                      char ew, int altitude, int speed, int direction);

// ---- RPC III -------------------------------------------------------------------------------
struct RpcFile {
  std::string format = "BINARY_IEEE_LITTLE_END";
  int channels = 1;
  bool writeChannels = true;  // the "CHANNELS" record (else the count comes from DESC.CHAN_n)
  int ptsPerGroup = 1024;
  int ptsPerFrame = 256;
  int frames = 1;
  double deltaT = 0.001;
  int headerBlocks = 0;  // 0: as many as the records need
  std::string fileType = "TIME_HISTORY";
  std::vector<std::string> desc;  // DESC.CHAN_n values ("4711 Force")
  std::vector<std::string> units;
  std::vector<double> scales;
  // Further (keyword, value) records, written after FILE_TYPE.
  std::vector<std::pair<std::string, std::string>> extra;
  RawFn raw;  // int16 value of point i of channel c
};
std::string BuildRpc(const RpcFile& f);
// Bytes of one parameter record.
std::string RpcRecord(const std::string& key, const std::string& value);
double ExpectedRpc(const RpcFile& f, int channel, std::int64_t i);

// ---- DIAdem header and channel file --------------------------------------------------------
enum class DiademType { R32, R64, W16 };
struct DiademChannel {
  std::string name = "Channel";
  std::string unit = "V";
  bool implicit = false;
  std::int64_t count = 0;
  std::int64_t first = 0;  // 1-based index of the first value; 0: behind the channel before
  double offset = 0.0;     // code 240 (start value of an implicit channel)
  double factor = 1.0;     // code 241 (step of an implicit channel)
};
struct DiademSet {
  DiademType type = DiademType::R32;
  std::vector<DiademChannel> channels;
  bool utf16 = false;
  std::vector<std::string> extraLines;  // further lines before the first channel
  RawFn raw;                            // stored value of value i of channel c
};
struct DiademFiles {
  std::string header, data;
};
DiademFiles BuildDiadem(const DiademSet& s);
const char* DiademExtension(DiademType type);  // ".r32" ...
double ExpectedDiadem(const DiademSet& s, int channel, std::int64_t i);

// ---- imc FAMOS -------------------------------------------------------------------------------
struct FamosChannel {
  std::string name = "Channel";
  int group = 0;  // 0: none
  std::string unit = "V";
  int format = 4;  // 3 uint16, 4 int16, 7 float
  bool digital = false;
  double factor = 1.0;
  double offset = 0.0;
  double dx = 0.001;  // 0: no "CD" key of its own
  std::int64_t frames = 0;
  std::int64_t gap = 0;  // bytes between the buffer start and the first sample (b)
};
struct FamosFile {
  std::vector<std::pair<int, std::string>> groups;  // "CB" keys
  std::vector<FamosChannel> channels;
  std::vector<std::string> extraKeys;  // written after "CK" ("|NO,1,...;")
  std::int64_t lead = 0;               // bytes of the data section before the first buffer
  bool writeCs = true;
  RawFn raw;
};
std::string BuildFamos(const FamosFile& f);
// "|XX,version,length,fields;" with the length of the fields.
std::string FamosKey(const std::string& name, int version, const std::string& fields);
double ExpectedFamos(const FamosFile& f, int channel, std::int64_t i);

// ---- dcf ("GTQZ" channel records) ----------------------------------------------------------
struct DcfChannel {
  std::string name = "Channel";
  std::string unit = "V";
  int type = 2;  // 2 int16, 4 float, 5 double
  double interval = 0.001;
  double ampli = 1.0;
  double offset = 0.0;
  std::int64_t frames = 0;
};
std::string BuildDcf(const std::vector<DcfChannel>& channels, const RawFn& raw,
                     bool endRecord = true);
double ExpectedDcf(const DcfChannel& c, int channel, std::int64_t i, const RawFn& raw);

}  // namespace vendorfmt
