#pragma once
// Writing and reading an event's snapshot in the shared block as one piece.
// The driver's deferred routine may overwrite a snapshot at any moment (a later
// occurrence of the same event), while a process copies it. The writer raises
// the event's SnapSequence word to odd, writes the bytes, then raises it to the
// next even value; a reader that finds the same even value before and after
// its copy holds the bytes of one occurrence.
//
// The block is shared across processes, so the words and bytes are reached
// through std::atomic_ref only. The order comes from the accesses themselves,
// not from fences: each byte is stored with release (so the odd word is seen
// before it) and loaded with acquire (so the word read after the copy is read
// after every byte).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/shared_block.h"

namespace zyn {

// Writes `ports` into the snapshot of event index `index` (which has one),
// bracketed by the sequence values `sequence` + 1 (odd) and `sequence` + 2.
// `sequence` is the writer's own last value: the block's word may have been
// changed by any process and is never read back by the writer.
inline void write_snapshot(DEVICE_SHARED_DATA& block, std::size_t index, std::uint32_t sequence,
                           std::span<const std::uint8_t> ports) {
  std::atomic_ref<std::uint32_t> word(block.SnapSequence[index]);
  word.store(sequence + 1, std::memory_order_relaxed);
  SnapBytes& bytes = block.SnapData[index];
  for (std::size_t i = 0; i < ports.size() && i < bytes.size(); ++i)
    std::atomic_ref<std::uint8_t>(bytes[i]).store(ports[i], std::memory_order_release);
  word.store(sequence + 2, std::memory_order_release);
}

// One attempt at copying the first out.size() (at most 16) snapshot bytes of
// event index `index`: true when no write of the driver overlapped the copy.
inline bool try_read_snapshot(DEVICE_SHARED_DATA& block, std::size_t index, std::span<std::uint8_t> out) {
  std::atomic_ref<std::uint32_t> word(block.SnapSequence[index]);
  const std::uint32_t before = word.load(std::memory_order_acquire);
  if ((before & 1u) != 0) return false;
  SnapBytes& bytes = block.SnapData[index];
  for (std::size_t i = 0; i < out.size() && i < bytes.size(); ++i)
    out[i] = std::atomic_ref<std::uint8_t>(bytes[i]).load(std::memory_order_acquire);
  return word.load(std::memory_order_relaxed) == before;
}

}  // namespace zyn
