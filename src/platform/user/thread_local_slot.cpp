/*
 * Keeps thread-local slots as a process-wide table of allocation flags and generation counters,
 * beside a per-thread array of generation and value pairs. allocate_slot and free_slot each add
 * one to the slot's generation under the table mutex, so the generation is odd while allocated and
 * even while free. A thread's value counts only while its stored generation equals the slot's
 * current odd one. Freeing or reallocating a slot therefore makes every thread's old value read as
 * null, without touching other threads' storage.
 */
#include "platform/user/thread_local_slot.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/user/library_entry.h"

namespace zyn::user {

namespace {

// A slot's generation changes at each allocation, so that values a thread set
// in an earlier life of the slot read as null.
struct SlotTable {
  std::mutex mutex;
  std::array<bool, kSlotCapacity> allocated{};
  std::array<std::atomic<std::uint64_t>, kSlotCapacity> generation{};
};

SlotTable& slot_table() {
  static SlotTable table;
  return table;
}

struct ThreadValue {
  std::uint64_t generation = 0;
  void* value = nullptr;
};

thread_local std::array<ThreadValue, kSlotCapacity> t_values{};

// The generation of an allocated slot (odd), or 0.
std::uint64_t live_generation(SlotIndex slot) {
  if (slot >= kSlotCapacity) return 0;
  const std::uint64_t generation = slot_table().generation[slot].load(std::memory_order_acquire);
  // Generations start at 0: the first allocation makes 1, freeing makes 2, the next allocation 3.
  return generation % 2 == 1 ? generation : 0;
}

}  // namespace

std::optional<SlotIndex> allocate_slot() {
  note_thread();
  SlotTable& table = slot_table();
  std::lock_guard lock(table.mutex);
  for (SlotIndex slot = 0; slot < kSlotCapacity; ++slot) {
    if (table.allocated[slot]) continue;
    table.allocated[slot] = true;
    table.generation[slot].fetch_add(1, std::memory_order_release);
    return slot;
  }
  return std::nullopt;
}

bool free_slot(SlotIndex slot) {
  note_thread();
  SlotTable& table = slot_table();
  std::lock_guard lock(table.mutex);
  if (slot >= kSlotCapacity || !table.allocated[slot]) return false;
  table.allocated[slot] = false;
  table.generation[slot].fetch_add(1, std::memory_order_release);
  return true;
}

void* slot_value(SlotIndex slot) {
  note_thread();
  const std::uint64_t generation = live_generation(slot);
  // A value set under generation 1 reads as null once the slot reaches 2 or 3.
  if (generation == 0 || t_values[slot].generation != generation) return nullptr;
  return t_values[slot].value;
}

bool set_slot_value(SlotIndex slot, void* value) {
  note_thread();
  const std::uint64_t generation = live_generation(slot);
  if (generation == 0) return false;
  // Storing the generation with the value lets a later free or reallocation invalidate it.
  t_values[slot] = {generation, value};
  return true;
}

}  // namespace zyn::user
