#pragma once
// The live register image of one window: a memfd of whole pages mapped into
// the board's process. The same memfd is what clients map, so every byte the
// board stores here is what they read, and the bytes they store (the DO ports)
// are what the board sees. Accesses are atomic per byte or aligned word because
// other processes touch the same memory without any lock of ours.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zyn::board {

class RegisterImage {
 public:
  // Throws std::system_error when the memfd cannot be created or mapped.
  RegisterImage(const std::string& name, std::uint64_t length);
  ~RegisterImage();
  RegisterImage(const RegisterImage&) = delete;
  RegisterImage& operator=(const RegisterImage&) = delete;

  std::uint64_t length() const { return length_; }
  std::uint64_t mapped_length() const { return mapped_length_; }
  int memfd() const { return memfd_; }

  std::uint8_t load8(std::uint64_t offset) const;
  void store8(std::uint64_t offset, std::uint8_t value);
  // Offsets must be multiples of 4.
  std::uint32_t load32(std::uint64_t offset) const;
  void store32(std::uint64_t offset, std::uint32_t value);

 private:
  std::uint64_t length_;
  std::uint64_t mapped_length_;
  int memfd_ = -1;
  std::byte* base_ = nullptr;
};

}  // namespace zyn::board
