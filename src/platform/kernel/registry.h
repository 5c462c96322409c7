#pragma once
// The driver's view of the system database: keys by kernel path
// ("\REGISTRY\MACHINE\SYSTEM\..."), values, subkey enumeration. Every call
// needs passive level. Statuses are those of the database: a missing key or
// value kObjectNameNotFound, a short buffer kBufferOverflow with the needed
// length reported, the end of an enumeration kNoMoreEntries.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/nt_status.h"
#include "platform/registry/database.h"
#include "platform/registry/value_data.h"

namespace zyn::kf {

enum class KeyDisposition {
  OpenExisting,
  OpenOrCreate,
};

using RegistryValueInfo = reg::ValueInfo;

// An open key; closed by close() or at destruction.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { close(); }
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens (or creates, with its missing parents) the key at a kernel path.
  static nt::Status open(std::u16string_view kernel_path, KeyDisposition disposition, RegistryKey& key);
  // Opens (or creates) a key below this one.
  nt::Status open_subkey(std::u16string_view relative_path, KeyDisposition disposition,
                         RegistryKey& key) const;

  // Copies a value's data into buffer and reports its type and full length; a
  // short buffer gives kBufferOverflow and copies nothing.
  nt::Status query_value(std::u16string_view name, std::span<std::byte> buffer,
                         RegistryValueInfo& info) const;
  nt::Status set_value(std::u16string_view name, reg::ValueType type,
                       std::span<const std::byte> data) const;
  // Missing value: kObjectNameNotFound.
  nt::Status delete_value(std::u16string_view name) const;
  // The name of the subkey at index (basic information); kNoMoreEntries from the
  // last one on.
  nt::Status enumerate_subkey(std::uint32_t index, std::u16string& name) const;
  // The name of the value at index; kNoMoreEntries from the last one on.
  nt::Status enumerate_value(std::uint32_t index, std::u16string& name) const;

  bool is_open() const { return key_.is_open(); }
  void close();

 private:
  reg::Key key_;
};

}  // namespace zyn::kf
