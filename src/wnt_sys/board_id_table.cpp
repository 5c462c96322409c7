/*
 * Implements the table of running boards as a fixed array whose first count_ entries are in use,
 * guarded by a spin lock that create makes once under a mutex. add rejects a full table and a
 * duplicate key, and remove closes the gap by shifting later entries down. add, remove and count
 * each give up when there is no lock.
 */
#include "wnt_sys/board_id_table.h"

#include <algorithm>

namespace zyn::sys {

nt::Status BoardIdTable::create() {
  std::lock_guard creation(creation_mutex_);
  if (lock_) return nt::kSuccess;
  return kf::SpinLock::create(lock_);
}

nt::Status BoardIdTable::add(std::uint32_t product_id, std::uint32_t board_id, std::int32_t device_number) {
  if (!lock_) return nt::kUnsuccessful;
  // Only the low 16 bits of the board id enter the key: product 2 with board 0x10005 gives
  // 0x20005, the same key as board 5.
  const std::uint32_t key = key_of(product_id, board_id);
  kf::LockGuard guard(*lock_);
  if (count_ == kCapacity) return nt::kBufferOverflow;
  const auto in_use = std::span(entries_).first(count_);
  if (std::ranges::any_of(in_use, [key](const Entry& entry) { return entry.key == key; }))
    return nt::kObjectNameCollision;
  entries_[count_++] = {device_number, key};
  return nt::kSuccess;
}

void BoardIdTable::remove(std::uint32_t product_id, std::uint32_t board_id) {
  if (!lock_) return;
  const std::uint32_t key = key_of(product_id, board_id);
  kf::LockGuard guard(*lock_);
  const auto in_use = std::span(entries_).first(count_);
  const auto found = std::ranges::find(in_use, key, &Entry::key);
  if (found == in_use.end()) return;
  std::move(found + 1, in_use.end(), found);
  --count_;
}

std::size_t BoardIdTable::count() {
  if (!lock_) return 0;
  kf::LockGuard guard(*lock_);
  return count_;
}

BoardIdTable& board_id_table() {
  static BoardIdTable table;
  return table;
}

}  // namespace zyn::sys
