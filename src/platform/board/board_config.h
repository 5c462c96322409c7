#pragma once
// What distinguishes one simulated board from another: its switch, where it
// sits on the bus, how the bus lists its resources, its identity registers,
// its power-up jumper and where its flash contents are kept.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/bus_device.h"

namespace zyn::board {

// One entry of the resource list before the closing interrupt: a register
// window (by its kind number 0..3) or a non-memory descriptor reported as given.
struct ResourceSlot {
  std::optional<std::size_t> window;
  kf::ResourceDescriptor descriptor;

  static ResourceSlot register_window(std::size_t index) { return {index, {}}; }
  static ResourceSlot other(kf::ResourceDescriptor d) { return {std::nullopt, d}; }
};

struct BoardConfig {
  std::uint8_t switch_value = 0;  // 0..15
  kf::BusLocation location{0, 0, 0, "PCI bus 0, device 0, function 0"};

  // Resource order; the interrupt descriptor always follows.
  std::vector<ResourceSlot> resources{ResourceSlot::register_window(0), ResourceSlot::register_window(1),
                                      ResourceSlot::register_window(2), ResourceSlot::register_window(3)};
  std::uint32_t interrupt_level = 11;
  std::uint32_t interrupt_vector = 0x3B;
  // Window k sits at physical_base + k * kWindowSpacing.
  std::uint64_t physical_base = 0xFEB00000;

  std::uint32_t hardware_info = 0x01020A03;     // bits 23..0 are the information proper
  std::uint32_t firmware_version = 0x01000300;  // 1.0.3.0
  std::uint8_t power_up = 0x00;                  // bit 0 clear: outputs set from the stored state at start

  // Flash contents live in <state_directory>/flash-<flash_name>.bin. An empty
  // directory means the platform's state directory; an empty name means
  // "<bus>-<slot>". Names may use letters, digits, '-', '_' and '.' only.
  std::filesystem::path state_directory;
  std::string flash_name;
  std::chrono::nanoseconds flash_write_busy = std::chrono::microseconds(200);
  std::chrono::nanoseconds flash_read_busy = std::chrono::microseconds(50);
};

inline constexpr std::uint64_t kWindowSpacing = 0x10000;

}  // namespace zyn::board
