/*
 * Brings up the driver on a test bench with one simulated board for the fuzz targets, and builds
 * request codes and inputs from fuzz bytes. The constructor snapshots the shared block right after
 * start so reset_board can restore it, and registers removal of the state directory at exit.
 * request_code picks a listed code, alters one, or takes any value; name_the_unguessable patches
 * an input only when its first byte is odd.
 */
#include "board_rig.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/client_writable_values.h"
#include "platform/kernel/framework.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/driver.h"

namespace zyn::fuzz {

namespace {

// The 29 codes request_code draws from, indexed by the pick byte modulo their count.
constexpr std::array kCodes{
    IOCTL_GET_SHARED_BLOCK,    IOCTL_REG_VALUE_READ,        IOCTL_REG_VALUE_WRITE,     IOCTL_PHYS_READ,
    IOCTL_PHYS_WRITE,          IOCTL_EVENT_ATTACH,          IOCTL_EVENT_DETACH,        IOCTL_RESERVED_GET,
    IOCTL_RESERVED_SET,        IOCTL_NOTIFY_PROPERTY_CHANGED, IOCTL_GET_LOCATION_INFO, IOCTL_FLASH_WRITE_BLOCK,
    IOCTL_USER_AREA_READ,      IOCTL_USER_AREA_WRITE,       IOCTL_GET_REGISTER_MAPPINGS, IOCTL_GET_EVENT_COUNTS,
    IOCTL_DIINT_SET_TRIG_EDGE,
    IOCTL_DI_SET_COS_ENABLED,  IOCTL_DI_SET_PATTERN,        IOCTL_DI_SET_FILTER,         IOCTL_DI_READ_PORTS,
    IOCTL_DO_WRITE_PORTS,      IOCTL_DO_READ_BACK_PORTS,    IOCTL_DI_SNAP_START,         IOCTL_DI_SNAP_STOP,
    IOCTL_COUNTER_SET_PROPERTY, IOCTL_COUNTER_START,        IOCTL_COUNTER_READ,          IOCTL_COUNTER_RESET};

// The rig's state directory, removed when the process exits: the rig itself
// is never torn down.
std::filesystem::path g_rig_directory;

void remove_rig_directory() {
  std::error_code error;
  // The error_code overload reports a failure instead of throwing while the process exits.
  std::filesystem::remove_all(g_rig_directory, error);
  if (error) std::fprintf(stderr, "could not remove %s: %s\n", g_rig_directory.c_str(), error.message().c_str());
}

// Writes the stored setting `pick` chooses, zero-terminated, at the start of
// `field` when it fits there.
void name_a_setting(std::span<std::byte> field, std::byte pick) {
  const std::u16string_view name = kStoredValues[std::to_integer<std::size_t>(pick) % kStoredValues.size()].name;
  // Name bytes plus the terminator: a 5-character name needs 12 bytes, and a field shorter than
  // that is left untouched.
  const std::size_t bytes = (name.size() + 1) * sizeof(char16_t);
  if (bytes > field.size()) return;
  std::memcpy(field.data(), name.data(), name.size() * sizeof(char16_t));
  std::memset(field.data() + name.size() * sizeof(char16_t), 0, sizeof(char16_t));
}

bool odd(std::byte b) { return (b & std::byte{1}) != std::byte{0}; }

}  // namespace

BoardRig::BoardRig() {
  board::BoardConfig config;
  config.location = {1, 3, 0, "PCI bus 1, device 3, function 0"};
  config.state_directory = bench_.state_directory();
  board_ = &bus_.add(std::move(config));
  if (bench_.load_driver(&sys::driver_entry, u"Zyn48ios") != nt::kSuccess) std::abort();
  device_ = &bench_.add_device(*board_);
  if (bench_.start_device(*device_) != nt::kSuccess) std::abort();
  // Snapshot of the shared block right after start, which reset_board copies back.
  std::memcpy(&brought_up_, sys::device_extension(*device_).Shared, sizeof brought_up_);
  g_rig_directory = bench_.state_directory();
  std::atexit(remove_rig_directory);
}

void BoardRig::reset_board() {
  board_->clear_faults();
  board_->set_di(0, 0);
  board_->set_di(1, 0);
  // Undoes every write inputs made to the shared block.
  std::memcpy(sys::device_extension(*device_).Shared, &brought_up_, sizeof brought_up_);
}

void BoardRig::interrupt(std::uint32_t status) {
  // Status 0 injects nothing, so only interrupts already pending are serviced.
  if (status != 0) board_->inject(board::Fault::interrupt_storm(status, 1));
  bench_.service_interrupts();
}

std::uint32_t request_code(Reader& in) {
  const std::uint8_t pick = in.u8();
  const std::uint32_t listed = kCodes[pick % kCodes.size()];
  // Picks 0 to 199 keep the listed code: pick 30 gives index 1, IOCTL_REG_VALUE_READ.
  if (pick < 200) return listed;
  // Picks 200 to 229 flip the low two bits (method) and bits 14 and 15 (access) with two more
  // bytes; 230 to 255 take any 32-bit value.
  if (pick < 230) return listed ^ (in.u8() & 0x3u) ^ ((in.u8() & 0x3u) << 14);
  return in.u32();
}

void name_the_unguessable(std::uint32_t code, std::span<std::byte> input, kf::ObjectHandle event) {
  // Two bytes are needed since input[1] picks the setting; an even first byte keeps the fuzzer's
  // raw input.
  if (input.size() < 2 || !odd(input[0])) return;
  if (code == IOCTL_EVENT_ATTACH && event != 0 && input.size() >= 16) std::memcpy(input.data() + 8, &event, sizeof event);
  // A name is too long for the fuzzer to guess.
  if (code == IOCTL_REG_VALUE_WRITE && input.size() >= kRegValueWriteDataOffset)
    name_a_setting(input.subspan(offsetof(RegValueWriteHeader, Name), sizeof(RegValueWriteHeader::Name)), input[1]);
  // A read request carries the name at the very start of its input.
  if (code == IOCTL_REG_VALUE_READ) name_a_setting(input, input[1]);
}

}  // namespace zyn::fuzz
