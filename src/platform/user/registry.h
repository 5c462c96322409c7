#pragma once
// Registry reads on the system database, through the local-machine hive
// ("SYSTEM\CurrentControlSet\..."), with query access only. The database is the
// one in the platform's state directory, opened once per process on first use.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry/database.h"
#include "platform/win_error.h"

namespace zyn::user {

using reg::ValueInfo;

// What the system database held when a reader looked: equal versions mean
// that nothing was committed in between by the kernel host or another process.
struct RegistryVersion {
  std::uint64_t database = 0;  // the database opened (another after the state directory changed)
  std::int64_t data = 0;
  bool operator==(const RegistryVersion&) const = default;
};

// The system database's version now; null without one.
std::optional<RegistryVersion> registry_version();

// An open key of the local-machine hive. Closing is implicit at destruction.
class RegistryKey {
 public:
  // Opens an existing key: 2 when it does not exist (or there is no system
  // database), 87 for a malformed path.
  static win::ErrorCode open(std::u16string_view machine_path, RegistryKey& key);

  bool is_open() const { return key_.is_open(); }
  void close();

  // Copies a value's data into buffer and reports its type and full length in
  // info. 2 when the value does not exist; 234 when buffer is shorter than the
  // data (type and needed length reported, nothing copied). An empty buffer
  // only reports the length (234 unless the value is empty).
  win::ErrorCode query_value(std::u16string_view name, std::span<std::byte> buffer, ValueInfo& info) const;
  // The subkey at index; 259 from the last one on.
  win::ErrorCode enumerate_subkey(std::uint32_t index, std::u16string& name) const;

 private:
  reg::Key key_;
};

}  // namespace zyn::user
