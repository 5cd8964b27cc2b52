// A named shared memory mapping, shared by every process of this user and instance.
// The first process to attach creates it all zero; the contents live while any process
// has it attached and are discarded when the last one detaches, also when the others
// crashed (their locks die with them).
#pragma once

#include <cstddef>
#include <string>

namespace fw {

class SharedMapping {
public:
  SharedMapping() = default;
  ~SharedMapping();
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  // Creates or opens the mapping "name" (QZ_INSTANCE appended) of exactly size bytes,
  // mode 0600, mapped read/write. On failure returns false with the reason.
  bool Open(const std::string& name, std::size_t size, std::string* reason = nullptr);
  // Unmaps; the last process to close discards the contents.
  void Close();

  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  // True when the mapping existed before this Open (another process has it attached).
  bool AlreadyExisted() const { return existed_; }
  bool IsOpen() const { return data_ != nullptr; }

private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool existed_ = false;
  int lockFd_ = -1;
  std::string shmName_;
  std::string lockPath_;
};

}  // namespace fw
