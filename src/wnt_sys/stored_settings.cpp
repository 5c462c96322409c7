/*
 * Keeps the table of stored settings, each a byte range of the shared block kept under a value
 * name, and moves them between the block and the board's registry key. A new board gets
 * DriverName, DeviceDesc, its identity numbers and every setting written in a fixed order; a known
 * board has its settings read straight into the block and only its identity rewritten.
 * Compile-time checks tie the table to the counter property table and to the values clients may
 * write. Writes and loads go value by value and stop at the first failure, leaving earlier values
 * in place.
 */
#include "wnt_sys/stored_settings.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "common/counter_property_arrays.h"
#include "common/board_device_class.h"
#include "common/model_table.h"
#include "common/request_buffers.h"
#include "common/client_writable_values.h"
#include "wnt_sys/registry_layout.h"

namespace zyn::sys {
namespace {

constexpr std::size_t kDeviceDescChars = 31;

// Widens each narrow char to char16_t and compares exactly, so sizes must match and no case
// folding is done.
constexpr bool same_name(std::string_view narrow, std::u16string_view wide) {
  if (narrow.size() != wide.size()) return false;
  for (std::size_t i = 0; i < narrow.size(); ++i)
    if (static_cast<char16_t>(narrow[i]) != wide[i]) return false;
  return true;
}

// A plain byte array of the block: its length is the array's full capacity, not the part a board
// uses.
constexpr StoredSetting byte_setting(std::u16string_view name, std::size_t offset) {
  return {name, offset, kArrayCapacity};
}

constexpr StoredSetting counter_setting(std::u16string_view name, CounterPropertyId identifier) {
  // Looks the property up by identifier at compile time and takes its array offset; every counter
  // setting has the same length, one whole property array.
  const CounterProperty property = *find_counter_property(identifier);
  return {name, property.offset, kCounterPropertyArrayBytes};
}

constexpr std::array<StoredSetting, kStoredSettingCount> make_stored_settings() {
  return {{
      byte_setting(u"DiintTrigEdge", offsetof(DEVICE_SHARED_DATA, DiintTrigEdge)),
      byte_setting(u"DiCosChEnabled", offsetof(DEVICE_SHARED_DATA, DiCosChEnabled)),
      byte_setting(u"DiPmChEnabled", offsetof(DEVICE_SHARED_DATA, DiPmChEnabled)),
      byte_setting(u"DiPmPortsVal", offsetof(DEVICE_SHARED_DATA, DiPmPortsVal)),
      byte_setting(u"DiFltChEnabled", offsetof(DEVICE_SHARED_DATA, DiFltChEnabled)),
      {u"DiFltBlkIntvl", offsetof(DEVICE_SHARED_DATA, DiFltBlkIntvl), sizeof(std::uint32_t)},
      byte_setting(u"DoPortInitState", offsetof(DEVICE_SHARED_DATA, DoPortState)),
      byte_setting(u"DiInversePorts", offsetof(DEVICE_SHARED_DATA, DiInversePorts)),
      counter_setting(u"CntrCntrClkFilterEnabled", kCntrPropClkFilterEnabled),
      counter_setting(u"CntrCntrClkFilterValue", kCntrPropClkFilterValue),
      counter_setting(u"CntrEcClkPolarity", kCntrPropEcClkPolarity),
      counter_setting(u"CntrEcGatePolarity", kCntrPropEcGatePolarity),
      counter_setting(u"CntrEcGateEnabled", kCntrPropEcGateEnabled),
      counter_setting(u"CntrPoHiPeriod", kCntrPropPoHiPeriod),
      counter_setting(u"CntrPoLoPeriod", kCntrPropPoLoPeriod),
      counter_setting(u"CntrPoGatePolarity", kCntrPropPoGatePolarity),
      counter_setting(u"CntrPoGateEnabled", kCntrPropPoGateEnabled),
      counter_setting(u"CntrPoOutSigType", kCntrPropPoOutSigType),
  }};
}

// Every counter setting carries the name the counter property table gives it.
constexpr bool counter_names_agree() {
  // A setting that shares an offset with a counter property must carry that property's stored
  // name; a property with no stored name at such an offset also fails, so renaming either side
  // breaks the build.
  for (const StoredSetting& setting : make_stored_settings())
    for (const CounterProperty& property : kCounterProperties)
      if (property.offset == setting.offset && !(property.stored_name && same_name(*property.stored_name, setting.name)))
        return false;
  return true;
}
static_assert(counter_names_agree());

// Every setting the loader reads has its row among the values clients may
// write, as raw bytes of the same length: what is accepted is what loads.
constexpr bool client_rows_agree() {
  // Each setting needs some client row with the same name, binary type and exactly the setting's
  // full length; for DoPortInitState that is the field's capacity, not DoPortCount.
  return std::ranges::all_of(make_stored_settings(), [](const StoredSetting& setting) {
    return std::ranges::any_of(kStoredValues, [&setting](const StoredValue& row) {
      return same_value_name(row.name, setting.name) && row.type == kRegValueBinary && row.length == setting.length;
    });
  });
}
static_assert(client_rows_agree());

struct ValueToWrite {
  std::u16string_view name;
  reg::ValueType type;
  reg::Bytes data;
};

// Keeps the model name up to its first NUL; with no NUL, find returns npos and the whole array is
// kept.
std::u16string model_name() {
  const auto& name = model_table_detail::describe_model().ModelName;
  const std::u16string_view text(name.data(), name.size());
  return std::u16string(text.substr(0, text.find(u'\0')));
}

std::u16string device_description(std::uint32_t board_id) {
  // For a 24-character model name and a board id written in three characters this gives 24 + 5 + 3
  // = 32 characters, cut to 31, dropping the last one.
  std::u16string text = model_name() + u",BID#" + decimal_name(static_cast<std::int32_t>(board_id));
  if (text.size() > kDeviceDescChars) text.resize(kDeviceDescChars);
  return text;
}

std::u16string_view service_name(std::u16string_view registry_path) {
  // Takes the text after the last backslash, c from a\b\c; a path without a backslash is returned
  // whole, and one ending in a backslash gives an empty name.
  const std::size_t slash = registry_path.rfind(u'\\');
  return slash == std::u16string_view::npos ? registry_path : registry_path.substr(slash + 1);
}

std::span<std::byte> block_bytes(DEVICE_SHARED_DATA& block, const StoredSetting& setting, std::size_t length) {
  // Views the whole block as bytes and cuts the setting's range out of it; offset plus length must
  // stay inside DEVICE_SHARED_DATA.
  return std::as_writable_bytes(std::span(&block, 1)).subspan(setting.offset, length);
}

std::vector<ValueToWrite> identity_values(const DEVICE_EXTENSION& extension) {
  const BoardIdentity& identity = extension.Identity;
  // BaseAddress is the low 32 bits of slot 0's physical address, which identify_windows fills with
  // the identification window.
  return {
      {u"ProductID", reg::kNumber, reg::number_data(kProductId)},
      {u"BoardID", reg::kNumber, reg::number_data(identity.BoardID)},
      {u"BusNumber", reg::kNumber, reg::number_data(identity.BusNumber)},
      {u"SlotNumber", reg::kNumber, reg::number_data(identity.SlotNumber)},
      {u"BaseAddress", reg::kNumber, reg::number_data(static_cast<std::uint32_t>(extension.Windows[0].PhysAddr))},
      {u"Interrupt", reg::kNumber, reg::number_data(identity.Interrupt)},
      {u"InitOnLoad", reg::kNumber, reg::number_data(identity.InitOnLoad)},
  };
}

// The whole key of a new board, in the order it is written.
std::vector<ValueToWrite> new_board_values(const DEVICE_EXTENSION& extension, std::u16string_view registry_path) {
  // ProductID is the first identity value, so it is taken out to sit before KernelKey; the other
  // six follow after KernelKey.
  std::vector<ValueToWrite> identity = identity_values(extension);
  std::vector<ValueToWrite> values;
  values.push_back({u"DriverName", reg::kText, reg::text_data(kLibraryName)});
  values.push_back({u"DeviceDesc", reg::kText, reg::text_data(device_description(extension.Identity.BoardID))});
  values.push_back(std::move(identity[0]));
  values.push_back({u"KernelKey", reg::kText, reg::text_data(service_name(registry_path))});
  std::move(identity.begin() + 1, identity.end(), std::back_inserter(values));
  for (const StoredSetting& setting : kStoredSettings) {
    // Each setting is copied from the block as it is now; DoPortInitState carries only the bytes
    // stored_length allows.
    const auto bytes = block_bytes(*extension.Shared, setting, stored_length(setting, extension.Model));
    values.push_back({setting.name, reg::kBytes, reg::Bytes(bytes.begin(), bytes.end())});
  }
  return values;
}

nt::Status write_values(const kf::RegistryKey& key, const std::vector<ValueToWrite>& values) {
  // Values are set one at a time; a failure returns at once and leaves the earlier values written
  // in the key.
  for (const ValueToWrite& value : values) {
    const nt::Status status = key.set_value(value.name, value.type, value.data);
    if (!nt::is_success(status)) return status;
  }
  return nt::kSuccess;
}

}  // namespace

const std::array<StoredSetting, kStoredSettingCount> kStoredSettings = make_stored_settings();

// Only the DoPortState setting is cut: with DoPortCount 3 the value holds 3 bytes, or the field's
// full length when that is smaller.
std::size_t stored_length(const StoredSetting& setting, const BoardModel& model) {
  if (setting.offset == offsetof(DEVICE_SHARED_DATA, DoPortState))
    return std::min<std::size_t>(model.DoPortCount, setting.length);
  return setting.length;
}

nt::Status publish_new_board(const DEVICE_EXTENSION& extension, std::u16string_view driver_registry_path) {
  kf::RegistryKey key;
  const nt::Status status = open_device_key(extension.Identity.DeviceNumber, kf::KeyDisposition::OpenOrCreate, key);
  if (!nt::is_success(status)) return status;
  return write_values(key, new_board_values(extension, driver_registry_path));
}

nt::Status load_stored_settings(DEVICE_EXTENSION& extension) {
  kf::RegistryKey key;
  // OpenExisting: without a key nothing is read, the open status is returned and the block is
  // untouched.
  nt::Status status = open_device_key(extension.Identity.DeviceNumber, kf::KeyDisposition::OpenExisting, key);
  if (!nt::is_success(status)) return status;
  for (const StoredSetting& setting : kStoredSettings) {
    kf::RegistryValueInfo info;
    // Each value is queried straight into its bytes of the block; a failing value stops the loop,
    // so settings before it are already loaded and those after it keep their earlier contents.
    status = key.query_value(setting.name, block_bytes(*extension.Shared, setting, stored_length(setting, extension.Model)),
                             info);
    if (!nt::is_success(status)) return status;
  }
  return nt::kSuccess;
}

nt::Status update_identity_values(const DEVICE_EXTENSION& extension) {
  kf::RegistryKey key;
  // Only the seven identity values are rewritten; the stored settings in the key stay as they are.
  const nt::Status status = open_device_key(extension.Identity.DeviceNumber, kf::KeyDisposition::OpenOrCreate, key);
  if (!nt::is_success(status)) return status;
  return write_values(key, identity_values(extension));
}

}  // namespace zyn::sys
