/*
 * Works out which of a board's memory ranges is which register window. The first WindowCount
 * memory ranges are mapped in resource order; the first one that passes the signature test becomes
 * the identification window, which then reports the kind of each other window just after that
 * window's offset 0 is read. The windows are then reordered by kind into slots, checked against
 * per-slot minimum lengths and published to the shared block; on any failure every mapped window
 * is unmapped.
 */
#include "wnt_sys/window_identification.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "common/board_registers.h"

namespace zyn::sys {
namespace {

namespace ident = board_regs::ident;

// The kind answers that name slots 1..4.
constexpr std::array<std::uint8_t, kWindowSlotCount> kKindOfSlot{0, board_regs::kKindIo, board_regs::kKindClient,
                                                                  board_regs::kKindFlash, board_regs::kKindSpare};

// The least length of the window in each slot: every register the driver
// touches there lies inside it.
constexpr std::array<std::uint32_t, kWindowSlotCount> kMinimumLength{ident::kMinLength, board_regs::io::kMinLength, 0,
                                                                      board_regs::flash::kMinLength, 0};

using Windows = std::array<RegisterWindow, kWindowSlotCount>;

// Takes memory ranges in resource order and skips other types; wanted must not exceed
// kWindowSlotCount, the size of found. A null descriptor, a length above 32 bits or too few ranges
// is a configuration error.
nt::Status take_memory_ranges(const kf::ResourceList& translated, std::size_t wanted, Windows& found) {
  std::size_t taken = 0;
  for (std::size_t i = 0; i < translated.count() && taken < wanted; ++i) {
    const kf::ResourceDescriptor* descriptor = translated.descriptor(i);
    if (descriptor == nullptr) return nt::kDeviceConfigurationError;
    if (descriptor->type != kf::ResourceType::Memory) continue;
    if (descriptor->length > std::numeric_limits<std::uint32_t>::max()) return nt::kDeviceConfigurationError;
    found[taken++] = {descriptor->start, static_cast<std::uint32_t>(descriptor->length), nullptr};
  }
  return taken < wanted ? nt::kDeviceConfigurationError : nt::kSuccess;
}

void unmap_all(Windows& windows) {
  for (RegisterWindow& window : windows) {
    // Windows never mapped have a null Va and are skipped; PhysAddr and Length are left as they
    // were.
    if (window.Va != nullptr) kf::unmap_io_space(window.Va, window.Length);
    window.Va = nullptr;
  }
}

bool answers_signature(const RegisterWindow& window) {
  // Checked before any read so that the signature register lies inside the window.
  if (window.Length < ident::kMinLength) return false;
  const std::uint8_t first = kf::read_register_u8(window.Va, ident::kSignature);
  if (first != ident::kSignatureA && first != ident::kSignatureB) return false;
  const std::uint8_t second = kf::read_register_u8(window.Va, ident::kSignature);
  // The register alternates, so a second read must give the 8-bit complement of the first; a
  // window that returns the same byte twice is not the identification window.
  return second == static_cast<std::uint8_t>(~first);
}

std::optional<std::size_t> slot_of_kind(std::uint8_t kind) {
  // Starts at slot 1: slot 0 belongs to the identification window, and no kind answer maps to it.
  for (std::size_t slot = 1; slot < kKindOfSlot.size(); ++slot)
    if (kKindOfSlot[slot] == kind) return slot;
  return std::nullopt;
}

// Maps every window; records the identification window's position in slot 0.
nt::Status map_and_find_identification(Windows& windows, std::size_t count,
                                       std::array<std::optional<std::size_t>, kWindowSlotCount>& position) {
  for (std::size_t k = 0; k < count; ++k) {
    windows[k].Va = kf::map_io_space(windows[k].PhysAddr, windows[k].Length, kf::CacheType::NonCached);
    if (windows[k].Va == nullptr) {
      unmap_all(windows);
      return nt::kInsufficientResources;
    }
    // Only the first window that passes the signature test is taken, but every window is still
    // mapped.
    if (!position[0] && answers_signature(windows[k])) position[0] = k;
  }
  return nt::kSuccess;
}

// Asks the identification window for the kind of every other window.
void ask_kinds(const Windows& windows, std::size_t count,
               std::array<std::optional<std::size_t>, kWindowSlotCount>& position) {
  const RegisterWindow& identification = windows[*position[0]];
  for (std::size_t j = 0; j < count; ++j) {
    if (j == *position[0] || windows[j].Length == 0) continue;
    // This read of offset 0 is what makes the identification window report this window's kind, so
    // it must come just before the kind read; zero-length windows are not read and get no kind.
    kf::read_register_u8(windows[j].Va, 0);
    const std::optional<std::size_t> slot = slot_of_kind(kf::read_register_u8(identification.Va, ident::kKind));
    // An unknown kind leaves the window without a slot; when two windows answer the same kind, the
    // later one takes the slot.
    if (slot) position[*slot] = j;
  }
}

void publish(DEVICE_SHARED_DATA& block, const Windows& windows,
             const std::array<std::optional<std::size_t>, kWindowSlotCount>& position) {
  for (std::size_t k = 0; k < kWindowSlotCount; ++k) {
    block.WindowPhysAddr[k] = windows[k].PhysAddr;
    block.WindowLength[k] = windows[k].Length;
    // WindowKindPos holds the index of the slot's window in resource order, and 0 for a slot
    // without one.
    block.WindowKindPos[k] = static_cast<std::uint32_t>(position[k].value_or(0));
  }
}

}  // namespace

nt::Status identify_windows(DEVICE_EXTENSION& extension, const kf::ResourceList& translated) {
  const std::size_t count = extension.Model.WindowCount;
  Windows found{};
  nt::Status status = take_memory_ranges(translated, count, found);
  if (!nt::is_success(status)) return status;
  std::array<std::optional<std::size_t>, kWindowSlotCount> position{};
  status = map_and_find_identification(found, count, position);
  if (!nt::is_success(status)) return status;
  // Without an identification window no kinds are asked, and the check below fails at slot 0.
  if (position[0]) ask_kinds(found, count, position);

  Windows placed{};
  for (std::size_t k = 0; k < count; ++k) {
    // Every slot below WindowCount needs a window of at least its minimum length, and slots with
    // minimum 0 take any length; with a WindowCount of 0 nothing is mapped and empty slots are
    // published.
    if (!position[k] || found[*position[k]].Length < kMinimumLength[k]) {
      unmap_all(found);
      return nt::kDeviceConfigurationError;
    }
    placed[k] = found[*position[k]];
  }
  extension.Windows = placed;
  publish(*extension.Shared, placed, position);
  return nt::kSuccess;
}

void unmap_windows(DEVICE_EXTENSION& extension) { unmap_all(extension.Windows); }

}  // namespace zyn::sys
