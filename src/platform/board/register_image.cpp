/*
 * Backs one register window with a page-rounded shared-memory mapping that client processes map as
 * well, and offers the board 8- and 32-bit accessors on it. Each access goes through
 * std::atomic_ref with relaxed order. A single load or store is therefore indivisible, but
 * accesses to different registers are not ordered against each other.
 */
#include "platform/board/register_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/shared_memory.h"

namespace zyn::board {
namespace {

std::uint64_t page_rounded(std::uint64_t length) {
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // Example: with 4096-byte pages, a length of 5000 maps 8192 bytes; length_ keeps the requested
  // size.
  return (length + page - 1) / page * page;
}

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

RegisterImage::RegisterImage(const std::string& name, std::uint64_t length)
    : length_(length), mapped_length_(page_rounded(length)) {
  // The window is mapped by client processes: shared memory that none can
  // resize, reseal or reopen for more access than it was given.
  memfd_ = platform::make_shared_memory(name.c_str(), mapped_length_);
  if (memfd_ < 0) throw_errno("making a register window");
  void* mapping = mmap(nullptr, mapped_length_, PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0);
  if (mapping == MAP_FAILED) {
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    close(memfd_);
    throw std::system_error(error, std::generic_category(), "mapping a register window");
  }
  base_ = static_cast<std::byte*>(mapping);
}

RegisterImage::~RegisterImage() {
  munmap(base_, mapped_length_);
  close(memfd_);
}

std::uint8_t RegisterImage::load8(std::uint64_t offset) const {
  return std::atomic_ref<std::uint8_t>(*reinterpret_cast<std::uint8_t*>(base_ + offset))
      .load(std::memory_order_relaxed);
}

void RegisterImage::store8(std::uint64_t offset, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(*reinterpret_cast<std::uint8_t*>(base_ + offset))
      .store(value, std::memory_order_relaxed);
}

std::uint32_t RegisterImage::load32(std::uint64_t offset) const {
  // The offset must lie inside the mapping and be 4-byte aligned, as the atomic 32-bit access
  // requires.
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base_ + offset))
      .load(std::memory_order_relaxed);
}

void RegisterImage::store32(std::uint64_t offset, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base_ + offset))
      .store(value, std::memory_order_relaxed);
}

}  // namespace zyn::board
