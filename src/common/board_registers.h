#pragma once
// The TMQ-6608RX register map: its four register windows, every register's
// offset and width, and the bit fields the driver, the library and the board
// model agree on. All registers are little-endian; "u8" registers are single
// bytes, the others 32 bits wide.
//
// Windows are named by their kind, which is also the slot they take after
// bring-up: 0 identification, 1 digital I/O + interrupts + counters, 2 a window
// that is only mapped into clients, 3 the flash mailbox.
#include <cstddef>
#include <cstdint>

#include "common/shared_block.h"

namespace zyn::board_regs {

inline constexpr std::size_t kWindowCount = 4;
inline constexpr std::size_t kIdentificationWindow = 0;
inline constexpr std::size_t kIoWindow = 1;
inline constexpr std::size_t kClientWindow = 2;
inline constexpr std::size_t kFlashWindow = 3;

// The kind register's answer for each window other than the identification
// window; kKindOfSlot[k] is the answer that puts a window into slot k.
inline constexpr std::uint8_t kKindIo = 2;
inline constexpr std::uint8_t kKindClient = 4;
inline constexpr std::uint8_t kKindFlash = 8;
inline constexpr std::uint8_t kKindSpare = 16;  // a fifth window; this board has none

constexpr std::uint8_t kind_of_window(std::size_t window) {
  return window == kIoWindow ? kKindIo
         : window == kClientWindow ? kKindClient
         : window == kFlashWindow ? kKindFlash
                                  : 0;
}

// ---------------------------------------------------------------------------
// Identification window
namespace ident {

inline constexpr std::uint32_t kSwitch = 0x00;         // u8: bits 3..0 the board switch
inline constexpr std::uint8_t kSwitchMask = 0x0F;
inline constexpr std::uint32_t kSignature = 0x02;      // u8: alternates kSignatureA / kSignatureB
inline constexpr std::uint8_t kSignatureA = 0xA5;
inline constexpr std::uint8_t kSignatureB = 0x5A;
inline constexpr std::uint32_t kKind = 0x03;           // u8: kind of the window whose offset 0 was read last
inline constexpr std::uint32_t kHardwareInfo = 0x04;   // u32: bits 23..0 the hardware information
inline constexpr std::uint32_t kHardwareInfoMask = 0x00FFFFFF;
inline constexpr std::uint32_t kFirmwareVersion = 0x08;  // u32: byte 3 is the major number
inline constexpr std::uint32_t kMinLength = 0x0C;      // bytes every identification window covers

static_assert(kSignatureA == static_cast<std::uint8_t>(~kSignatureB));
static_assert(kSignature == kSwitch + 2 && kKind == kSignature + 1);
static_assert(kHardwareInfo % 4 == 0 && kFirmwareVersion % 4 == 0);

}  // namespace ident

// ---------------------------------------------------------------------------
// Window 1: interrupt status, power-up state, DI/DO ports, interrupt blocks,
// counter blocks.
namespace io {

// Interrupt status register r at 4r: latched sources, write 1 to acknowledge.
inline constexpr std::uint32_t kIntStatus = 0x000;
inline constexpr std::size_t kIntStatusRegisters = zyn::kIntStatusRegCapacity;
constexpr std::uint32_t int_status(std::size_t r) { return kIntStatus + 4 * static_cast<std::uint32_t>(r); }

// Status bits of DI port p in status register 0.
constexpr std::uint32_t di_interrupt_bit(std::size_t port) { return 16 + 4 * static_cast<std::uint32_t>(port); }
constexpr std::uint32_t status_change_bit(std::size_t port) { return 17 + 4 * static_cast<std::uint32_t>(port); }
constexpr std::uint32_t pattern_match_bit(std::size_t port) { return 18 + 4 * static_cast<std::uint32_t>(port); }

// u8: bit 0 clear asks the driver to set the outputs from the stored state at start.
inline constexpr std::uint32_t kPowerUp = 0x040;
inline constexpr std::uint8_t kPowerUpOutputsKept = 0x01;

// u8 ports.
inline constexpr std::uint32_t kDoPorts = zyn::kDoRegOffset;
inline constexpr std::uint32_t kDiPorts = zyn::kDiRegOffset;
inline constexpr std::size_t kDoPortCapacity = kDiPorts - kDoPorts;  // DO ports that fit before the DI ports
constexpr std::uint32_t do_port(std::size_t p) { return kDoPorts + static_cast<std::uint32_t>(p); }
constexpr std::uint32_t di_port(std::size_t p) { return kDiPorts + static_cast<std::uint32_t>(p); }

// Interrupt block of DI port p: 16 bytes at kIntBlocks + 16p.
inline constexpr std::uint32_t kIntBlocks = zyn::kIntCtrlRegOffset;
inline constexpr std::uint32_t kIntBlockStride = 16;
inline constexpr std::uint32_t kIntControl = 0x0;  // u32
inline constexpr std::uint32_t kIntConfig = 0x4;   // u32
inline constexpr std::uint32_t kIntFilter = 0xC;   // u32
constexpr std::uint32_t int_block(std::size_t p) { return kIntBlocks + kIntBlockStride * static_cast<std::uint32_t>(p); }

// Control register bits.
inline constexpr std::uint32_t kCtrlDiInterruptEnable = 1u << 8;
inline constexpr std::uint32_t kCtrlStatusChangeEnable = 1u << 9;
inline constexpr std::uint32_t kCtrlPatternMatchEnable = 1u << 10;
inline constexpr std::uint32_t kCtrlSourceEnables =
    kCtrlDiInterruptEnable | kCtrlStatusChangeEnable | kCtrlPatternMatchEnable;
inline constexpr std::uint32_t kCtrlBlockEnable = 1u << 16;
inline constexpr std::uint32_t kCtrlFallingEdge = 1u << 17;  // DI interrupt on the falling edge of bit 0

// Configuration register fields (each one byte; mask bit b refers to port bit b).
inline constexpr unsigned kCfgPatternValueShift = 0;
inline constexpr unsigned kCfgPatternEnableShift = 8;
inline constexpr unsigned kCfgStatusChangeEnableShift = 16;
inline constexpr unsigned kCfgFilterEnableShift = 24;
inline constexpr std::uint32_t kCfgFieldMask = 0xFF;

// Filter register: bits 7..0 the digital-filter interval in 25 ns ticks.
inline constexpr std::uint32_t kFilterIntervalMask = 0xFF;

// Counter block of counter n: 256 bytes at kCounterBlocks + 0x100n.
inline constexpr std::uint32_t kCounterBlocks = 0x200;
inline constexpr std::uint32_t kCounterBlockStride = 0x100;
inline constexpr std::size_t kCounterBlockCapacity = zyn::kArrayCapacity;
constexpr std::uint32_t counter_block(std::size_t n) {
  return kCounterBlocks + kCounterBlockStride * static_cast<std::uint32_t>(n);
}

// Counter block registers (u32).
inline constexpr std::uint32_t kCntCommand = 0x00;
inline constexpr std::uint32_t kCntIoConfig = 0x04;
inline constexpr std::uint32_t kCntMode = 0x20;
inline constexpr std::uint32_t kCntCount = 0x28;
inline constexpr std::uint32_t kCntLoad = 0x34;           // also the timer's high half-period
inline constexpr std::uint32_t kCntLowHalfPeriod = 0x38;
inline constexpr std::uint32_t kCntMeasureStatus = 0x40;
inline constexpr std::uint32_t kCntEdgeCount = 0x44;
inline constexpr std::uint32_t kCntHighTime = 0x48;
inline constexpr std::uint32_t kCntLowTime = 0x4C;

// Command register: write 0 then 1 to reset; bit 1 starts the programmed function.
inline constexpr std::uint32_t kCmdClear = 1u << 0;
inline constexpr std::uint32_t kCmdStart = 1u << 1;
inline constexpr std::uint32_t kCmdClockFilterEnable = 1u << 8;
inline constexpr unsigned kCmdClockFilterShift = 16;  // bits 23..16: minimum input phase in 25 ns ticks
inline constexpr std::uint32_t kCmdClockFilterMask = 0xFF;

// Input/output configuration register.
inline constexpr std::uint32_t kIoClockInverted = 1u << 7;  // count the falling edges of the input
inline constexpr std::uint32_t kIoTimerOutput = 4;          // the block emits a timer pulse

// Mode register.
inline constexpr std::uint32_t kModeBase = 1u << 28;        // set by every function
inline constexpr std::uint32_t kModeGateEnable = 1u << 4;
inline constexpr std::uint32_t kModeGateInverted = 1u << 7;
inline constexpr std::uint32_t kModeTimerBase = 0x90012000;
inline constexpr std::uint32_t kModeTimerOutputType = 1u << 12;
inline constexpr std::uint32_t kModeTimerGateClear = 0x27;  // bits 0, 1, 2, 5 cleared when gated

// Measurement status: any of bits 8..9 set means no valid measurement.
inline constexpr std::uint32_t kMeasureNoPeriod = 1u << 8;     // no complete period since start
inline constexpr std::uint32_t kMeasureInputIdle = 1u << 9;    // no input edge within the tick range
inline constexpr std::uint32_t kMeasureInvalid = kMeasureNoPeriod | kMeasureInputIdle;

// Measurement timebase: one tick is 25 ns (40 MHz).
inline constexpr std::uint64_t kTickNs = 25;
inline constexpr std::uint64_t kTicksPerSecond = 40'000'000;
// The edge count covers the edges (rising and falling) of the last 1/64 s.
inline constexpr std::uint64_t kEdgeCountWindowTicks = kTicksPerSecond / 64;
// Below this period (in ticks) the edge count gives the better frequency.
inline constexpr std::uint32_t kPeriodThresholdTicks = 1143;

inline constexpr std::uint32_t kMinLength = counter_block(kCounterBlockCapacity);

static_assert(kDoPorts == 0x100 && kDiPorts == 0x104 && kIntBlocks == 0x160);
static_assert(int_status(kIntStatusRegisters) <= kPowerUp);
static_assert(kPowerUp < kDoPorts);
static_assert(kDiPorts + zyn::kArrayCapacity <= kIntBlocks, "16 DI ports fit before the interrupt blocks");
static_assert(int_block(2) <= kCounterBlocks, "the interrupt blocks of this board end before the counters");
static_assert(kIntFilter + 4 <= kIntBlockStride);
static_assert(kCntLowTime + 4 <= kCounterBlockStride);
static_assert(kEdgeCountWindowTicks * 64 == kTicksPerSecond);
static_assert(kMinLength == 0x1200);

}  // namespace io

// ---------------------------------------------------------------------------
// Window 3: the flash mailbox.
namespace flash {

inline constexpr std::uint32_t kCommand = 0x00;   // u32 write: kCmdWrite or kCmdRead
inline constexpr std::uint32_t kStatus = 0x00;    // u32 read: kStatusBusy, kStatusWriteOk
inline constexpr std::uint32_t kAddress = 0x04;   // u32 flash address
inline constexpr std::uint32_t kLength = 0x08;    // u32 length in bytes
inline constexpr std::uint32_t kChecksum = 0x0C;  // u32 sum of the data bytes of a write
inline constexpr std::uint32_t kData = 0x10;      // data window
inline constexpr std::uint32_t kDataSize = 4096;  // one block

inline constexpr std::uint32_t kCmdWrite = 0x21;
inline constexpr std::uint32_t kCmdRead = 0x11;
inline constexpr std::uint32_t kStatusBusy = 1u << 0;
inline constexpr std::uint32_t kStatusWriteOk = 1u << 7;

// Flash layout.
inline constexpr std::uint32_t kFlashSize = 0x400000;
inline constexpr std::uint32_t kFirmwareImage0 = 0x000000;
inline constexpr std::uint32_t kFirmwareImage1 = 0x200000;
inline constexpr std::uint32_t kUserArea = 0x1000;       // u32 tag, then up to 28 data bytes
inline constexpr std::uint32_t kUserAreaSize = 32;
inline constexpr std::uint32_t kUserAreaTagSize = 4;

inline constexpr std::uint32_t kMinLength = kData + kDataSize;

static_assert(kData == kChecksum + 4);
static_assert(kUserArea + kUserAreaSize <= kFlashSize && kFirmwareImage1 < kFlashSize);
static_assert(kMinLength == 0x1010);

}  // namespace flash

}  // namespace zyn::board_regs
