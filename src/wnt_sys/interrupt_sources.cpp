/*
 * Turns event sources on and off in a port's interrupt block in the IO window. Each port's block
 * sits at IntCtrlRegOffset plus the stride times the port and has a control and a config register.
 * Enabling first clears the event's shared flag and event, then sets the source enable and the
 * block enable. A DI interrupt writes single control bytes, the byte with the source enables under
 * the interrupt lock. Compare sources write the config register first, then the whole control word
 * under that lock. Disabling clears one source's enable, and the block enable too once no source
 * is left.
 */
#include "wnt_sys/interrupt_sources.h"

#include "common/board_registers.h"
#include "common/request_buffers.h"
#include "wnt_sys/event_signalling.h"
#include "wnt_sys/object_lock.h"

namespace zyn::sys {
namespace {

namespace io = board_regs::io;

// The window plus the offsets of the port's control and config registers within it.
struct InterruptBlock {
  void* window;
  std::uint32_t control;
  std::uint32_t config;
};

InterruptBlock interrupt_block(const DEVICE_EXTENSION& extension, std::uint32_t port) {
  const std::uint32_t base = extension.Model.IntCtrlRegOffset + io::kIntBlockStride * port;
  return {extension.Windows[board_regs::kIoWindow].Va, base + io::kIntControl, base + io::kIntConfig};
}

// Clears the kCfgFieldMask-wide field at shift and puts field there; bits outside that field are
// kept.
std::uint32_t with_field(std::uint32_t value, unsigned shift, std::uint8_t field) {
  return (value & ~(io::kCfgFieldMask << shift)) | (std::uint32_t{field} << shift);
}

// byte_of(0x00AABBCC, 1) gives 0xBB.
std::uint8_t byte_of(std::uint32_t value, unsigned byte) { return static_cast<std::uint8_t>(value >> (8 * byte)); }

// PropertyChanged has no enable bit, so 0 is returned and masking with it changes nothing.
std::uint32_t source_enable_bit(EventKind kind) {
  switch (kind) {
    case EventKind::DiInterrupt: return io::kCtrlDiInterruptEnable;
    case EventKind::StatusChange: return io::kCtrlStatusChangeEnable;
    case EventKind::PatternMatch: return io::kCtrlPatternMatchEnable;
    case EventKind::PropertyChanged: break;
  }
  return 0;
}

// The control value with one source's enable cleared, and the block enable
// cleared too when no source remains.
std::uint32_t without_source(std::uint32_t control, EventKind kind) {
  control &= ~source_enable_bit(kind);
  if ((control & io::kCtrlSourceEnables) == 0) control &= ~io::kCtrlBlockEnable;
  return control;
}

void clear_status(DEVICE_EXTENSION& extension, std::size_t index) {
  // raise_event signals only on the flag's 0 to 1 change, so clearing the flag here lets the next
  // occurrence signal again.
  kf::interlocked_write(extension.Shared->EventFlags[index], std::uint32_t{0});
  reset_event(extension, index);
}

// The DI interrupt's control bytes: the block byte first, then, under the
// interrupt lock, the byte with the source enables.
void write_di_interrupt_control(DEVICE_EXTENSION& extension, const InterruptBlock& block, std::uint32_t control) {
  // Only bytes 2 and 1 of the control word are written; its other bytes keep what the board holds.
  kf::write_register_u8(block.window, block.control + 2, byte_of(control, 2));
  ObjectLock lock(*extension.InterruptObject);
  kf::write_register_u8(block.window, block.control + 1, byte_of(control, 1));
}

void write_control_locked(DEVICE_EXTENSION& extension, const InterruptBlock& block, std::uint32_t control) {
  ObjectLock lock(*extension.InterruptObject);
  kf::write_register_u32(block.window, block.control, control);
}

void enable_di_interrupt(DEVICE_EXTENSION& extension, const InterruptBlock& block, std::uint32_t port,
                         std::size_t index) {
  // The control value is read before the status is cleared and is then changed bit by bit.
  std::uint32_t control = kf::read_register_u32(block.window, block.control);
  clear_status(extension, index);
  control |= io::kCtrlDiInterruptEnable | io::kCtrlBlockEnable;
  // Any edge setting other than kTrigEdgeRising selects the falling edge.
  if (extension.Shared->DiintTrigEdge[port] != kTrigEdgeRising)
    control |= io::kCtrlFallingEdge;
  else
    control &= ~io::kCtrlFallingEdge;
  write_di_interrupt_control(extension, block, control);
}

// Status change and pattern match: the configuration register takes the
// stored settings, then the control register the source and block enables.
void enable_compare_source(DEVICE_EXTENSION& extension, const InterruptBlock& block, EventKind kind,
                           std::uint32_t port, std::size_t index) {
  const DEVICE_SHARED_DATA& shared = *extension.Shared;
  // The control word is read before the config write and gets only enable bits ORed in.
  const std::uint32_t control = kf::read_register_u32(block.window, block.control);
  std::uint32_t config = kf::read_register_u32(block.window, block.config);
  if (kind == EventKind::StatusChange) {
    config = with_field(config, io::kCfgStatusChangeEnableShift, shared.DiCosChEnabled[port]);
  } else {
    config = with_field(config, io::kCfgPatternValueShift, shared.DiPmPortsVal[port]);
    config = with_field(config, io::kCfgPatternEnableShift, shared.DiPmChEnabled[port]);
  }
  // The config is written before the control, so the settings are in place before the source is
  // enabled.
  kf::write_register_u32(block.window, block.config, config);
  clear_status(extension, index);
  write_control_locked(extension, block, control | source_enable_bit(kind) | io::kCtrlBlockEnable);
}

}  // namespace

// Every kind other than DiInterrupt takes the compare path.
void enable_source(DEVICE_EXTENSION& extension, EventKind kind, std::uint32_t port, std::size_t index) {
  const InterruptBlock block = interrupt_block(extension, port);
  if (kind == EventKind::DiInterrupt)
    enable_di_interrupt(extension, block, port, index);
  else
    enable_compare_source(extension, block, kind, port, index);
}

void disable_source(DEVICE_EXTENSION& extension, EventKind kind, std::uint32_t port) {
  const InterruptBlock block = interrupt_block(extension, port);
  // Disabling only rewrites the control register and leaves the event's flag and event as they
  // are.
  const std::uint32_t control = without_source(kf::read_register_u32(block.window, block.control), kind);
  if (kind == EventKind::DiInterrupt)
    write_di_interrupt_control(extension, block, control);
  else
    write_control_locked(extension, block, control);
}

}  // namespace zyn::sys
