/*
 * Keeps a registry of keys and values in an SQLite file. Keys form a tree of rows, each pointing
 * at its parent's id, with node 0 standing for the machine root; values hang off a key id. The
 * public Database methods check handles, paths and name lengths, then call Impl. Impl runs each
 * operation under one mutex over a single connection and turns SQLite errors and allocation
 * failures into statuses. Kernel-side calls return nt::Status, while the machine-key calls return
 * the same results as win error codes.
 */
#include "platform/registry/database.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>

#include "platform/registry/names.h"
#include "platform/registry/sqlite.h"
#include "platform/state_dir.h"

namespace zyn::reg {

namespace {

using Components = std::vector<std::string>;

// The node of "\REGISTRY\MACHINE"; keys directly under it have it as parent.
constexpr std::int64_t kHiveRoot = 0;
constexpr std::u16string_view kKernelHivePrefix = u"\\REGISTRY\\MACHINE";

// Names are kept as given; "folded" is their lookup form, unique per parent.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS key_values(
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
)";

nt::Status status_from_sqlite(int code) {
  // Extended result codes keep the primary code in the low byte, so a read-only variant, for
  // example, still maps to kAccessDenied.
  switch (code & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_NOMEM:
      return nt::kInsufficientResources;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return nt::kAccessDenied;
    default:
      return nt::kUnsuccessful;
  }
}

std::optional<std::string> value_name_to_utf8(std::u16string_view name) {
  // The limit counts UTF-16 code units and is checked before conversion.
  if (name.size() > kMaxValueNameLength) return std::nullopt;
  return name_to_utf8(name);
}

// Truncates the length; set_value refuses data longer than 32 bits can hold.
std::uint32_t length32(std::size_t length) { return static_cast<std::uint32_t>(length); }

}  // namespace

class Database::Impl {
 public:
  explicit Impl(const std::filesystem::path& file) : connection_(file) {
    // Write-ahead logging is required, and the constructor throws if it cannot be enabled. FULL
    // sync makes each commit reach the disk before it returns.
    require_wal();
    connection_.execute("PRAGMA synchronous=FULL");
    // Every CREATE uses IF NOT EXISTS, so an existing file opens with its tables unchanged.
    SqliteTransaction transaction(connection_, SqliteTransaction::Kind::kWrite);
    connection_.execute(kSchema);
    transaction.commit();
  }

  // Runs work under the lock; storage failures become statuses.
  template <class Work>
  nt::Status guarded(Work&& work) {
    // Every call shares the one connection, so the lock covers the whole operation, including its
    // transaction. Other exception types propagate to the caller.
    std::lock_guard lock(mutex_);
    try {
      return work();
    } catch (const SqliteError& error) {
      return status_from_sqlite(error.code());
    } catch (const std::bad_alloc&) {
      return nt::kInsufficientResources;
    }
  }

  nt::Status data_version(std::int64_t& version) {
    return guarded([&] {
      // SQLite changes this number when another connection commits, so comparing two readings
      // shows whether the file changed from outside.
      SqliteQuery query(connection_, "PRAGMA data_version");
      if (!query.step()) return nt::kUnsuccessful;
      version = query.integer(0);
      return nt::kSuccess;
    });
  }

  nt::Status open(std::int64_t start, const Components& components, Disposition disposition,
                  std::int64_t& node) {
    return guarded([&] {
      // Most opens find every key; only a missing one needs the write lock.
      auto found = walk(start, components, SqliteTransaction::Kind::kRead);
      if (!found && disposition == Disposition::kOpenOrCreate) {
        // The write walk starts again from the beginning and checks each component inside the
        // write transaction, because keys may have appeared since the read.
        found = walk(start, components, SqliteTransaction::Kind::kWrite);
      }
      if (!found) return nt::kObjectNameNotFound;
      // node is written only on success; on failure, callers leave their Key unchanged.
      node = *found;
      return nt::kSuccess;
    });
  }

  nt::Status set(std::int64_t key, const std::string& name, ValueType type,
                 std::span<const std::byte> data) {
    return guarded([&] {
      // One statement is one transaction; a rewrite keeps the value's name and place.
      SqliteQuery query(connection_,
                        "INSERT INTO key_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
      // A second set with a name that folds to the same form updates type and data but keeps the
      // first spelling and the rowid, so the value_at order stays the same.
      query.bind(1, key).bind(2, name).bind(3, folded(name)).bind(4, std::int64_t{type}).bind(5, data);
      query.step();
      return nt::kSuccess;
    });
  }

  nt::Status query(std::int64_t key, const std::string& name, std::span<std::byte> buffer,
                   ValueInfo& info) {
    return guarded([&] {
      SqliteQuery query(connection_, "SELECT type, data FROM key_values WHERE key = ?1 AND folded = ?2");
      query.bind(1, key).bind(2, folded(name));
      if (!query.step()) return nt::kObjectNameNotFound;
      const auto data = query.blob(1);
      // info is filled before the size check, so on kBufferOverflow the caller still learns the
      // type and the needed length while the buffer stays untouched. For example, 10 stored bytes
      // and an 8-byte buffer give length 10 and kBufferOverflow.
      info = {static_cast<ValueType>(query.integer(0)), length32(data.size())};
      if (data.size() > buffer.size()) return nt::kBufferOverflow;
      std::copy(data.begin(), data.end(), buffer.begin());
      return nt::kSuccess;
    });
  }

  nt::Status remove(std::int64_t key, const std::string& name) {
    return guarded([&] {
      SqliteQuery query(connection_, "DELETE FROM key_values WHERE key = ?1 AND folded = ?2");
      query.bind(1, key).bind(2, folded(name));
      query.step();
      // changes() counts the rows this statement deleted; zero means there was no such value.
      return connection_.changes() == 0 ? nt::kObjectNameNotFound : nt::kSuccess;
    });
  }

  nt::Status subkey_at(std::int64_t key, std::uint32_t index, std::u16string& name) {
    return guarded([&] {
      // Indexes follow folded order, so index i is the i-th subkey by lookup name, and an index
      // past the end gives kNoMoreEntries. Adding or removing keys between calls shifts the
      // indexes.
      SqliteQuery query(connection_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
      query.bind(1, key).bind(2, std::int64_t{index});
      if (!query.step()) return nt::kNoMoreEntries;
      name = name_from_utf8(query.text(0));
      return nt::kSuccess;
    });
  }

  nt::Status value_at(std::int64_t key, std::uint32_t index, std::u16string& name, ValueInfo& info) {
    return guarded([&] {
      // Values are enumerated in rowid order. The length of the data cast to a blob counts bytes
      // without returning the data itself.
      SqliteQuery query(connection_,
                        "SELECT name, type, length(CAST(data AS BLOB)) FROM key_values WHERE key = ?1 "
                        "ORDER BY rowid LIMIT 1 OFFSET ?2");
      query.bind(1, key).bind(2, std::int64_t{index});
      if (!query.step()) return nt::kNoMoreEntries;
      name = name_from_utf8(query.text(0));
      info = {static_cast<ValueType>(query.integer(1)), static_cast<std::uint32_t>(query.integer(2))};
      return nt::kSuccess;
    });
  }

  nt::Status all_subkeys(std::int64_t key, std::vector<std::u16string>& names) {
    return guarded([&] {
      SqliteQuery query(connection_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded");
      query.bind(1, key);
      // Cleared first so the vector holds only this key's names.
      names.clear();
      while (query.step()) names.push_back(name_from_utf8(query.text(0)));
      return nt::kSuccess;
    });
  }

  nt::Status all_values(std::int64_t key, std::vector<Value>& values) {
    return guarded([&] {
      SqliteQuery query(connection_, "SELECT name, type, data FROM key_values WHERE key = ?1 ORDER BY rowid");
      query.bind(1, key);
      values.clear();
      while (query.step()) {
        const auto data = query.blob(2);
        values.push_back({name_from_utf8(query.text(0)), static_cast<ValueType>(query.integer(1)),
                          Bytes(data.begin(), data.end())});
      }
      return nt::kSuccess;
    });
  }

 private:
  void require_wal() {
    SqliteQuery query(connection_, "PRAGMA journal_mode=WAL");
    if (!query.step() || query.text(0) != "wal") {
      throw SqliteError(SQLITE_CANTOPEN, "system database: the file system does not allow write-ahead logging");
    }
  }

  // The node at the end of components; missing keys are created, all in one
  // transaction, when kind is kWrite.
  std::optional<std::int64_t> walk(std::int64_t start, const Components& components, SqliteTransaction::Kind kind) {
    SqliteTransaction transaction(connection_, kind);
    std::int64_t current = start;
    for (const auto& name : components) {
      auto child = find_child(current, name);
      // A read walk stops at the first missing name; a write walk adds that name and continues.
      // For {"A","B"} with only A present, a write walk finds A, creates B under it, and commits
      // both together.
      if (!child && kind == SqliteTransaction::Kind::kRead) return std::nullopt;
      current = child ? *child : add_child(current, name);
    }
    transaction.commit();
    return current;
  }

  std::optional<std::int64_t> find_child(std::int64_t parent, const std::string& name) {
    SqliteQuery query(connection_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    // The lookup uses the folded form, the same form the UNIQUE(parent, folded) constraint is
    // built on.
    query.bind(1, parent).bind(2, folded(name));
    if (!query.step()) return std::nullopt;
    return query.integer(0);
  }

  std::int64_t add_child(std::int64_t parent, const std::string& name) {
    // RETURNING gives the new row's id from the same statement.
    SqliteQuery query(connection_, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3) RETURNING id");
    query.bind(1, parent).bind(2, name).bind(3, folded(name));
    query.step();
    return query.integer(0);
  }

  std::mutex mutex_;
  SqliteConnection connection_;
};

Database::Database() : Database(platform::ensure_state_directory()) {}

Database::Database(const std::filesystem::path& directory)
    : impl_(std::make_unique<Impl>(directory / kFileName)) {}

Database::~Database() = default;

nt::Status Database::open_key(std::u16string_view kernel_path, Disposition disposition, Key& key) {
  // Only paths under the kernel machine prefix are served; any other path is reported as not
  // found, and a malformed remainder as an invalid parameter.
  if (!strip_path_prefix(kernel_path, kKernelHivePrefix)) return nt::kObjectNameNotFound;
  const auto components = rest_path_components(kernel_path);
  if (!components) return nt::kInvalidParameter;
  std::int64_t node = 0;
  const auto status = impl_->open(kHiveRoot, *components, disposition, node);
  if (status == nt::kSuccess) key = Key(node);
  return status;
}

nt::Status Database::open_subkey(const Key& parent, std::u16string_view relative_path,
                                 Disposition disposition, Key& key) {
  const auto components = key_path_components(relative_path);
  // The components are parsed before the handle is checked, but either failure gives
  // kInvalidParameter.
  if (!parent.is_open() || !components) return nt::kInvalidParameter;
  std::int64_t node = 0;
  const auto status = impl_->open(parent.node_, *components, disposition, node);
  if (status == nt::kSuccess) key = Key(node);
  return status;
}

// Closing only resets the handle; nothing in the database changes.
void Database::close_key(Key& key) { key = Key(); }

nt::Status Database::set_value(const Key& key, std::u16string_view name, ValueType type,
                               std::span<const std::byte> data) {
  const auto utf8 = value_name_to_utf8(name);
  // The 32-bit bound matches ValueInfo's length field, so the length reported later for this value
  // fits.
  if (!key.is_open() || !utf8 || data.size() > std::numeric_limits<std::uint32_t>::max()) {
    return nt::kInvalidParameter;
  }
  return impl_->set(key.node_, *utf8, type, data);
}

nt::Status Database::query_value(const Key& key, std::u16string_view name, std::span<std::byte> buffer,
                                 ValueInfo& info) {
  const auto utf8 = value_name_to_utf8(name);
  if (!key.is_open() || !utf8) return nt::kInvalidParameter;
  return impl_->query(key.node_, *utf8, buffer, info);
}

nt::Status Database::delete_value(const Key& key, std::u16string_view name) {
  const auto utf8 = value_name_to_utf8(name);
  if (!key.is_open() || !utf8) return nt::kInvalidParameter;
  return impl_->remove(key.node_, *utf8);
}

nt::Status Database::enumerate_subkey(const Key& key, std::uint32_t index, std::u16string& name) {
  if (!key.is_open()) return nt::kInvalidParameter;
  return impl_->subkey_at(key.node_, index, name);
}

std::optional<std::int64_t> Database::data_version() {
  std::int64_t version = 0;
  // Any non-success status, including a storage error, becomes nullopt.
  if (impl_->data_version(version) != nt::kSuccess) return std::nullopt;
  return version;
}

win::ErrorCode Database::open_machine_key(std::u16string_view hive_path, Key& key) {
  // hive_path is relative to the machine root, without the kernel prefix, and the key is opened
  // only if it already exists.
  const auto components = key_path_components(hive_path);
  if (!components) return win::kInvalidParameter;
  std::int64_t node = 0;
  const auto status = impl_->open(kHiveRoot, *components, Disposition::kOpenExisting, node);
  if (status == nt::kSuccess) key = Key(node);
  return win::error_from_status(status);
}

win::ErrorCode Database::query_machine_value(const Key& key, std::u16string_view name,
                                             std::span<std::byte> buffer, ValueInfo& info) {
  // Runs the same checks and lookup as query_value, then translates the status.
  return win::error_from_status(query_value(key, name, buffer, info));
}

win::ErrorCode Database::enumerate_machine_subkey(const Key& key, std::uint32_t index, std::u16string& name) {
  return win::error_from_status(enumerate_subkey(key, index, name));
}

win::ErrorCode Database::enumerate_machine_value(const Key& key, std::uint32_t index, std::u16string& name,
                                                 ValueInfo& info) {
  // Checks the handle itself because it calls Impl directly.
  if (!key.is_open()) return win::kInvalidParameter;
  return win::error_from_status(impl_->value_at(key.node_, index, name, info));
}

nt::Status Database::subkeys(const Key& key, std::vector<std::u16string>& names) {
  if (!key.is_open()) return nt::kInvalidParameter;
  return impl_->all_subkeys(key.node_, names);
}

nt::Status Database::values(const Key& key, std::vector<Value>& values) {
  if (!key.is_open()) return nt::kInvalidParameter;
  return impl_->all_values(key.node_, values);
}

}  // namespace zyn::reg
