/*
 * Loads files of raw CAN frames into memory or converts them to text lines. Both ways read pieces
 * of up to 4096 frames and pass them through Decode, which copies the bytes straight into
 * CCANFrame, so the layout of that struct is the file format. Times are sums of 32-bit steps
 * between neighbouring stamps, computed alike in UnwrapTimes and ConvertKcnToText; a change to one
 * belongs in the other. Failures come back as false with a text in reason, which success leaves
 * untouched.
 */
#include "CanFrameFile.h"

#include <sys/stat.h>

#include <cstring>

#include "File64.h"
#include "Paths.h"
#include "TextUtil.h"

namespace {

constexpr std::size_t kFrameBytes = sizeof(CCANFrame);
// At 20 bytes a frame, the read buffer takes 81920 bytes.
constexpr std::size_t kChunkFrames = 4096;

// The file's bytes as frames (the record is little-endian, as the machine).
void Decode(const unsigned char* bytes, std::size_t count, std::vector<CCANFrame>& frames) {
  // Frames are appended, so a caller that reuses the vector has to clear it first.
  for (std::size_t i = 0; i < count; ++i) {
    CCANFrame f;
    std::memcpy(&f, bytes + i * kFrameBytes, kFrameBytes);
    frames.push_back(f);
  }
}

}  // namespace

bool ReadKcnFile(const std::string& path, std::vector<CCANFrame>& frames, std::int64_t& leftover,
                 std::string& reason, std::int64_t maxBytes) {
  frames.clear();
  leftover = 0;
  CFile64 file;
  if (path.empty() || !file.Open(path, CFile64::modeRead | CFile64::shareDenyWrite)) {
    reason = path.empty() ? "no file name" : file.GetErrorText();
    return false;
  }
  const std::int64_t length = file.GetLength();
  if (length < 0) {
    reason = file.GetErrorText();
    return false;
  }
  // Checked before the memory is reserved, so an oversized file costs none.
  if (length > maxBytes) {
    reason = FormatC("%s: %lld bytes, more than the %lld bytes a replay takes", path.c_str(),
                     static_cast<long long>(length), static_cast<long long>(maxBytes));
    return false;
  }
  // Rounds down: 45 bytes give 2 whole frames, and 5 bytes are left over.
  const std::size_t whole = static_cast<std::size_t>(length) / kFrameBytes;
  frames.reserve(whole);
  std::vector<unsigned char> buffer(kChunkFrames * kFrameBytes);
  std::size_t done = 0;
  while (done < whole) {
    const std::size_t n = std::min(kChunkFrames, whole - done);
    // A short read counts as a failure too, and the frames read so far are dropped, so the caller
    // never gets part of a file.
    if (file.Read(buffer.data(), n * kFrameBytes) != static_cast<std::int64_t>(n * kFrameBytes)) {
      reason = FormatC("%s: cannot read the frames", path.c_str());
      frames.clear();
      return false;
    }
    Decode(buffer.data(), n, frames);
    done += n;
  }
  leftover = length - static_cast<std::int64_t>(whole * kFrameBytes);
  return true;
}

std::vector<std::uint64_t> UnwrapTimes(const std::vector<CCANFrame>& frames) {
  std::vector<std::uint64_t> times(frames.size());
  std::uint64_t t = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    // The cast keeps the difference modulo 2^32: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ticks. A
    // stamp earlier than its predecessor would therefore count as a step of almost 2^32 ticks.
    t += static_cast<std::uint32_t>(frames[i].nTime - frames[i - 1].nTime);
    times[i] = t;
  }
  return times;
}

std::string KcnTextName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  // The dot may belong to a directory: in "a.b/log" it lies before the name, so the result is
  // "a.b/log.txt".
  const std::size_t dot = path.rfind('.');
  // A name that begins with its only dot (".kcn") has no extension.
  if (dot == std::string::npos || dot <= name) return path + ".txt";
  const std::string ext = path.substr(dot + 1);
  // Only the exact capitals "KCN" give "TXT"; "Kcn" gives "txt", and "log." becomes "log.txt".
  const bool upper = !ext.empty() && ext == "KCN";
  return path.substr(0, dot + 1) + (upper ? "TXT" : "txt");
}

std::string KcnTextLine(double seconds, const CCANFrame& f) {
  // The format's %4ud is %4u followed by a plain letter d. Identifier 0x123 prints as " 123
  // 291d"; longer ones widen their column. All eight data bytes are printed, whatever the frame's
  // length field says.
  const std::uint32_t id = CanIdBits(f.nId);
  return FormatC("%15.6f %4x %4ud    %02x %02x %02x %02x %02x %02x %02x %02x\n", seconds, id, id,
                 f.data[0], f.data[1], f.data[2], f.data[3], f.data[4], f.data[5], f.data[6],
                 f.data[7]);
}

bool IsSameFile(const std::string& a, const std::string& b) {
  const std::string na = fw::NativePath(a), nb = fw::NativePath(b);
  // Equal paths count as one file even when it does not exist yet.
  if (na == nb) return true;
  struct stat sa {
  }, sb{};
  // Device and inode together identify a file, which catches links. If either path cannot be
  // examined, such as an output still to be created, the files count as different.
  return ::stat(na.c_str(), &sa) == 0 && ::stat(nb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool ConvertKcnToText(const std::string& input, const std::string& output, KcnConversion& result,
                      std::string& reason) {
  result = KcnConversion();
  // Has to come before the output is opened with modeCreate. The input is also opened and measured
  // first, so an unreadable one leaves the output untouched.
  if (IsSameFile(input, output)) {
    reason = FormatC("%s: the text would replace the record itself", output.c_str());
    return false;
  }
  CFile64 in;
  if (!in.Open(input, CFile64::modeRead | CFile64::shareDenyWrite)) {
    reason = in.GetErrorText();
    return false;
  }
  const std::int64_t length = in.GetLength();
  if (length < 0) {
    reason = in.GetErrorText();
    return false;
  }
  CFile64 out;
  if (!out.Open(output, CFile64::modeCreate | CFile64::modeWrite)) {
    reason = out.GetErrorText();
    return false;
  }
  const std::int64_t whole = length / static_cast<std::int64_t>(kFrameBytes);
  std::vector<unsigned char> buffer(kChunkFrames * kFrameBytes);
  std::vector<CCANFrame> frames;
  // These three live outside the loop so that time runs on across the pieces; only the very first
  // frame adds no step.
  std::uint32_t previous = 0;
  std::uint64_t ticks = 0;
  bool first = true;
  std::string text;
  for (std::int64_t done = 0; done < whole;) {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kChunkFrames), whole - done));
    if (in.Read(buffer.data(), n * kFrameBytes) != static_cast<std::int64_t>(n * kFrameBytes)) {
      reason = FormatC("%s: cannot read the frames", input.c_str());
      return false;
    }
    frames.clear();
    Decode(buffer.data(), n, frames);
    text.clear();
    for (const CCANFrame& f : frames) {
      if (!first) ticks += static_cast<std::uint32_t>(f.nTime - previous);
      first = false;
      previous = f.nTime;
      // One tick is 10 us, so 150000 ticks give 1.500000 seconds.
      text += KcnTextLine(static_cast<double>(ticks) * 0.00001, f);
    }
    if (!out.Write(text.data(), text.size())) {
      reason = out.GetErrorText();
      return false;
    }
    done += static_cast<std::int64_t>(n);
  }
  if (!out.Close()) {
    reason = out.GetErrorText();
    return false;
  }
  // Filled only after the close has succeeded; on failure the counts stay at zero.
  result.frames = whole;
  result.leftover = length - whole * static_cast<std::int64_t>(kFrameBytes);
  return true;
}
