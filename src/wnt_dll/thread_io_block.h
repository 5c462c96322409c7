#pragma once
// The per-thread I/O block: the overlapped record and wait event a thread uses
// for every request it sends. It lives in one thread-local slot that the
// library's entry allocates at process attach; a thread gets its block with
// its first request and gives it back when it detaches from the library.
#include <memory>

#include "common/result_code.h"
#include "platform/user/device_file.h"
#include "platform/user/event.h"

namespace zyn::dll {

struct ThreadIoBlock {
  user::Overlapped overlapped;
  std::unique_ptr<user::Event> event;
};

// Process attach: false when no slot can be had (the library then refuses to load).
bool allocate_io_slot();
// Process detach.
void free_io_slot();
// Clears the calling thread's slot value (a thread that starts owns no block).
void clear_thread_io_block();
// Closes the calling thread's event and frees its block, if it has one.
void release_thread_io_block();
// The calling thread's block, made on first use. When the record or its event
// cannot be created (the slot then stays empty), why: no memory, or the
// event's answer (a kernel host that has gone is a device that is not found).
ResultCode thread_io_block(ThreadIoBlock*& block);

}  // namespace zyn::dll
