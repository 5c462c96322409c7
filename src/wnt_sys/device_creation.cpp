/*
 * Creates a board's device state and decides when the shared block is freed. Initialisation
 * allocates the block on pages of its own and fills it with the model table and register offsets.
 * It keeps a private model copy, records bus and slot in both places, creates the default queue
 * and the interrupt object, and builds the block's descriptor last. The later of the device's
 * cleanup and the last mapping's close frees the block, decided under the device lock.
 */
#include "wnt_sys/device_creation.h"

#include <cstring>
#include <new>

#include "common/model_table.h"
#include "common/request_buffers.h"
#include "wnt_sys/dispatch.h"
#include "wnt_sys/flash_block_write.h"
#include "wnt_sys/interrupt_object.h"
#include "wnt_sys/object_lock.h"
#include "wnt_sys/pool_tag.h"

namespace zyn::sys {
namespace {

BoardModel model_from_table() {
  constexpr auto model = model_table_detail::describe_model();
  BoardModel copy;
  copy.WindowCount = model.WindowCount;
  copy.DoPortCount = model.DoPortCount;
  copy.DiPortCount = model.DiPortCount;
  copy.DiintChannelCount = model.DiintChannelCount;
  copy.DiPmPortCount = model.DiPmPortCount;
  copy.DiCosPortCount = model.DiCosPortCount;
  copy.DiFltPortCount = model.DiFltPortCount;
  copy.CntrChannelCount = model.CntrChannelCount;
  copy.IntStatusRegCount = model.IntStatusRegCount;
  copy.IntEventIds = model.IntEventIds;
  // The register offsets come from the driver's constants, not from the model description.
  copy.DoRegOffset = kDoRegOffset;
  copy.DiRegOffset = kDiRegOffset;
  copy.IntCtrlRegOffset = kIntCtrlRegOffset;
  return copy;
}

// The model description never exceeds the block's arrays; a private copy
// made from it can bound every access.
constexpr bool model_fits_block() {
  constexpr auto model = model_table_detail::describe_model();
  return model.WindowCount <= kWindowSlotCount && model.DoPortCount <= kArrayCapacity &&
         model.DiPortCount <= kArrayCapacity && model.DiintChannelCount <= kArrayCapacity &&
         model.DiPmPortCount <= kArrayCapacity && model.DiCosPortCount <= kArrayCapacity &&
         model.DiFltPortCount <= kArrayCapacity && model.CntrChannelCount <= kArrayCapacity &&
         model.IntStatusRegCount <= kIntStatusRegCapacity;
}
// A model with a count beyond the block's arrays fails the build.
static_assert(model_fits_block());

nt::Status allocate_shared_block(DEVICE_EXTENSION& extension) {
  void* memory = kf::allocate_pool(kf::PoolType::Shared, sizeof(DEVICE_SHARED_DATA), kDriverPoolTag);
  if (memory == nullptr) return nt::kInsufficientResources;
  // Zeroed byte for byte before construction, so padding the constructor may leave alone is zero
  // too when the block is mapped into a process.
  std::memset(memory, 0, sizeof(DEVICE_SHARED_DATA));
  extension.Shared = ::new (memory) DEVICE_SHARED_DATA{};
  return nt::kSuccess;
}

void fill_shared_block(DEVICE_EXTENSION& extension) {
  DEVICE_SHARED_DATA& block = *extension.Shared;
  std::memcpy(reinterpret_cast<std::byte*>(&block) + kModelTableOffset, kModelTable.data(), sizeof(kModelTable));
  block.ProductID = kProductId;
  block.DoRegOffset = kDoRegOffset;
  block.DiRegOffset = kDiRegOffset;
  block.IntCtrlRegOffset = kIntCtrlRegOffset;
  block.DeviceNumber = kDeviceNumberUnassigned;
  block.BlockSize = kSharedBlockSize;
  // Taken from the compile-time description rather than from the block just filled, so a later
  // write to the block changes no bound.
  extension.Model = model_from_table();
  extension.Identity.DeviceNumber = kDeviceNumberUnassigned;
}

nt::Status query_location(DEVICE_EXTENSION& extension) {
  std::uint32_t bus = 0;
  nt::Status status = extension.Device->query_property(kf::DeviceProperty::BusNumber, bus);
  if (!nt::is_success(status)) return status;
  extension.Identity.BusNumber = bus;
  extension.Shared->BusNumber = bus;
  std::uint32_t address = 0;
  status = extension.Device->query_property(kf::DeviceProperty::Address, address);
  if (!nt::is_success(status)) return status;
  // The slot is the upper 16 bits of the address property. For example, 0x00050002 gives slot 5,
  // and the lower half is dropped.
  extension.Identity.SlotNumber = address >> 16;
  extension.Shared->SlotNumber = extension.Identity.SlotNumber;
  return nt::kSuccess;
}

nt::Status create_queue(DEVICE_EXTENSION& extension) {
  kf::Queue* queue = nullptr;
  // The queue pointer is not kept. The queue routes device-control requests to
  // dispatch_device_control and its stops to queue_stop.
  return kf::create_default_queue(*extension.Device, {&dispatch_device_control, &queue_stop}, queue);
}

nt::Status describe_shared_block(DEVICE_EXTENSION& extension) {
  kf::MemoryDescriptor* descriptor = kf::MemoryDescriptor::allocate(extension.Shared, sizeof(DEVICE_SHARED_DATA));
  if (descriptor == nullptr) return nt::kInsufficientResources;
  descriptor->build_for_non_paged_pool();
  extension.SharedMdl = descriptor;
  return nt::kSuccess;
}

}  // namespace

// Runs the steps in order and returns the first failure at once, leaving what earlier steps stored
// in the extension. query_location and describe_shared_block need the block already allocated.
nt::Status initialise_device(DEVICE_EXTENSION& extension) {
  extension.HardwareReady = 0;
  nt::Status status = allocate_shared_block(extension);
  if (!nt::is_success(status)) return status;
  fill_shared_block(extension);
  status = query_location(extension);
  if (!nt::is_success(status)) return status;
  status = create_queue(extension);
  if (!nt::is_success(status)) return status;
  status = create_interrupt_object(extension);
  if (!nt::is_success(status)) return status;
  return describe_shared_block(extension);
}

SharedBlockStorage take_unused_shared_block(DEVICE_EXTENSION& extension) {
  // Empty unless the cleanup has run and no mapping is left. The pointers are cleared, so only one
  // caller gets the storage.
  if (!extension.CleanedUp || extension.SharedMappings != 0) return {};
  SharedBlockStorage storage{extension.SharedMdl, extension.Shared};
  extension.SharedMdl = nullptr;
  extension.Shared = nullptr;
  return storage;
}

void free_shared_block(const SharedBlockStorage& storage) {
  if (storage.descriptor != nullptr) kf::MemoryDescriptor::free(storage.descriptor);
  if (storage.block != nullptr) kf::free_pool(storage.block);
}

void device_cleanup(kf::Device& device) {
  DEVICE_EXTENSION& extension = device_extension(device);
  SharedBlockStorage unused;
  {
    // Setting CleanedUp and checking the mappings under one lock means only one of cleanup and the
    // last close finds both conditions met. The freeing happens after the lock is released.
    ObjectLock lock(device);
    extension.CleanedUp = true;
    unused = take_unused_shared_block(extension);
  }
  free_shared_block(unused);
}

void queue_stop(kf::Queue& queue, kf::Request& request, std::uint32_t) {
  DEVICE_EXTENSION& extension = device_extension(queue.device());
  kf::Request* pending = &request;
  // The exchange succeeds only when this request is the one pending, and it clears the slot, so
  // the holder's close or the block worker no longer completes it.
  if (extension.PendingFlashRequest.compare_exchange_strong(pending, nullptr))
    complete_withdrawn_block(request, sizeof(FlashWriteBlockOutput));
}

}  // namespace zyn::sys
