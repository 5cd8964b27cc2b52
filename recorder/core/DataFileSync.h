// A data file that is being written stays readable when the recorder is killed, crashes or
// loses its power.
//
// A data file gets its text header and its header offset only when it is finished; until
// then its lead block says 0. Beside it lies "<data file>.unfinished": the lead block the
// file will have and its text header, both for the frames that are on the disk now. The
// acquisition thread writes the block being filled at its place once a second and hands
// the description of what it wrote to CDataFileSync, whose own thread waits until the
// data file's bytes are on the disk and then replaces the description (written whole to
// "<...>.unfinished.new" and renamed, so there is always one whole description). When the
// file is finished, the description goes. The layout of a finished file is unchanged.
//
// Nothing here waits for the disk on the acquisition thread: the syncs run on the thread
// of CDataFileSync. The data file's reader reads an unfinished file through the
// description; FinishUnfinishedDataFile makes it a finished file that every reader opens.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// "<data file>.unfinished" (the reader of the import knows the same name).
std::string UnfinishedFileName(const std::string& dataFile);

// Removes a data file and the description beside it; false with the reason when the data
// file exists and cannot be removed.
bool RemoveDataFile(const std::string& dataFile, std::string* reason = nullptr);

// Writes the description of a data file whole (a new file renamed over the old one); it
// reaches the disk with the next description CDataFileSync writes. False when it cannot
// be written (the former one stays).
bool WriteDescription(const std::string& dataFile, const std::string& description);

enum class FinishResult {
  Nothing,   // no description beside the file: nothing to finish
  Finished,  // the file was finished with the frames its description names
  Busy,      // a recording writes the file now
  Failed,    // the file could not be finished (reason); the description stays
};

// Finishes a data file that a recording left unfinished: the file is cut behind the blocks
// its description covers, the text header is written behind them, then the lead block;
// the description goes. A file that was finished already only loses its description.
FinishResult FinishUnfinishedDataFile(const std::string& dataFile, std::string* reason = nullptr);

struct FinishedFile {
  std::string name;
  FinishResult result;
  std::string reason;
};
// Every unfinished data file of a folder (stored or native path).
std::vector<FinishedFile> FinishUnfinishedDataFiles(const std::string& folder);

class CDataFileSync {
public:
  CDataFileSync() = default;
  ~CDataFileSync();
  CDataFileSync(const CDataFileSync&) = delete;
  CDataFileSync& operator=(const CDataFileSync&) = delete;

  // A data file was created (the descriptor is duplicated), its first description
  // (WriteDescription, no frames) written before it.
  void Begin(int fd, const std::string& dataFile);
  // The frames written so far: once the data file's bytes are on the disk, tail (lead
  // block and header for them) becomes the description.
  void Update(std::string tail);
  // The file was closed. finished: once the finished file is on the disk its description
  // goes; otherwise (its header could not be written) the description stays for a later
  // FinishUnfinishedDataFile.
  void End(bool finished);
  // Waits until everything handed over is on the disk.
  void Drain();

private:
  struct File;
  struct Job {
    enum Kind { Describe, End } kind;
    std::shared_ptr<File> file;
    std::string tail;
    bool finished = false;
  };
  void Put(Job job);
  void Work();
  static void Describe(File& file, const std::string& tail);
  static void Close(File& file, bool finished);

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Job> m_jobs;
  bool m_bBusy = false;
  bool m_bQuit = false;
  std::shared_ptr<File> m_current;  // the file Update and End are about
  std::thread m_thread;
};
