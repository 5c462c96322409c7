/*
 * Implements a small framework driver with a PnP path, file objects, one device-control queue and
 * an interrupt, all sharing one SampleDevice context reached through extension(). add_device
 * registers the callbacks, then creates the device, its interface, the queue, the interrupt and a
 * shared pool block whose first four bytes hold its size. prepare_hardware maps the register
 * window that service_routine and kWriteRegister use, and release_hardware unmaps it. Each open
 * maps the shared block into the caller and counts the open. cleanup and the last file_close agree
 * under the device lock on which of them frees the block. Pended requests are completed by a
 * system thread, by a work item, or withdrawn by queue_stop.
 */
#include "sample_driver.h"

#include <cstring>
#include <span>

namespace zyn::kf::sample {

namespace {

// The framework's per-device context, typed as SampleDevice; every callback below reaches the
// shared state this way.
SampleDevice& extension(Device& device) { return device.context<SampleDevice>(); }

// Context of a run_at_passive work item: run_at_passive sets the request after the item is created
// and before it is enqueued, so the callback always finds it set.
struct PassiveWork {
  Request* request = nullptr;
};

// ---- PnP ----

nt::Status prepare_hardware(Device& device, const ResourceList& raw, const ResourceList& translated) {
  // The interrupt level comes from the raw list and the register window from the translated list;
  // the two loops scan them separately.
  SampleDevice& ext = extension(device);
  // Only the first Interrupt descriptor counts; with none, interrupt_level keeps its previous
  // value.
  for (std::size_t i = 0; const ResourceDescriptor* d = raw.descriptor(i); ++i) {
    if (d->type == ResourceType::Interrupt) {
      ext.interrupt_level = d->level;
      break;
    }
  }
  // Only the first Memory descriptor is mapped. For a translated list of [Port, Memory of length
  // 0x1000], the loop skips the Port and maps 0x1000 bytes uncached. A list with no Memory entry
  // fails with kDeviceConfigurationError.
  for (std::size_t i = 0; const ResourceDescriptor* d = translated.descriptor(i); ++i) {
    if (d->type != ResourceType::Memory) continue;
    ext.window = map_io_space(d->start, static_cast<std::size_t>(d->length), CacheType::NonCached);
    if (ext.window == nullptr) return nt::kInsufficientResources;
    ext.window_length = static_cast<std::size_t>(d->length);
    return nt::kSuccess;
  }
  return nt::kDeviceConfigurationError;
}

// Unmaps only if a window is mapped and clears the pointer afterwards, so a second call, or one
// after a failed prepare, does nothing.
nt::Status release_hardware(Device& device, const ResourceList&) {
  SampleDevice& ext = extension(device);
  if (ext.window != nullptr) unmap_io_space(ext.window, ext.window_length);
  ext.window = nullptr;
  return nt::kSuccess;
}

// Records the power state the device came from, for tests to inspect; it has no other effect.
nt::Status d0_entry(Device& device, PowerState previous) {
  extension(device).last_d0_entry_from = previous;
  return nt::kSuccess;
}

// Frees the descriptor before the pool it describes, then clears both pointers. It is reached from
// cleanup or from the last file_close, whichever finishes second.
void free_shared_block(SampleDevice& ext) {
  MemoryDescriptor::free(ext.shared_descriptor);
  free_pool(ext.shared);
  ext.shared_descriptor = nullptr;
  ext.shared = nullptr;
}

// The shared block goes with the device, but never while an open handle
// (which may outlive a surprise removal) still has it mapped: then the last
// close frees it.
void cleanup(Device& device) {
  // cleaned_up is set and open_files read in one locked section. file_close decrements and reads
  // cleaned_up under the same lock, so exactly one of the two sees both "cleaned up" and "no
  // opens" and frees the block. Example: removal with one handle open sees open_files 1 and skips
  // the free; the later close takes the count to 0 and frees.
  SampleDevice& ext = extension(device);
  device.acquire_lock();
  ext.cleaned_up = true;
  const bool free_now = ext.open_files == 0;
  device.release_lock();
  if (free_now) free_shared_block(ext);
}

// ---- file objects ----

void file_create(Device& device, Request& request, FileObject& file) {
  // Maps the shared block read-write and cached into the opener and stores that user address in
  // the file's context for kSharedAddress to return.
  SampleDevice& ext = extension(device);
  SampleFile& context = file.context<SampleFile>();
  const nt::Status status = map_into_user(*ext.shared_descriptor, CacheType::Cached, UserAccess::ReadWrite,
                                         context.shared_user);
  // Only a successful mapping is counted, so open_files matches the number of live user mappings
  // that file_close will undo.
  if (nt::is_success(status)) {
    device.acquire_lock();
    ++ext.open_files;
    device.release_lock();
  }
  // The create request is completed with the mapping status either way; a failure here fails the
  // open.
  request.complete(status);
}

void file_close(FileObject& file) {
  // The in_dispatch check records whether a close ran while device_control was inside its switch;
  // tests read it from close_overlapped_dispatch.
  SampleDevice& ext = extension(file.device());
  if (ext.in_dispatch.load()) ext.close_overlapped_dispatch = true;
  ++ext.closes;
  SampleFile& context = file.context<SampleFile>();
  // Unmaps this file's view before the count drops, so the block is never freed while this mapping
  // is still in place.
  unmap_from_user(context.shared_user, *ext.shared_descriptor);
  context.event.reset();
  file.device().acquire_lock();
  // The decrement and the read of cleaned_up share one locked section with cleanup's; see cleanup
  // for why this order frees the block exactly once.
  const bool last = --ext.open_files == 0 && ext.cleaned_up;
  file.device().release_lock();
  if (last) free_shared_block(ext);
}

// ---- requests ----

void echo(Request& request, std::size_t output_length, std::size_t input_length) {
  std::span<std::byte> input;
  std::span<std::byte> output;
  // At least 4 bytes of input are required. The output is then retrieved at input_length bytes, so
  // an output buffer shorter than the input fails the request.
  nt::Status status = request.retrieve_input_buffer(4, input);
  if (nt::is_success(status)) status = request.retrieve_output_buffer(input_length, output);
  if (!nt::is_success(status)) return request.complete(status);
  (void)output_length;
  // Reports input_length bytes returned without copying: with direct I/O, the header's "output =
  // input" relies on both views being the same buffer.
  request.complete_with_information(nt::kSuccess, input_length);  // one buffer: the input is the output
}

void pend_until_release(SampleDevice& ext, Request& request) {
  // The request is parked in pending before any thread exists, so queue_stop can already withdraw
  // it. release is cleared so a kRelease from an earlier round does not let this one go.
  ext.pending.store(&request);
  ext.release.store(false);
  // Threads need passive level: a work item starts the thread.
  WorkItem* item = nullptr;
  // Callback of the work item, run at passive level. It starts the system thread and then destroys
  // its own item, since nothing else holds it.
  WorkItemConfig config{[](WorkItem& work) {
                          SampleDevice& owner = extension(work.parent());
                          // The thread captures owner by reference; owner is the device context
                          // and outlives this callback.
                          const nt::Status status = create_system_thread([&owner] {
                            // Waits for the release, or until a withdrawal emptied the slot.
                            while (!owner.release.load() && owner.pending.load() != nullptr) {
                              delay_execution(std::chrono::microseconds(200));
                            }
                            // The exchange makes the thread and queue_stop race for the request,
                            // so only the winner completes it. The completion reports 7 bytes of
                            // information.
                            if (Request* taken = owner.pending.exchange(nullptr)) {
                              taken->complete_with_information(nt::kSuccess, 7);
                            }
                          });
                          // If no thread could start, the request is failed with that status,
                          // unless queue_stop withdrew it first.
                          if (!nt::is_success(status)) {
                            if (Request* taken = owner.pending.exchange(nullptr)) taken->complete(status);
                          }
                          work.destroy();
                        },
                        false};
  // On failure the slot is cleared before completing, so a later queue_stop cannot find and
  // complete the same request again.
  const nt::Status status = create_work_item(*ext.device, config, ContextType(), item);
  if (!nt::is_success(status)) {
    ext.pending.store(nullptr);
    return request.complete(status);
  }
  item->enqueue();
}

void run_at_passive(SampleDevice& ext, Request& request) {
  WorkItem* item = nullptr;
  WorkItemConfig config{[](WorkItem& work) {
                          // Runs on the worker at passive level. It writes the IRQL it observes
                          // into the first output byte, then destroys its own item.
                          Request& pending = *work.context<PassiveWork>().request;
                          std::span<std::byte> output;
                          if (nt::is_success(pending.retrieve_output_buffer(1, output))) {
                            output[0] = static_cast<std::byte>(current_irql());
                          }
                          pending.complete_with_information(nt::kSuccess, 1);
                          work.destroy();
                        },
                        false};
  // The item carries a PassiveWork context; its request pointer is filled in on the next steps,
  // before the enqueue.
  const nt::Status status = create_work_item(*ext.device, config, ContextType::of<PassiveWork>(), item);
  if (!nt::is_success(status)) return request.complete(status);
  item->context<PassiveWork>().request = &request;
  item->enqueue();
}

void attach_event(Request& request) {
  std::span<std::byte> input;
  // The input must hold a whole ObjectHandle. memcpy copies it out because the input buffer need
  // not be aligned for that type.
  nt::Status status = request.retrieve_input_buffer(sizeof(ObjectHandle), input);
  if (nt::is_success(status)) {
    ObjectHandle handle = 0;
    std::memcpy(&handle, input.data(), sizeof handle);
    // The event is referenced into this file object's context, so kSignalEvents acts only on the
    // event attached through the same handle.
    status = reference_event_by_handle(handle, request.file_object().context<SampleFile>().event);
  }
  request.complete(status);
}

void device_control(Queue& queue, Request& request, std::size_t output_length, std::size_t input_length,
                    std::uint32_t code) {
  // in_dispatch is raised for the whole switch and lowered after it; file_close and
  // deferred_routine sample it to detect overlap with a dispatch.
  SampleDevice& ext = extension(queue.device());
  ext.in_dispatch.store(true);
  switch (code) {
    case kEcho:
      echo(request, output_length, input_length);
      break;
    case kPendUntilRelease:
      pend_until_release(ext, request);
      break;
    case kRelease:
      // Lets pend_until_release's thread leave its loop; that thread then completes the pended
      // request, not this one.
      ext.release.store(true);
      request.complete(nt::kSuccess);
      break;
    case kRunAtPassive:
      run_at_passive(ext, request);
      break;
    case kRegistryAtDispatch: {
      RegistryKey key;
      // verifier_test sends this code and expects the process to end, with a message saying the
      // open needs passive level.
      request.complete(RegistryKey::open(u"\\REGISTRY\\MACHINE\\SYSTEM", KeyDisposition::OpenExisting, key));
      break;
    }
    case kCompleteTwice:
      // verifier_test expects one DoubleCompletion report here and the sender to see kSuccess from
      // the first call.
      request.complete(nt::kSuccess);
      request.complete(nt::kUnsuccessful);
      break;
    case kTouchAfterCompletion:
      // verifier_test expects a RequestAfterCompletion report here and the sender to see
      // information 0.
      request.complete(nt::kSuccess);
      request.set_information(5);
      break;
    case kLeakPool:
      // The pool is never freed; verifier_test expects a PoolLeak report carrying the 'LEAK' tag
      // when the device is removed.
      request.complete(allocate_pool(PoolType::NonPaged, 64, PoolTag("LEAK")) != nullptr
                           ? nt::kSuccess
                           : nt::kInsufficientResources);
      break;
    case kSharedAddress: {
      std::span<std::byte> output;
      const nt::Status status = request.retrieve_output_buffer(sizeof(UserAddress), output);
      if (!nt::is_success(status)) {
        request.complete(status);
        break;
      }
      // Returns the calling file's own user address of the shared block, as set by file_create;
      // each opener gets its own mapping.
      const UserAddress address = request.file_object().context<SampleFile>().shared_user;
      std::memcpy(output.data(), &address, sizeof address);
      request.complete_with_information(nt::kSuccess, sizeof address);
      break;
    }
    case kAttachEvent:
      attach_event(request);
      break;
    case kSignalEvents: {
      // Sets the event only if this file has one attached; without one the request still succeeds.
      if (EventReference& event = request.file_object().context<SampleFile>().event) event->set();
      request.complete(nt::kSuccess);
      break;
    }
    case kWriteRegister: {
      std::span<std::byte> input;
      // Input is an 8-byte pair: u32 offset, then u32 value, each copied out with memcpy.
      const nt::Status status = request.retrieve_input_buffer(8, input);
      if (nt::is_success(status)) {
        std::uint32_t offset = 0;
        std::uint32_t value = 0;
        std::memcpy(&offset, input.data(), 4);
        std::memcpy(&value, input.data() + 4, 4);
        write_register_u32(ext.window, offset, value);
      }
      request.complete(status);
      break;
    }
    case kPeekShared: {
      std::span<std::byte> input;
      std::span<std::byte> output;
      nt::Status status = request.retrieve_input_buffer(4, input);
      std::uint32_t offset = 0;
      if (nt::is_success(status)) std::memcpy(&offset, input.data(), 4);
      // The offset is bounded by kSharedBytes, so offsets 0 to 3623 are accepted. Offsets 0 to 3
      // read back the size that add_device stored.
      if (nt::is_success(status) && offset >= kSharedBytes) status = nt::kInvalidParameter;
      if (nt::is_success(status)) status = request.retrieve_output_buffer(1, output);
      if (!nt::is_success(status)) {
        request.complete(status);
        break;
      }
      // The shared byte is returned as a single byte of information.
      output[0] = static_cast<std::byte>(ext.shared[offset]);
      request.complete_with_information(nt::kSuccess, 1);
      break;
    }
    case kBlockUntilFlag:
      while (!ext.flag.load()) stall_execution(std::chrono::microseconds(50));
      request.complete(nt::kSuccess);
      break;
    default:
      // Any code not handled above completes with kInvalidDeviceRequest.
      request.complete(nt::kInvalidDeviceRequest);
  }
  ext.in_dispatch.store(false);
}

void queue_stop(Queue& queue, Request& request, std::uint32_t action) {
  SampleDevice& ext = extension(queue.device());
  // Accumulates every stop action it is given, for tests to inspect.
  ext.stop_actions |= action;
  Request* expected = &request;
  // Completes the request only if it is the one still parked in pending. The compare-exchange
  // clears the slot atomically, so the waiting thread sees null, leaves its loop, and its own
  // exchange finds nothing to complete. The withdrawn request reports 4 bytes.
  if (ext.pending.compare_exchange_strong(expected, nullptr)) request.complete_with_information(nt::kSuccess, 4);
}

// ---- interrupt ----

bool service_routine(Interrupt& interrupt, std::uint32_t) {
  SampleDevice& ext = extension(interrupt.device());
  // Records the IRQL observed in the service routine for tests.
  ext.service_irql = current_irql();
  const std::uint32_t status = read_register_u32(ext.window, 0);
  // A zero status register means this interrupt did not come from the device, and false reports it
  // as not handled.
  if (status == 0) return false;
  // Writes the observed bits back to register 0 before returning.
  write_register_u32(ext.window, 0, status);
  // ORs into latched so bits from several interrupts before one deferred run are combined.
  // Example: 0x1 then 0x4 leave latched at 0x5.
  interlocked_or(ext.latched, status);
  interrupt.queue_deferred_routine();
  return true;
}

void deferred_routine(Interrupt&, Device& device) {
  SampleDevice& ext = extension(device);
  ext.deferred_irql = current_irql();
  // Once an overlap with device_control has been seen, it stays recorded.
  ext.deferred_overlapped_dispatch = ext.deferred_overlapped_dispatch || ext.in_dispatch.load();
  // Takes and zeroes latched in one interlocked step, so no bit the service routine ORs in
  // meanwhile is lost. In the example above, deferred_bits gains 0x5 and latched returns to 0.
  ext.deferred_bits |= interlocked_exchange(ext.latched, 0u);
  ++ext.deferred_runs;
}

// ---- add-device ----

nt::Status add_device(Driver&, DeviceInit& init) {
  // Callbacks, I/O type and file-object config are set on init before create_device, which
  // consumes init.
  init.set_pnp_power_callbacks({prepare_hardware, release_hardware, d0_entry, nullptr});
  init.set_io_type(IoType::Direct);
  init.set_device_type(0x8000);
  init.set_file_object_config({file_create, file_close, ContextType::of<SampleFile>()});
  Device* device = nullptr;
  nt::Status status =
      create_device(init, {ContextType::of<SampleDevice>(), cleanup, SynchronizationScope::Device}, device);
  if (!nt::is_success(status)) return status;
  SampleDevice& ext = extension(*device);
  // The context keeps its own device pointer, so work items can be created from request paths that
  // only hold the context.
  ext.device = device;
  status = device->create_interface(kInterfaceClass);
  if (!nt::is_success(status)) return status;
  Queue* queue = nullptr;
  status = create_default_queue(*device, {device_control, queue_stop}, queue);
  if (!nt::is_success(status)) return status;
  // The interrupt pointer lands in the context; verifier_test uses it to take the interrupt lock.
  status = create_interrupt(*device, {service_routine, deferred_routine, nullptr, nullptr, true}, ext.interrupt);
  if (!nt::is_success(status)) return status;
  // The shared block is allocated only after the interrupt exists; any earlier failure returns
  // before allocating it.
  ext.shared = static_cast<std::uint8_t*>(allocate_pool(PoolType::Shared, kSharedBytes, PoolTag("SHRD")));
  if (ext.shared == nullptr) return nt::kInsufficientResources;
  ext.shared_descriptor = MemoryDescriptor::allocate(ext.shared, kSharedBytes);
  if (ext.shared_descriptor == nullptr) return nt::kInsufficientResources;
  // The descriptor is built for non-paged pool before file_create maps it into openers.
  ext.shared_descriptor->build_for_non_paged_pool();
  const std::uint32_t size = kSharedBytes;
  // The first four bytes of the block hold its length (kSharedBytes), readable through kPeekShared
  // at offsets 0 to 3.
  std::memcpy(ext.shared, &size, sizeof size);
  return nt::kSuccess;
}

}  // namespace

nt::Status driver_entry(Driver& driver, std::u16string_view registry_path) {
  // The framework's driver entry, with add_device as the one per-device callback.
  return create_driver(driver, registry_path, DriverConfig{add_device});
}

}  // namespace zyn::kf::sample
