#include "wnt_sys/raw_register_access.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/request_buffers.h"
#include "common/result_code.h"

namespace zyn::sys {
namespace {

// Where a physical address falls: the window's kernel mapping, the offset in
// it, and how many bytes the window holds from there.
struct WindowSpot {
  void* va;
  std::size_t offset;
  std::size_t room;
};

// The first mapped window whose range holds the address. Windows are compared
// by the low 32 bits of their physical start, as the request's address has 32.
std::optional<WindowSpot> find_window(const DEVICE_EXTENSION& extension, std::uint32_t address) {
  const std::size_t windows = std::min<std::size_t>(extension.Model.WindowCount, extension.Windows.size());
  for (std::size_t k = 0; k < windows; ++k) {
    const RegisterWindow& window = extension.Windows[k];
    if (window.Va == nullptr) continue;
    const std::uint64_t start = static_cast<std::uint32_t>(window.PhysAddr);
    if (start <= address && address < start + window.Length) {
      const std::size_t offset = address - start;
      return WindowSpot{window.Va, offset, window.Length - offset};
    }
  }
  return std::nullopt;
}

// Register widths of a naturally aligned walk over n bytes from a kernel
// address: a byte to reach an even address, a 16-bit access to reach a
// multiple of 4, 32-bit accesses, then a 16-bit and a byte access for the rest.
template <class Access>
void walk_aligned(const WindowSpot& spot, std::size_t n, Access access) {
  const auto base = reinterpret_cast<std::uintptr_t>(spot.va);
  std::size_t offset = spot.offset;
  std::size_t done = 0;
  auto step = [&](unsigned width) {
    access(offset, done, width);
    offset += width;
    done += width;
  };
  if ((base + offset) % 2 == 1 && n - done >= 1) step(1);
  if ((base + offset) % 4 == 2 && n - done >= 2) step(2);
  while (n - done >= 4) step(4);
  if (n - done >= 2) step(2);
  if (n - done >= 1) step(1);
}

}  // namespace

nt::Status phys_read(RequestContext& context) {
  const std::uint32_t address = read_u32(context.input, offsetof(PhysAddressHeader, Address));
  const std::optional<WindowSpot> spot = find_window(context.extension, address);
  if (!spot) return ResultAddressNotMapped;
  const std::size_t n = std::min(context.output.size(), spot->room);
  std::span<std::byte> output = context.output;
  walk_aligned(*spot, n, [&](std::size_t offset, std::size_t at, unsigned width) {
    std::uint32_t value = 0;
    if (width == 1) value = kf::read_register_u8(spot->va, offset);
    if (width == 2) value = kf::read_register_u16(spot->va, offset);
    if (width == 4) value = kf::read_register_u32(spot->va, offset);
    std::memcpy(output.subspan(at, width).data(), &value, width);
  });
  context.information = n;
  return nt::kSuccess;
}

nt::Status phys_write(RequestContext& context) {
  const std::uint32_t address = read_u32(context.input, offsetof(PhysAddressHeader, Address));
  const std::optional<WindowSpot> spot = find_window(context.extension, address);
  if (!spot) return ResultAddressNotMapped;
  const std::span<const std::byte> data = context.input.subspan(kPhysWriteDataOffset);
  const std::size_t n = std::min(data.size(), spot->room);
  walk_aligned(*spot, n, [&](std::size_t offset, std::size_t at, unsigned width) {
    std::uint32_t value = 0;
    std::memcpy(&value, data.subspan(at, width).data(), width);
    if (width == 1) kf::write_register_u8(spot->va, offset, static_cast<std::uint8_t>(value));
    if (width == 2) kf::write_register_u16(spot->va, offset, static_cast<std::uint16_t>(value));
    if (width == 4) kf::write_register_u32(spot->va, offset, value);
  });
  context.information = n;
  return nt::kSuccess;
}

}  // namespace zyn::sys
