/*
 * Stores simulated recordings as binary files and finds them again. WriteRecording builds the
 * whole file in memory: a head, the module and channel table, the annotation, then the values.
 * ReadRecording walks the same layout through a Cursor and checks sizes before it copies values.
 * Values hold active channels only, ordered by frame, then module, then channel; the writer, the
 * reader and ActiveIndex must all keep to that order.
 */
#include "SimRecording.h"

#include <dirent.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "SimLogLine.h"

namespace qzsim {

namespace {

// Has no closing zero, so it is used with sizeof and never as a C string.
constexpr char kMagic[8] = {'Q', 'Z', 'S', 'I', 'M', 'C', '1', '0'};
constexpr std::uint32_t kVersion = 1;
constexpr int kMaxModules = 64;
constexpr int kMaxModuleChannels = 1024;

// Copies the value's bytes in the host's own order and without padding; Cursor::Get reads them
// back the same way.
template <typename T>
void Put(std::string& out, T v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.append(b, sizeof v);
}

// Keeps a reference, so the string must outlive the cursor and stay unchanged.
class Cursor {
public:
  explicit Cursor(const std::string& data) : data_(data) {}
  template <typename T>
  bool Get(T& v) {
    // pos_ never passes the size, so this subtraction cannot wrap, whereas adding a large n to
    // pos_ in Bytes could.
    if (data_.size() - pos_ < sizeof v) return false;
    std::memcpy(&v, data_.data() + pos_, sizeof v);
    pos_ += sizeof v;
    return true;
  }
  bool Bytes(std::string& out, std::size_t n) {
    if (data_.size() - pos_ < n) return false;
    out.assign(data_, pos_, n);
    pos_ += n;
    return true;
  }
  std::size_t Left() const { return data_.size() - pos_; }
  const char* Here() const { return data_.data() + pos_; }

private:
  const std::string& data_;
  std::size_t pos_ = 0;
};

// Returns false so that a caller can set the reason and leave in one statement; a null reason is
// allowed.
bool Fail(std::string* reason, const std::string& why) {
  if (reason) *reason = why;
  return false;
}

}  // namespace

int Recording::ActiveChannels() const {
  int n = 0;
  for (const RecordingModule& m : modules)
    for (const RecordingChannel& c : m.channels) n += c.active ? 1 : 0;
  return n;
}

std::int64_t Recording::Frames() const {
  const int n = ActiveChannels();
  // An incomplete last frame is not counted: 10 values over 4 active channels make 2 frames.
  // Without active channels there are none.
  return n > 0 ? static_cast<std::int64_t>(values.size()) / n : 0;
}

// The position of a channel's value within one frame. If module 0 has channels on, off, on and
// module 1 has one that is on, (1, 0) gives 2 and (0, 1) gives -1 because it is inactive.
int Recording::ActiveIndex(int module, int channel) const {
  if (module < 0 || module >= static_cast<int>(modules.size())) return -1;
  int k = 0;
  for (int m = 0; m < static_cast<int>(modules.size()); ++m) {
    const auto& chans = modules[static_cast<std::size_t>(m)].channels;
    for (int c = 0; c < static_cast<int>(chans.size()); ++c) {
      if (!chans[static_cast<std::size_t>(c)].active) continue;
      if (m == module && c == channel) return k;
      ++k;
    }
  }
  return -1;
}

bool WriteRecording(const std::string& path, const Recording& rec, std::string* reason) {
  std::string out(kMagic, sizeof kMagic);
  Put<std::uint32_t>(out, kVersion);
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(rec.sampleRate));
  // The order and width of these fields must match the reads in ReadRecording; a change on one
  // side alone shifts everything after it.
  Put<std::int64_t>(out, rec.Frames());
  Put<std::int64_t>(out, rec.startTime);
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(rec.modules.size()));
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(rec.annotation.size()));
  for (const RecordingModule& m : rec.modules) {
    Put<std::int32_t>(out, m.type);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(m.channels.size()));
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(m.width));
    for (const RecordingChannel& c : m.channels) {
      out += static_cast<char>(c.active ? 1 : 0);
      Put<double>(out, c.range);
    }
  }
  out += rec.annotation;
  const std::int64_t frames = rec.Frames();
  std::size_t k = 0;
  for (std::int64_t f = 0; f < frames; ++f)
    for (const RecordingModule& m : rec.modules)
      for (const RecordingChannel& c : m.channels) {
        if (!c.active) continue;
        // k moves for active channels only. Frames() was rounded down, so k stays within values.
        const std::int32_t v = rec.values[k++];
        if (m.width == 4)
          Put<std::int32_t>(out, v);
        else
          Put<std::int16_t>(out, static_cast<std::int16_t>(v));
      }
  // Written beside the target and renamed at the end, so a failed write leaves an existing
  // recording at path as it was.
  const std::string temp = path + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(reason, temp + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return Fail(reason, temp + ": cannot write");
    }
    // write may take fewer bytes than asked; the loop goes on from where it stopped.
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return Fail(reason, path + ": " + std::strerror(errno));
  }
  return true;
}

bool ReadRecording(const std::string& path, Recording& rec, std::string* reason) {
  // Cleared first so that nothing of an earlier recording remains. After a failure rec may be
  // partly filled and should not be used.
  rec = Recording{};
  std::string data;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(reason, path + ": " + std::strerror(errno));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      return Fail(reason, path + ": cannot read");
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  Cursor in(data);
  std::string magic;
  std::uint32_t version = 0, rate = 0, modules = 0, annotation = 0;
  std::int64_t frames = 0;
  if (!in.Bytes(magic, sizeof kMagic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
    return Fail(reason, path + ": not a recording of the simulated medium");
  if (!in.Get(version) || version != kVersion || !in.Get(rate) || !in.Get(frames) ||
      !in.Get(rec.startTime) || !in.Get(modules) || !in.Get(annotation))
    return Fail(reason, path + ": the recording's head is damaged");
  // Bounds the counts before they drive loops; the rate limit also makes the cast to int fit.
  if (modules > kMaxModules || frames < 0 || rate == 0 || rate > 10000000)
    return Fail(reason, path + ": the recording's head is damaged");
  rec.sampleRate = static_cast<int>(rate);
  std::int64_t frameBytes = 0;
  int active = 0;
  for (std::uint32_t i = 0; i < modules; ++i) {
    RecordingModule m;
    std::uint32_t count = 0, width = 0;
    if (!in.Get(m.type) || !in.Get(count) || !in.Get(width) || count > kMaxModuleChannels ||
        (width != 2 && width != 4))
      return Fail(reason, path + ": a module of the recording is damaged");
    m.width = static_cast<int>(width);
    for (std::uint32_t c = 0; c < count; ++c) {
      RecordingChannel ch;
      std::uint8_t on = 0;
      if (!in.Get(on) || !in.Get(ch.range))
        return Fail(reason, path + ": a module of the recording is damaged");
      ch.active = on != 0;
      if (ch.active) {
        // Inactive channels have a table entry but take no room in the frames.
        frameBytes += width;
        ++active;
      }
      m.channels.push_back(ch);
    }
    rec.modules.push_back(std::move(m));
  }
  if (!in.Bytes(rec.annotation, annotation))
    return Fail(reason, path + ": the recording is cut short in its annotation");
  // Divides instead of multiplying, so a huge frame count cannot overflow. Two active channels of
  // width 2 make 4 bytes a frame; 4000 bytes left hold 1000 frames, and a head that claims 1001 is
  // rejected. This check also bounds the resize and lets the loop below copy without testing each
  // value.
  if (frameBytes == 0 ? frames != 0 : static_cast<std::int64_t>(in.Left()) / frameBytes < frames)
    return Fail(reason, path + ": the recording is cut short in its frames");
  rec.values.resize(static_cast<std::size_t>(frames * active));
  const char* p = in.Here();
  std::size_t k = 0;
  for (std::int64_t f = 0; f < frames; ++f)
    for (const RecordingModule& m : rec.modules)
      for (const RecordingChannel& c : m.channels) {
        if (!c.active) continue;
        if (m.width == 4) {
          std::int32_t v;
          // Copied with memcpy because p may be unaligned after the one-byte flags and the
          // annotation.
          std::memcpy(&v, p, 4);
          rec.values[k++] = v;
          p += 4;
        } else {
          std::int16_t v;
          std::memcpy(&v, p, 2);
          rec.values[k++] = v;
          p += 2;
        }
      }
  return true;
}

// An empty result means neither variable gives a folder; ListRecordings answers that with an empty
// list.
std::string MediumFolder() {
  std::string folder = EnvText("QZSIM_VOZA_MEDIUM");
  if (!folder.empty()) return folder;
  const std::string logs = EnvText("QZSIM_LOG_DIR");
  return logs.empty() ? std::string() : logs + "/medium";
}

// Returns bare file names without the folder. A folder that cannot be opened looks the same as an
// empty one.
std::vector<std::string> ListRecordings(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!d) return names;
  const std::string ext = kRecordingExtension;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // The name must be longer than the extension, so a file called just the extension is left out.
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      names.push_back(name);
  }
  ::closedir(d);
  // readdir gives no particular order; sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qzsim
