/*
 * Keeps each thread's ThreadIoBlock in the slot named by io_slot, which exists only between
 * allocate_io_slot and free_io_slot. thread_io_block creates and stores a block only when the
 * calling thread's slot is empty. release_thread_io_block destroys that block and empties the
 * slot.
 */
#include "wnt_dll/thread_io_block.h"

#include <new>
#include <optional>

#include "platform/user/heap.h"
#include "platform/user/thread_local_slot.h"
#include "wnt_dll/platform_error.h"

namespace zyn::dll {
namespace {

std::optional<user::SlotIndex> io_slot;

ResultCode create_block(ThreadIoBlock*& made) {
  void* memory = user::heap_allocate_zeroed(sizeof(ThreadIoBlock));
  if (memory == nullptr) return ResultNoMemory;
  // Placement new on zeroed heap memory; each path that frees the block runs the destructor first.
  auto* block = new (memory) ThreadIoBlock;
  const win::ErrorCode error = user::Event::create(block->event);
  if (error != win::kSuccess || block->event == nullptr) {
    block->~ThreadIoBlock();
    user::heap_free(memory);
    return error != win::kSuccess ? map_platform_error(error) : ResultNoMemory;
  }
  // The overlapped record points at the block's own event, so waits through this record use that
  // event.
  block->overlapped.event = block->event.get();
  made = block;
  return ResultOk;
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

ResultCode thread_io_block(ThreadIoBlock*& block) {
  block = nullptr;
  // Without a slot the result is ResultNoMemory, with block left null.
  if (!io_slot) return ResultNoMemory;
  block = static_cast<ThreadIoBlock*>(user::slot_value(*io_slot));
  if (block != nullptr) return ResultOk;
  const ResultCode result = create_block(block);
  if (result == ResultOk) user::set_slot_value(*io_slot, block);
  return result;
}

}  // namespace zyn::dll
