#include "platform/user/registry.h"

#include <memory>
#include <mutex>

#include "platform/user/library_entry.h"

namespace zyn::user {

namespace {

// The system database of the state directory, opened once per process; null
// when it cannot be opened.
reg::Database* system_database() {
  static std::once_flag once;
  static std::unique_ptr<reg::Database> database;
  std::call_once(once, [] {
    try {
      database = std::make_unique<reg::Database>();
    } catch (const std::exception&) {
      database.reset();
    }
  });
  return database.get();
}

}  // namespace

win::ErrorCode RegistryKey::open(std::u16string_view machine_path, RegistryKey& key) {
  note_thread();
  key.close();
  reg::Database* database = system_database();
  if (database == nullptr) return win::kNoSystemResources;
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
