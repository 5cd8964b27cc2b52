/*
 * Turns the frames of a data file into delimited text, reading block by block for each channel and
 * writing row by row. The source is opened and compared with the output before the output is
 * created, because creating it empties whatever stood under that name. Every value leaves a
 * delimiter behind it, and the line end takes the place of the last one. Lines gather in a
 * buffered writer that keeps its first error, so the conversion stops at the next check. A short
 * read also ends the loop but still counts as success.
 */
#include "TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "DataFile.h"

namespace {

// The output is written whenever it holds more than this.
constexpr std::size_t kFlushBytes = 32768;

// Device and inode numbers also match two spellings, a symbolic link or a hard link of one file.
// When either stat fails, usually because the output does not exist yet, the names count as
// different.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A failure latches: ok_ stays false, error_ keeps the first reason, and later flushes drop their
// text. Open must have succeeded before any text is flushed.
class TextOutput {
public:
  ~TextOutput() {
    if (file_) std::fclose(file_);
  }
  bool Open(const std::string& path) {
    // Binary mode keeps the "\r\n" of the lines as it is on every platform.
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) error_ = std::strerror(errno);
    return file_ != nullptr;
  }
  std::string& Buffer() { return buffer_; }
  bool FlushIfFull() { return buffer_.size() > kFlushBytes ? Flush() : ok_; }
  bool Flush() {
    if (ok_ && !buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      ok_ = false;
      error_ = std::strerror(errno);
    }
    buffer_.clear();
    return ok_;
  }
  // fclose can be the first to report a failed write, such as a full disk, so success is known
  // only after this call. Clearing file_ keeps the destructor from closing it twice.
  bool Close() {
    Flush();
    if (file_ && std::fclose(file_) != 0 && ok_) {
      ok_ = false;
      error_ = std::strerror(errno);
    }
    file_ = nullptr;
    return ok_;
  }
  const std::string& Error() const { return error_; }

private:
  std::FILE* file_ = nullptr;
  std::string buffer_;
  bool ok_ = true;
  std::string error_;
};

// The last delimiter of a line becomes the line end.
void EndLine(std::string& line) {
  // A header without channels and time column is empty here and becomes a bare line end.
  if (!line.empty()) line.pop_back();
  line += "\r\n";
}

}  // namespace

// A dot counts only after the last slash: "a.b/run" gives "a.b/run.xls", while "a.b/run.kfs" gives
// "a.b/run.xls" by replacement.
std::string TextConversionOutputName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return path + ".xls";
  return path.substr(0, dot) + ".xls";
}

void AppendConvertedValue(std::string& line, double value, const CTextConversionOptions& options) {
  // Wide enough for any double in fixed form with the largest precision the dialog allows.
  char text[400];
  const int precision = std::clamp(options.nFraction, 0, 40);
  const auto form = options.bExponential ? std::chars_format::scientific : std::chars_format::fixed;
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, form, precision);
  std::size_t n = ec == std::errc() ? static_cast<std::size_t>(end - text) : 0;
  if (options.bExponential)  // what "%E" writes: 1.500E+00, NAN, INF
    for (std::size_t i = 0; i < n; ++i)
      if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  // The width only pads and never cuts: 1.5 with the defaults is "1.500" after 7 blanks, and a
  // longer number shifts its row.
  if (options.nWidth > 0 && n < static_cast<std::size_t>(options.nWidth))
    line.append(static_cast<std::size_t>(options.nWidth) - n, ' ');
  line.append(text, n);
}

bool ConvertDataFileToText(const std::string& path, const CTextConversionOptions& options,
                           CTextConversionResult* result, const TextConversionProgress& progress) {
  CTextConversionResult local;
  CTextConversionResult& r = result ? *result : local;
  r = CTextConversionResult();
  r.strOutput = TextConversionOutputName(path);

  CDataFile data;
  if (!data.Open(path, CDataFile::kReadFlags)) {
    r.strError = data.GetLastError();
    return false;
  }
  // A data file named ".xls" would be truncated by its own conversion.
  if (SameFile(path, r.strOutput)) {
    r.strError = "the text file would replace the data file";
    return false;
  }
  const char delimiter = options.bTab ? '\t' : ',';
  const int channels = data.GetChannelCount();
  // Channel 0 sets the frame count and the time step for the whole table.
  r.nFrames = channels > 0 ? data.GetFrameCount(0) : 0;
  const double interval = channels > 0 ? data.GetSampleInterval(0) : 0.0;

  TextOutput out;
  if (!out.Open(r.strOutput)) {
    r.strError = out.Error();
    return false;
  }
  std::string line;
  if (options.bNames) {
    if (options.bXColumn) (line += "\"X\"") += delimiter;
    for (int c = 0; c < channels; ++c) {
      line += '"';
      line += data.GetChannelName(c);
      if (options.bUnit) (line += '/') += data.GetChannelUnit(c);
      line += '"';
      line += delimiter;
    }
    EndLine(line);
    out.Buffer() += line;
    if (!out.Flush()) {
      r.strError = out.Error();
      return false;
    }
  }

  std::vector<std::vector<double>> block(static_cast<std::size_t>(channels),
                                         std::vector<double>(kTextConversionBlock));
  // 20,000 frames run as blocks of 8192, 8192 and 3616.
  for (std::int64_t p = 0; p < r.nFrames; p += kTextConversionBlock) {
    const int count = static_cast<int>(std::min<std::int64_t>(kTextConversionBlock, r.nFrames - p));
    int got = count;
    for (int c = 0; c < channels; ++c) {
      data.SeekSample(p, c);
      // The shortest read limits the rows of the block, so no row mixes fresh values with ones
      // left from the block before.
      got = std::min(got,
                     data.ReadSamplesDouble(block[static_cast<std::size_t>(c)].data(), c, count));
    }
    for (int j = 0; j < got; ++j) {
      line.clear();
      if (options.bXColumn) {
        AppendConvertedValue(line, static_cast<double>(p + j) * interval, options);
        line += delimiter;
      }
      for (int c = 0; c < channels; ++c) {
        AppendConvertedValue(line, block[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)],
                             options);
        line += delimiter;
      }
      // Runs on the finished data line, so the time column changes too, but names in the header
      // keep their dots.
      if (options.bDecimalComma) std::replace(line.begin(), line.end(), '.', ',');
      EndLine(line);
      out.Buffer() += line;
      if (!out.FlushIfFull()) {
        r.strError = out.Error();
        return false;
      }
    }
    r.nWritten += got;
    if (progress) progress(r.nWritten, r.nFrames);
    if (got < count) {
      // A channel ended early or the file is damaged there: what was read stays written.
      r.strError = data.GetLastError();
      break;
    }
  }
  data.Close();
  if (!out.Close()) {
    r.strError = out.Error();
    return false;
  }
  return true;
}
