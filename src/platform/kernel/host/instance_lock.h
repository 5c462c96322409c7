#pragma once
// One kernel host per state directory: an exclusive lock on a file in its
// runtime directory, held for the host's life and dropped by the system when
// the host ends in any way.
#include <filesystem>

namespace zyn::khost {

class InstanceLock {
 public:
  // Throws std::runtime_error when another kernel host holds the lock, or the
  // lock file cannot be made.
  explicit InstanceLock(const std::filesystem::path& runtime_directory);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  int fd_;
};

}  // namespace zyn::khost
