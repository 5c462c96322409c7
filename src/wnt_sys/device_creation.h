#pragma once
// The device object's own callbacks and its initialisation.
#include <cstdint>

#include "platform/kernel/framework.h"
#include "platform/nt_status.h"
#include "wnt_sys/device_extension.h"

namespace zyn::sys {

// Fills the fresh extension: shared block with the model table and offsets,
// private copies, bus location, default queue, interrupt object, SharedMdl.
nt::Status initialise_device(DEVICE_EXTENSION& extension);

// Frees SharedMdl and the shared block, or leaves that to the close of the
// last handle that still maps the block.
void device_cleanup(kf::Device& device);

// Completes a pending firmware-block request that the queue stops with
// (status 0, information 4); leaves every other request alone.
void queue_stop(kf::Queue& queue, kf::Request& request, std::uint32_t action_flags);

// SharedMdl and the shared block, taken out of the extension once the
// cleanup has run and no user mapping of the block is left.
struct SharedBlockStorage {
  kf::MemoryDescriptor* descriptor = nullptr;
  DEVICE_SHARED_DATA* block = nullptr;
};
// The caller holds the device lock; empty while the storage is still needed.
SharedBlockStorage take_unused_shared_block(DEVICE_EXTENSION& extension);
// Frees what take_unused_shared_block handed out (outside the device lock).
void free_shared_block(const SharedBlockStorage& storage);

}  // namespace zyn::sys
