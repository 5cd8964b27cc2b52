// A named shared memory mapping, shared by every process of this user and instance.
// The first process to attach creates it all zero; the contents live while any process
// has it attached and are discarded when the last one detaches, also when the others
// crashed (their locks die with them): the next attach of any instance removes them.
//
// The mapping "name" is the POSIX shared memory object "/name.<uid><instance suffix>"
// (SharedMemoryObject). An object of that name that belongs to another user is never used
// and never in the way: the mapping takes the same name with "~1" to "~15" appended (the
// first of these one of ours has attached, else the first nobody has) and says so in one
// log line.
#pragma once

#include <cstddef>
#include <string>

namespace fw {

// The name of the shared memory object of mapping name for this user and instance; with
// candidate 1 to 15, the names it takes when another user has the ones before.
std::string SharedMemoryObject(const std::string& name, int candidate = 0);

class SharedMapping {
public:
  SharedMapping() = default;
  ~SharedMapping();
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  // Creates or opens the mapping "name" of exactly size bytes, mode 0600, mapped
  // read/write. On failure returns false with the reason.
  bool Open(const std::string& name, std::size_t size, std::string* reason = nullptr);
  // Unmaps; the last process to close discards the contents.
  void Close();

  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  // True when the mapping existed before this Open (another process has it attached).
  bool AlreadyExisted() const { return existed_; }
  bool IsOpen() const { return data_ != nullptr; }
  // The shared memory object in use ("/name.<uid>...").
  const std::string& ObjectName() const { return shmName_; }

private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool existed_ = false;
  int lockFd_ = -1;  // the object itself, holding our shared lock
  std::string shmName_;
  std::string lockPath_;
};

}  // namespace fw
