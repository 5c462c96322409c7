/*
 * Keeps the whole flash in memory and mirrors every write into a file, so reads never touch the
 * file. The constructor loads what the file holds, and write passes through persist before memory
 * changes. unsynced_ records file writes not yet flushed with fdatasync; a lasting write or sync()
 * clears it.
 */
#include "platform/board/flash_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/board_registers.h"

namespace zyn::board {

namespace flash = board_regs::flash;

namespace {

constexpr std::uint8_t kErased = 0xFF;

bool write_all(int fd, const std::uint8_t* data, std::size_t length, off_t offset) {
  while (length > 0) {
    // pwrite may write fewer bytes than asked, so the loop advances past what was written and
    // retries. A call interrupted by a signal is retried as well.
    const ssize_t written = pwrite(fd, data, length, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

// Closes its descriptor on every return and throw path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

FlashStore::FlashStore(std::filesystem::path file) : file_(std::move(file)), contents_(flash::kFlashSize, kErased) {
  const FileDescriptor fd(open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing file stands for an erased flash; the file is created at the first write.
    if (errno == ENOENT) return;
    throw std::system_error(errno, std::generic_category(), "opening the flash file " + file_.string());
  }
  std::size_t filled = 0;
  while (filled < contents_.size()) {
    const ssize_t got = ::read(fd.get(), contents_.data() + filled, contents_.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "reading the flash file " + file_.string());
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
}

FlashStore::~FlashStore() { sync(); }

void FlashStore::read(std::uint32_t address, std::span<std::uint8_t> out) const {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t at = std::uint64_t{address} + i;
    out[i] = at < contents_.size() ? contents_[at] : kErased;
  }
}

bool FlashStore::write(std::uint32_t address, std::span<const std::uint8_t> data, bool lasting) {
  // The range check runs in 64 bits before any file access, so a refused range touches neither the
  // file nor memory.
  if (std::uint64_t{address} + data.size() > contents_.size()) return false;
  if (!persist(address, data, lasting)) return false;
  // Memory changes only after the file has taken the bytes.
  std::copy(data.begin(), data.end(), contents_.begin() + address);
  return true;
}

bool FlashStore::persist(std::uint32_t address, std::span<const std::uint8_t> data, bool lasting) {
  std::error_code ignored;
  // Errors here are ignored; a directory that cannot be made shows up as the open below failing.
  std::filesystem::create_directories(file_.parent_path(), ignored);
  const FileDescriptor fd(open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) return false;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return false;
  // A new (or cut short) file first receives the whole flash as it stands.
  if (static_cast<std::uint64_t>(info.st_size) < contents_.size() &&
      !write_all(fd.get(), contents_.data(), contents_.size(), 0))
    return false;
  // Set before the data write, so bytes that reach the file even from a write that then fails are
  // still flushed by a later sync.
  unsynced_ = true;
  if (!write_all(fd.get(), data.data(), data.size(), static_cast<off_t>(address))) return false;
  if (!lasting) return true;
  // When fdatasync fails, the write reports false and memory stays unchanged, although the bytes
  // may already be in the file.
  if (fdatasync(fd.get()) != 0) return false;
  unsynced_ = false;
  return true;
}

bool FlashStore::sync() {
  if (!unsynced_) return true;
  // A sync through any descriptor of the file takes every write made through
  // the others.
  const FileDescriptor fd(open(file_.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0 || fdatasync(fd.get()) != 0) return false;
  unsynced_ = false;
  return true;
}

}  // namespace zyn::board
