/*
 * Reads keys and values of the local-machine hive from the system database of the state directory.
 * Each call goes through system_database. Under one mutex, that function reopens the database
 * whenever the state directory differs from the last one opened, so query_value and
 * enumerate_subkey use whichever database is current at the call. registry_version pairs the
 * number of successful opens with the database's data version.
 */
#include "platform/user/registry.h"

#include <memory>
#include <mutex>

#include "platform/state_dir.h"
#include "platform/user/library_entry.h"

namespace zyn::user {

namespace {

// The system database of the state directory, opened on first use and again
// when the state directory changed; null when it cannot be opened. `opened`
// counts the databases opened.
reg::Database* system_database(std::uint64_t* opened = nullptr) {
  static std::mutex mutex;
  static std::filesystem::path directory;
  static std::unique_ptr<reg::Database> database;
  static std::uint64_t opened_count = 0;
  const std::filesystem::path current = platform::state_directory();
  std::lock_guard lock(mutex);
  if (!database || directory != current) {
    // The old database is dropped first, so a failed open leaves null and the next call tries
    // again.
    database.reset();
    directory = current;
    try {
      database = std::make_unique<reg::Database>(current);
      // Counted only on success, so RegistryVersion::database changes with every reopen.
      ++opened_count;
    } catch (const std::exception&) {
      database.reset();
    }
  }
  if (opened != nullptr) *opened = opened_count;
  return database.get();
}

}  // namespace

std::optional<RegistryVersion> registry_version() {
  note_thread();
  std::uint64_t opened = 0;
  reg::Database* database = system_database(&opened);
  if (database == nullptr) return std::nullopt;
  const std::optional<std::int64_t> data = database->data_version();
  if (!data) return std::nullopt;
  return RegistryVersion{opened, *data};
}

win::ErrorCode RegistryKey::open(std::u16string_view machine_path, RegistryKey& key) {
  note_thread();
  // Closed first, so when there is no database the key is left not open.
  key.close();
  reg::Database* database = system_database();
  // Without a system database no key exists.
  if (database == nullptr) return win::kFileNotFound;
  return database->open_machine_key(machine_path, key.key_);
}

void RegistryKey::close() { key_ = reg::Key(); }

win::ErrorCode RegistryKey::query_value(std::u16string_view name, std::span<std::byte> buffer, ValueInfo& info) const {
  note_thread();
  reg::Database* database = system_database();
  // Here a missing database answers kNoSystemResources, where open answers kFileNotFound.
  if (database == nullptr) return win::kNoSystemResources;
  return database->query_machine_value(key_, name, buffer, info);
}

win::ErrorCode RegistryKey::enumerate_subkey(std::uint32_t index, std::u16string& name) const {
  note_thread();
  reg::Database* database = system_database();
  if (database == nullptr) return win::kNoSystemResources;
  return database->enumerate_machine_subkey(key_, index, name);
}

}  // namespace zyn::user
