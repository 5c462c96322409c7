/*
 * Moves a register range through the driver with one physical read or write request per unit,
 * sized from the register address. TransferBuffer either uses the caller's buffer in place or
 * gives a bounce buffer with the address's modulo-4 placement; writes fill it before the first
 * unit, reads copy it back after the last.
 */
#include "wnt_dll/register_transfer.h"

#include <array>
#include <cstring>

#include "common/request_buffers.h"
#include "platform/user/heap.h"

namespace zyn::dll {
namespace {

// Under 32 bytes the local bounce suffices: at most 31 bytes plus a shift of at most 3 fit in 36.
constexpr std::size_t kLocalBounceBytes = 36;
constexpr std::uint32_t kLocalBounceLimit = 32;

std::size_t remainder4(std::uintptr_t value) { return static_cast<std::size_t>(value % 4); }

// Memory placed like the register address modulo 4: the caller's own buffer
// when it already is, else a bounce buffer (local for short ranges, from the
// heap otherwise).
class TransferBuffer {
 public:
  TransferBuffer(std::byte* caller, std::uint32_t address, std::uint32_t count) : caller_(caller), count_(count) {
    if (remainder4(reinterpret_cast<std::uintptr_t>(caller)) == remainder4(address)) {
      data_ = caller;
      return;
    }
    std::byte* base = local_.data();
    if (count >= kLocalBounceLimit) {
      // The 4 extra bytes leave room for count bytes after a shift of up to 3.
      heap_ = static_cast<std::byte*>(user::heap_allocate_zeroed(std::size_t{count} + 4));
      base = heap_;
    }
    // A failed heap allocation leaves data_ null, which both transfers report as ResultNoMemory.
    if (base == nullptr) return;
    // The shift gives the start the address's remainder: address remainder 1 with base remainder 3
    // gives (1 + 4 - 3) % 4 = 2, and 3 + 2 = 5 has remainder 1.
    const std::size_t shift = (remainder4(address) + 4 - remainder4(reinterpret_cast<std::uintptr_t>(base))) % 4;
    data_ = base + shift;
  }
  ~TransferBuffer() { user::heap_free(heap_); }
  TransferBuffer(const TransferBuffer&) = delete;
  TransferBuffer& operator=(const TransferBuffer&) = delete;

  // Null when no bounce buffer could be had.
  std::byte* data() const { return data_; }
  bool bounces() const { return data_ != caller_; }
  void fill_from_caller() const {
    if (bounces()) std::memcpy(data_, caller_, count_);
  }
  void copy_to_caller() const {
    if (bounces()) std::memcpy(caller_, data_, count_);
  }

 private:
  std::byte* caller_;
  std::uint32_t count_;
  alignas(4) std::array<std::byte, kLocalBounceBytes> local_{};
  std::byte* heap_ = nullptr;
  std::byte* data_ = nullptr;
};

ResultCode read_unit(RequestChannel& channel, std::uint32_t address, std::span<std::byte> unit) {
  const PhysAddressHeader header{address};
  return channel.send(IOCTL_PHYS_READ, bytes_of(header), unit);
}

ResultCode write_unit(RequestChannel& channel, std::uint32_t address, std::span<const std::byte> unit) {
  std::array<std::byte, kPhysWriteDataOffset + 4> input{};
  const PhysAddressHeader header{address};
  std::memcpy(input.data(), &header, sizeof header);
  std::memcpy(input.data() + kPhysWriteDataOffset, unit.data(), unit.size());
  // The input is cut to the header area plus the unit's size, so a 1- or 2-byte unit sends no
  // spare data bytes.
  return channel.send(IOCTL_PHYS_WRITE, std::span(input).first(kPhysWriteDataOffset + unit.size()));
}

}  // namespace

std::uint32_t transfer_unit(std::uint32_t address, std::uint32_t remaining) {
  // Example: address 0x102 with 7 bytes left gives 2, then 0x104 with 5 left gives 4, then 0x108
  // with 1 left gives 1; any odd address gives 1.
  const std::uint32_t aligned = address % 4 == 0 ? 4 : address % 4 == 2 ? 2 : 1;
  return std::min(aligned, remaining);
}

ResultCode read_registers(RequestChannel& channel, std::uint32_t address, std::uint32_t count, std::byte* buffer) {
  const TransferBuffer memory(buffer, address, count);
  if (memory.data() == nullptr) return ResultNoMemory;
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t unit = transfer_unit(address + done, count - done);
    const ResultCode result = read_unit(channel, address + done, std::span(memory.data() + done, unit));
    if (result != ResultOk) return result;
    done += unit;
  }
  memory.copy_to_caller();
  return ResultOk;
}

ResultCode write_registers(RequestChannel& channel, std::uint32_t address, std::uint32_t count,
                           const std::byte* data) {
  // The caller's data is only read; the buffer is writable for the bounce copy.
  const TransferBuffer memory(const_cast<std::byte*>(data), address, count);
  if (memory.data() == nullptr) return ResultNoMemory;
  memory.fill_from_caller();
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t unit = transfer_unit(address + done, count - done);
    const ResultCode result = write_unit(channel, address + done, std::span(memory.data() + done, unit));
    if (result != ResultOk) return result;
    done += unit;
  }
  return ResultOk;
}

}  // namespace zyn::dll
