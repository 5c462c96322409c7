/*
 * Turns a register access, given as a base pointer plus an offset, into a single board read or
 * write of 1, 2 or 4 bytes through the window that holds the address. find_target first tries the
 * remembered window, then searches the kernel's regions and remembers the region it finds. read
 * and write pass the window and the file offset to that region's bus. Each width-specific entry
 * point calls read or write with its width and, for reads, an all-ones mask of that width.
 */
#include "platform/kernel/registers.h"

#include <string>

#include "platform/kernel/kernel_state.h"
#include "platform/kernel/register_window_cache.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

// The board window an access of width bytes at base + offset reaches.
bool find_target(const void* base, std::size_t offset, unsigned width, WindowTarget& target) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(base) + offset;
  // The remembered window answers repeated accesses to the same window without taking
  // regions_mutex.
  if (remembered_window_target(address, width, target)) return true;
  auto& state = kernel_state();
  // A shared lock lets several accesses search the regions at the same time.
  std::shared_lock lock(state.regions_mutex);
  const Region* region = state.find_region(address, width);
  // A region with no bus counts as no region, so the access is reported and not performed.
  if (region == nullptr || region->bus == nullptr) {
    report_violation(Violation::RegisterOutsideWindow,
                     std::to_string(width) + "-byte register access outside every mapped register window");
    return false;
  }
  remember_window(*region);
  // For example, a region starting at 0x1000 with fd_offset 0x200 maps address 0x1010 to window
  // offset 0x210.
  target = WindowTarget{region->bus, region->window, region->fd_offset + (address - region->start)};
  return true;
}

std::uint32_t read(const void* base, std::size_t offset, unsigned width, std::uint32_t all_ones) {
  WindowTarget target;
  // A failed lookup reads as all ones of the access width, for example 0xFF for a byte.
  if (!find_target(base, offset, width, target)) return all_ones;
  // The mask keeps only the bits of the access width, for example 0xFFFF for a 2-byte read.
  return target.bus->read(target.window, target.offset, width) & all_ones;
}

void write(void* base, std::size_t offset, unsigned width, std::uint32_t value) {
  WindowTarget target;
  if (!find_target(base, offset, width, target)) return;
  target.bus->write(target.window, target.offset, width, value);
}

}  // namespace

std::uint8_t read_register_u8(const void* base, std::size_t offset) {
  return static_cast<std::uint8_t>(read(base, offset, 1, 0xFFu));
}

std::uint16_t read_register_u16(const void* base, std::size_t offset) {
  return static_cast<std::uint16_t>(read(base, offset, 2, 0xFFFFu));
}

std::uint32_t read_register_u32(const void* base, std::size_t offset) {
  return read(base, offset, 4, 0xFFFFFFFFu);
}

void write_register_u8(void* base, std::size_t offset, std::uint8_t value) { write(base, offset, 1, value); }

void write_register_u16(void* base, std::size_t offset, std::uint16_t value) { write(base, offset, 2, value); }

void write_register_u32(void* base, std::size_t offset, std::uint32_t value) { write(base, offset, 4, value); }

}  // namespace zyn::kf
