#pragma once
// Faults the board can be made to show, for tests of how the driver copes with
// a misbehaving board. Each fault is named so that an operator channel can set
// it by name and value.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zyn::board {

enum class FaultKind : std::uint8_t {
  FlashNeverReady,    // the mailbox stays busy after every command
  FlashFailWrites,    // the next `count` flash writes report failure
  WindowMissing,      // the resource list leaves out window `window`
  WrongSignature,     // the signature register answers `value` on every read
  WrongKind,          // the kind register answers `value` for window `window`
  InterruptStorm,     // status bits `value` latch again after each acknowledge, `count` times (0: endlessly)
  SpuriousInterrupt,  // the line rises with status 0 and falls at the next status read
};

struct Fault {
  FaultKind kind = FaultKind::FlashNeverReady;
  std::uint32_t window = 0;
  std::uint32_t value = 0;
  std::uint32_t count = 0;

  static Fault flash_never_ready() { return {FaultKind::FlashNeverReady, 0, 0, 0}; }
  static Fault flash_fail_writes(std::uint32_t writes) { return {FaultKind::FlashFailWrites, 0, 0, writes}; }
  static Fault window_missing(std::uint32_t window) { return {FaultKind::WindowMissing, window, 0, 0}; }
  static Fault wrong_signature(std::uint8_t answer) { return {FaultKind::WrongSignature, 0, answer, 0}; }
  static Fault wrong_kind(std::uint32_t window, std::uint8_t answer) {
    return {FaultKind::WrongKind, window, answer, 0};
  }
  static Fault interrupt_storm(std::uint32_t status_bits, std::uint32_t repeats) {
    return {FaultKind::InterruptStorm, 0, status_bits, repeats};
  }
  static Fault spurious_interrupt() { return {FaultKind::SpuriousInterrupt, 0, 0, 0}; }
};

// "flash-never-ready", "flash-fail-writes", "window-missing", "wrong-signature",
// "wrong-kind", "interrupt-storm", "spurious-interrupt".
std::string_view fault_name(FaultKind kind);
std::optional<FaultKind> fault_kind_from_name(std::string_view name);

}  // namespace zyn::board
