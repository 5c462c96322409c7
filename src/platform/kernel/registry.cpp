/*
 * Wraps keys of the current kernel's registry database in a move-only handle, and forwards each
 * operation to that database after checking for passive level. Opening first closes whatever the
 * target handle held, so reusing a RegistryKey does not leave its old key open. Value enumeration
 * fetches the whole value list and picks an entry by index, while subkey enumeration is left to
 * the database.
 */
#include "platform/kernel/registry.h"

#include <utility>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

reg::Database& database() { return Kernel::current().registry(); }

reg::Disposition to_database(KeyDisposition disposition) {
  return disposition == KeyDisposition::OpenOrCreate ? reg::Disposition::kOpenOrCreate
                                                     : reg::Disposition::kOpenExisting;
}

}  // namespace

// The source is left holding a default reg::Key, so it no longer refers to the moved key.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, reg::Key())) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  // The self check keeps close from releasing the key that is about to be taken.
  if (this != &other) {
    // The key held before the move is released before it is overwritten.
    close();
    key_ = std::exchange(other.key_, reg::Key());
  }
  return *this;
}

nt::Status RegistryKey::open(std::u16string_view kernel_path, KeyDisposition disposition, RegistryKey& key) {
  require_passive("registry key open");
  // The old key is closed even when the open that follows fails.
  key.close();
  return database().open_key(kernel_path, to_database(disposition), key.key_);
}

nt::Status RegistryKey::open_subkey(std::u16string_view relative_path, KeyDisposition disposition,
                                    RegistryKey& key) const {
  require_passive("registry key open");
  key.close();
  return database().open_subkey(key_, relative_path, to_database(disposition), key.key_);
}

nt::Status RegistryKey::query_value(std::u16string_view name, std::span<std::byte> buffer,
                                    RegistryValueInfo& info) const {
  require_passive("registry value query");
  return database().query_value(key_, name, buffer, info);
}

nt::Status RegistryKey::set_value(std::u16string_view name, reg::ValueType type,
                                  std::span<const std::byte> data) const {
  require_passive("registry value write");
  return database().set_value(key_, name, type, data);
}

nt::Status RegistryKey::delete_value(std::u16string_view name) const {
  require_passive("registry value deletion");
  return database().delete_value(key_, name);
}

nt::Status RegistryKey::enumerate_subkey(std::uint32_t index, std::u16string& name) const {
  require_passive("registry subkey enumeration");
  return database().enumerate_subkey(key_, index, name);
}

nt::Status RegistryKey::enumerate_value(std::uint32_t index, std::u16string& name) const {
  require_passive("registry value enumeration");
  std::vector<reg::Value> values;
  // Each call reads the full value list, so enumerating n values reads it n times.
  const nt::Status status = database().values(key_, values);
  if (!nt::is_success(status)) return status;
  // For example, with three values the indexes 0 to 2 give names and index 3 gives kNoMoreEntries.
  if (index >= values.size()) return nt::kNoMoreEntries;
  name = values[index].name;
  return nt::kSuccess;
}

void RegistryKey::close() {
  // close may be called any number of times, and only an open key reaches the database.
  if (!key_.is_open()) return;
  database().close_key(key_);
}

}  // namespace zyn::kf
