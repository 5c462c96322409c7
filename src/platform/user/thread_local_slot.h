#pragma once
// Thread-local slots: a process-wide index under which every thread keeps one
// pointer of its own. A new slot reads as null in every thread.
#include <cstdint>
#include <optional>

namespace zyn::user {

using SlotIndex = std::uint32_t;

// The number of slots a process can hold at once.
inline constexpr SlotIndex kSlotCapacity = 128;

// A free slot, or nothing when all kSlotCapacity slots are taken.
std::optional<SlotIndex> allocate_slot();
// Gives a slot back; false when it was not allocated.
bool free_slot(SlotIndex slot);

// The calling thread's value of a slot (null when never set or not allocated).
void* slot_value(SlotIndex slot);
// Sets the calling thread's value; false when the slot is not allocated.
bool set_slot_value(SlotIndex slot, void* value);

}  // namespace zyn::user
