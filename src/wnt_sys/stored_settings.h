#pragma once
// The values a board's key holds: its identity, published at every start,
// and its stored settings, published for a new board and loaded into the
// shared block at every later start. Each list is written or loaded in
// order and stops at the first value that fails.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/nt_status.h"
#include "wnt_sys/device_extension.h"

namespace zyn::sys {

// A stored setting: a byte array of the shared block kept under a value name.
struct StoredSetting {
  std::u16string_view name;
  std::size_t offset;  // in the shared block
  std::size_t length;  // bytes; for "DoPortInitState" the field's room, the value has DoPortCount bytes
};

inline constexpr std::size_t kStoredSettingCount = 18;
extern const std::array<StoredSetting, kStoredSettingCount> kStoredSettings;

// The bytes of a stored setting this board uses.
std::size_t stored_length(const StoredSetting& setting, const BoardModel& model);

// A new board: every value of its key, identity and settings.
nt::Status publish_new_board(const DEVICE_EXTENSION& extension, std::u16string_view driver_registry_path);
// A known board: the stored settings into the block.
nt::Status load_stored_settings(DEVICE_EXTENSION& extension);
// A known board: the identity values found at this start.
nt::Status update_identity_values(const DEVICE_EXTENSION& extension);

}  // namespace zyn::sys
