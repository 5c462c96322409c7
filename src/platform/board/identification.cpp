/*
 * Keeps the identification window's registers in the image. The constant registers are written at
 * construction. The signature and kind answers are stored when the board reports a read of those
 * registers. offset_zero_read records the window in an atomic, so kind_read can name it later.
 */
#include "platform/board/identification.h"

namespace zyn::board {

namespace ident = board_regs::ident;

Identification::Identification(RegisterImage& image, const BoardConfig& config) : image_(image) {
  image_.store8(ident::kSwitch, config.switch_value & ident::kSwitchMask);
  image_.store8(ident::kSignature, ident::kSignatureB);
  image_.store8(ident::kKind, 0);
  image_.store32(ident::kHardwareInfo, config.hardware_info);
  image_.store32(ident::kFirmwareVersion, config.firmware_version);
}

void Identification::boot(std::uint32_t firmware_version) {
  image_.store32(ident::kFirmwareVersion, firmware_version);
}

void Identification::offset_zero_read(std::size_t window) {
  last_window_read_.store(window, std::memory_order_relaxed);
}

void Identification::signature_read(const FaultSet& faults) {
  if (faults.signature) {
    image_.store8(ident::kSignature, *faults.signature);
    return;
  }
  image_.store8(ident::kSignature, next_signature_);
  // Each read without a fault flips the stored answer, so successive reads alternate between
  // kSignatureA and its complement.
  next_signature_ = static_cast<std::uint8_t>(~next_signature_);
}

void Identification::kind_read(const FaultSet& faults) {
  std::uint8_t answer = 0;
  const std::size_t window = last_window_read_.load(std::memory_order_relaxed);
  // Before any offset-0 read, the recorded window is kWindowCount, and the answer is 0.
  if (window < board_regs::kWindowCount) {
    answer = window == board_regs::kIdentificationWindow ? kKindIdentification : board_regs::kind_of_window(window);
    if (faults.kind[window]) answer = *faults.kind[window];
  }
  image_.store8(ident::kKind, answer);
}

}  // namespace zyn::board
