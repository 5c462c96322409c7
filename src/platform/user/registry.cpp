#include "platform/user/registry.h"

#include <memory>
#include <mutex>

#include "platform/state_dir.h"
#include "platform/user/library_entry.h"

namespace zyn::user {

namespace {

// The system database of the state directory, opened on first use and again
// when the state directory changed; null when it cannot be opened.
reg::Database* system_database() {
  static std::mutex mutex;
  static std::filesystem::path directory;
  static std::unique_ptr<reg::Database> database;
  const std::filesystem::path current = platform::state_directory();
  std::lock_guard lock(mutex);
  if (database && directory == current) return database.get();
  database.reset();
  directory = current;
  try {
    database = std::make_unique<reg::Database>(current);
  } catch (const std::exception&) {
    database.reset();
  }
  return database.get();
}

}  // namespace

win::ErrorCode RegistryKey::open(std::u16string_view machine_path, RegistryKey& key) {
  note_thread();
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
