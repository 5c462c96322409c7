#pragma once
// IOCTL_FLASH_WRITE_BLOCK: one firmware block written through the flash
// mailbox by a system thread of its own, while the request stays pending.
//
// The pending request sits in PendingFlashRequest. Whoever takes it out of
// that slot (an atomic exchange) completes it: the block's worker when the
// board has answered, the queue's stop callback or the control holder's close
// when they withdraw it, or the dispatch path when no worker could be started.
// The block is copied out of the request before it is pended, so the worker
// never touches a request it has not taken.
#include "wnt_sys/request_context.h"

namespace zyn::sys {

nt::Status flash_write_block(RequestContext& context);

// Completes a block request taken out of the slot by a withdrawal: success
// with `information` bytes, the result word saying the block was not written.
void complete_withdrawn_block(kf::Request& request, std::uint64_t information);

}  // namespace zyn::sys
