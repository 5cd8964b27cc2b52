// MDF files for the data-file reader: MDF 3 through the outside library QZMDF.DLL and
// MDF 4 through CMdf4Reader. These carry out everything of the two file types that does
// not need the reader's own records: the data-file reader copies CMdfFileInfo into its
// channel table and header lines, and calls the read functions from its current sample
// position (docs/mdf.md tells the hook-up step by step).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CMdf4Reader;

// What the data-file reader takes over for one channel. Texts are in the system's code
// page.
struct CMdfChannelInfo {
  std::string name;
  std::string unit;
  int64_t frameCount = 0;
  double sampleInterval = 0.0;  // seconds; 1.0 for MDF 4 channels
  int masterChannel = -1;       // MDF 4: table index of the group's master channel
  int ref1 = 0;                 // MDF 3: the reference numbers passed back to the library
  int ref2 = 0;
  int kept = 0;  // MDF 3: kept with the channel, not used
};

struct CMdfFileInfo {
  std::vector<CMdfChannelInfo> channels;
  std::vector<std::string> headerLines;  // MDF 3: the file-level header lines
  std::string startDate;                 // MDF 3: "DD:MM:YYYY" as the library gives it
  std::string startTime;                 // MDF 3: "HH:MM:SS"
  std::string warnings;                  // MDF 4: what the reader handled in a simpler way
};

// The channel table of the data-file reader holds this many channels.
constexpr int kMdfMaxChannels = 4096;

// Cuts the comment text of QZMDF.DLL into header lines: the part before the first byte
// 0x01 at every tab (empty pieces are no lines); the part after it, when there is one,
// becomes the line "$MDFText:" + the text with CR as 0x01 and LF as 0x02, + CR LF.
void SplitMdfComment(std::string_view comment, std::vector<std::string>& lines);

// One MDF 3 file read through QZMDF.DLL: the data-file reader holds one in place of the
// library handle. The library is loaded once per process from the program folder and
// stays loaded; a failed open unloads it only when no other file holds a handle.
class CMdf3File {
public:
  CMdf3File() = default;
  ~CMdf3File();
  CMdf3File(const CMdf3File&) = delete;
  CMdf3File& operator=(const CMdf3File&) = delete;

  // Opens the file (a name in the system's code page) and lists its channels. On failure
  // the reason is set; tellUser is set when the reader shows it in a message box (the
  // library is missing: "QZMDF.DLL oder MdfLibqz.dll fehlt"); a file that the library
  // refuses fails without a message.
  bool Open(const std::string& name, CMdfFileInfo& info, std::string* reason = nullptr,
            bool* tellUser = nullptr);
  // Gives the handle back to the library. The library stays loaded.
  void Close();
  int GetHandle() const { return handle_; }

  // Values of one channel from value index first, widened to doubles. Opens the file
  // again when no handle is held. The result is the number the library delivered, never
  // more than the channel holds from first; 0 at the end or on an error.
  int ReadSamples(const CMdfChannelInfo& channel, int64_t first, double* out, int count,
                  std::string* reason = nullptr);

private:
  bool OpenHandle(std::string* reason, bool* tellUser);

  int handle_ = 0;
  std::string name_;
  std::vector<float> values_;
};

// Opens an MDF 4 file with the reader and lists its channels (at most kMdfMaxChannels).
// False with the reader's reason when it refuses the file; the data-file reader then
// shows the reason ("Unsorted Data\nPlease call QZ" for an unsorted file).
bool OpenMdf4File(CMdf4Reader& reader, const std::string& name, CMdfFileInfo& info,
                  std::string* reason = nullptr);
// Values of one MDF 4 channel from record first (each channel keeps its own cursor, so
// reading the channels in turn in steps costs no seeking back). The count delivered.
int ReadMdf4Samples(CMdf4Reader& reader, int channel, int64_t first, double* out, int count);
