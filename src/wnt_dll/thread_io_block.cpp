#include "wnt_dll/thread_io_block.h"

#include <new>
#include <optional>

#include "platform/user/heap.h"
#include "platform/user/thread_local_slot.h"

namespace zyn::dll {
namespace {

std::optional<user::SlotIndex> io_slot;

ThreadIoBlock* create_block() {
  void* memory = user::heap_allocate_zeroed(sizeof(ThreadIoBlock));
  if (memory == nullptr) return nullptr;
  auto* block = new (memory) ThreadIoBlock;
  if (user::Event::create(block->event) != win::kSuccess || block->event == nullptr) {
    block->~ThreadIoBlock();
    user::heap_free(memory);
    return nullptr;
  }
  block->overlapped.event = block->event.get();
  return block;
}

}  // namespace

bool allocate_io_slot() {
  io_slot = user::allocate_slot();
  return io_slot.has_value();
}

void free_io_slot() {
  if (io_slot) user::free_slot(*io_slot);
  io_slot.reset();
}

void clear_thread_io_block() {
  if (io_slot) user::set_slot_value(*io_slot, nullptr);
}

void release_thread_io_block() {
  if (!io_slot) return;
  auto* block = static_cast<ThreadIoBlock*>(user::slot_value(*io_slot));
  if (block == nullptr) return;
  user::set_slot_value(*io_slot, nullptr);
  block->~ThreadIoBlock();
  user::heap_free(block);
}

ThreadIoBlock* thread_io_block() {
  if (!io_slot) return nullptr;
  if (auto* block = static_cast<ThreadIoBlock*>(user::slot_value(*io_slot))) return block;
  ThreadIoBlock* block = create_block();
  if (block != nullptr) user::set_slot_value(*io_slot, block);
  return block;
}

}  // namespace zyn::dll
