#pragma once
// The system database: a tree of keys holding typed values, shared by every
// process of the platform through one SQLite file in the state directory.
//
// Both sides reach the same nodes: the kernel side by kernel paths
// ("\REGISTRY\MACHINE\SYSTEM\..."), the user side by local-machine paths
// ("SYSTEM\..."). Key and value names are UTF-16 and case-insensitive, and keep
// the case they were created with; case folding covers ASCII letters only
// ("a".."z" match "A".."Z"; every other character matches only itself).
//
// Subkeys are enumerated in the order of their folded names; values in the
// order they were first written. Every write is one transaction, durable when
// the call returns. A Database may be used by several threads at once, and
// several processes may open the same directory at once.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nt_status.h"
#include "platform/win_error.h"
#include "platform/registry/value_data.h"

namespace zyn::reg {

// An open key: the node it names. It holds no resource, so copies are free;
// close_key() only marks it closed. A default-constructed Key is closed.
class Key {
 public:
  Key() = default;
  bool is_open() const { return node_ >= 0; }
  friend bool operator==(const Key&, const Key&) = default;

 private:
  friend class Database;
  explicit Key(std::int64_t node) : node_(node) {}
  std::int64_t node_ = -1;
};

enum class Disposition { kOpenExisting, kOpenOrCreate };

// What a query reports: the stored type and the value's full length in bytes.
struct ValueInfo {
  ValueType type = 0;
  std::uint32_t length = 0;
};

struct Value {
  std::u16string name;
  ValueType type = 0;
  Bytes data;
};

class Database {
 public:
  static constexpr const char* kFileName = "registry.db";

  // The database in the platform's state directory (created when absent).
  Database();
  // The database file kFileName in an existing directory (created when absent).
  // Both constructors throw std::runtime_error when the database cannot be opened.
  explicit Database(const std::filesystem::path& directory);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // ---- Kernel side: completion statuses ----
  // Names with an empty component, a zero character, an unpaired surrogate, or
  // a key name over 255 characters give kInvalidParameter; a closed key too.
  // Storage failures give kInsufficientResources (disk or memory full),
  // kAccessDenied (a read-only file) or kUnsuccessful.

  // Opens (or creates, with every missing parent, in one transaction) the key
  // at a kernel path. "\REGISTRY\MACHINE" is the hive root; any other path is
  // refused with kObjectNameNotFound, as is a missing key when not creating.
  nt::Status open_key(std::u16string_view kernel_path, Disposition disposition, Key& key);
  // The same for a path of one or more components relative to an open key.
  nt::Status open_subkey(const Key& parent, std::u16string_view relative_path,
                         Disposition disposition, Key& key);
  void close_key(Key& key);

  // Writes a value of any type; an existing value keeps the case of its name.
  nt::Status set_value(const Key& key, std::u16string_view name, ValueType type,
                       std::span<const std::byte> data);
  // Copies a value's data into buffer and reports its type and full length.
  // A buffer shorter than the data gives kBufferOverflow with the type and the
  // needed length reported and NOTHING copied. Missing value: kObjectNameNotFound.
  nt::Status query_value(const Key& key, std::u16string_view name, std::span<std::byte> buffer,
                         ValueInfo& info);
  // Missing value: kObjectNameNotFound.
  nt::Status delete_value(const Key& key, std::u16string_view name);
  // The name of the subkey at index; kNoMoreEntries from the last one on.
  nt::Status enumerate_subkey(const Key& key, std::uint32_t index, std::u16string& name);

  // ---- User side: error codes, local-machine hive, query only ----
  // Opens an existing key at a local-machine path ("SYSTEM\..."; "" is the hive
  // root). Missing: kFileNotFound; malformed path: kInvalidParameter.
  win::ErrorCode open_machine_key(std::u16string_view hive_path, Key& key);
  // As query_value; missing: kFileNotFound; buffer too short: kMoreData with the
  // type and needed length reported and nothing copied.
  win::ErrorCode query_machine_value(const Key& key, std::u16string_view name,
                                     std::span<std::byte> buffer, ValueInfo& info);
  // kNoMoreItems from the last one on.
  win::ErrorCode enumerate_machine_subkey(const Key& key, std::uint32_t index, std::u16string& name);
  win::ErrorCode enumerate_machine_value(const Key& key, std::uint32_t index, std::u16string& name,
                                         ValueInfo& info);

  // A number that changes whenever another connection (another Database, in
  // this process or another) commits a change: what this one read before is
  // still true while the number stays. Null when the database cannot be read.
  std::optional<std::int64_t> data_version();

  // ---- Whole listings, for inspection: one consistent read each ----
  nt::Status subkeys(const Key& key, std::vector<std::u16string>& names);
  nt::Status values(const Key& key, std::vector<Value>& values);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zyn::reg
