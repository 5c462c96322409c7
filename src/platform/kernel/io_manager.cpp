#include "platform/kernel/io_manager.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/kernel/object_impl.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

// The system buffer a reused request is made with: room for the usual small
// transfer, so that most requests never allocate, and little memory for a
// client that keeps several requests ready. It grows to a larger transfer and
// keeps up to kKeptBuffer bytes; a larger one a big transfer left behind is
// not kept for small ones.
constexpr std::size_t kFirstBuffer = 256;
constexpr std::size_t kKeptBuffer = 4096;

char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool same_name(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// The interface name of a device path: "\??\name" or "\\.\name" give "name".
std::u16string_view interface_name(std::u16string_view path) {
  for (std::u16string_view prefix : {std::u16string_view(u"\\??\\"), std::u16string_view(u"\\\\.\\")}) {
    if (path.starts_with(prefix)) return path.substr(prefix.size());
  }
  return {};
}

bool accepts_requests(Device& device) { return device.impl().state.load() == DeviceState::Started; }

// Waits for a create the driver left pending.
struct CreateOutcome {
  std::mutex mutex;
  std::condition_variable done;
  bool completed = false;
  nt::Status status = nt::kPending;
};

// What a FileHandle points through: the last copy's going closes the handle.
struct OpenHandle {
  explicit OpenHandle(std::shared_ptr<FileObject> opened) : file(std::move(opened)) {}
  ~OpenHandle() { close_file_object(*file); }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;
  std::shared_ptr<FileObject> file;
};

// Admits a request into the driver's dispatch routine; false once the handle is closed.
bool enter_dispatch(FileObject::Impl& file) {
  std::uint32_t rundown = file.rundown.load();
  do {
    if ((rundown & FileObject::Impl::kClosed) != 0) return false;
  } while (!file.rundown.compare_exchange_weak(rundown, rundown + FileObject::Impl::kOneDispatching));
  return true;
}

void leave_dispatch(FileObject::Impl& file) {
  const std::uint32_t left = file.rundown.fetch_sub(FileObject::Impl::kOneDispatching) -
                             FileObject::Impl::kOneDispatching;
  if (left == FileObject::Impl::kClosed) file.rundown.notify_all();
}

// Closes the file to new requests and waits for those in the dispatch routine;
// false when it was closed already.
bool run_down(FileObject::Impl& file) {
  std::uint32_t rundown = file.rundown.fetch_or(FileObject::Impl::kClosed);
  if ((rundown & FileObject::Impl::kClosed) != 0) return false;
  rundown |= FileObject::Impl::kClosed;
  while (rundown != FileObject::Impl::kClosed) {
    file.rundown.wait(rundown);
    rundown = file.rundown.load();
  }
  return true;
}

// Makes a request object ready for one device I/O control. The part of the
// system buffer the input does not fill reads as zeros.
void prepare(Request::Impl& impl, const FileHandle& file, std::uint32_t code, std::span<const std::byte> input,
             std::size_t output_length, CompletionHandler& on_completion) {
  const std::size_t length = std::max(input.size(), output_length);
  if (impl.system_buffer.capacity() > kKeptBuffer && length <= kKeptBuffer) impl.system_buffer = {};
  impl.system_buffer.resize(length);
  const auto input_end = std::copy(input.begin(), input.end(), impl.system_buffer.begin());
  std::fill(input_end, impl.system_buffer.end(), std::byte{0});
  impl.type = RequestType::DeviceControl;
  impl.file = file->impl().self.lock();
  impl.control = DeviceControlParameters{code, input.size(), output_length};
  impl.information.store(0);
  impl.completed.store(false);
  impl.status = nt::kPending;
  impl.delivered_to_queue = true;
  impl.completion_deferred = false;
  impl.on_completion = std::move(on_completion);
}

// Enters a reused request the dispatch routine left uncompleted into the set
// of requests the driver holds, unless another thread completed it meanwhile.
void hold_if_pending(Device::Impl& device, Request& request) {
  std::lock_guard lock(device.mutex);
  if (!request.impl().completed.load()) device.outstanding.emplace(&request, nullptr);
}

// Runs the driver's dispatch routine on a request. A request the framework
// allocated (owned) is held in the device's set from the start; a reused one
// only when the routine leaves it uncompleted. Returns whether the routine
// completed it (its completion is handed back by the caller, once outside the
// rundown); false when it was refused before the driver or left pending.
bool dispatch(const FileHandle& file, std::uint32_t code, std::span<const std::byte> input,
              std::size_t output_length, CompletionHandler& on_completion, Request& request,
              std::unique_ptr<Request> owned) {
  Device& device = file->device();
  Device::Impl& device_impl = device.impl();
  auto fail = [&](nt::Status status) {
    on_completion(IoCompletion{status, 0, {}});
    return false;
  };
  if (!accepts_requests(device)) return fail(nt::kInvalidDeviceState);
  const AccessMask required = access_required_by(code);
  if ((file->granted_access() & required) != required) return fail(nt::kAccessDenied);
  if (!device_impl.queue || !device_impl.queue->impl().config.device_control) {
    return fail(nt::kInvalidDeviceRequest);
  }

  prepare(request.impl(), file, code, input, output_length, on_completion);
  request.impl().reused = owned == nullptr;
  if (owned) {
    std::lock_guard lock(device_impl.mutex);
    device_impl.outstanding.emplace(&request, std::move(owned));
  }

  Queue& queue = *device_impl.queue;
  ThreadContext& thread = this_thread_context();
  Request* outer = std::exchange(thread.dispatching, &request);
  {
    ActingFor acting(&file->process(), &device_impl);
    device_impl.synchronized([&] {
      queue.impl().config.device_control(queue, request, output_length, input.size(), code);
      // Still under the device lock, so that stopping the queue finds it held.
      if (request.impl().reused && !request.impl().completion_deferred) hold_if_pending(device_impl, request);
    });
  }
  thread.dispatching = outer;
  return request.impl().completion_deferred;
}

}  // namespace

void close_file_object(FileObject& file) {
  FileObject::Impl& impl = file.impl();
  if (!impl.open.load()) return;
  require_passive("file close");
  if (!run_down(impl)) return;
  Device& device = file.device();
  const FileObjectConfig& config = device.impl().file_objects;
  if (config.close) {
    ActingFor acting(&impl.process, &device.impl());
    config.close(file);
  }
}

Device* find_interface(std::u16string_view name) {
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  for (const auto& device : state.devices) {
    Device::Impl& impl = device->impl();
    std::lock_guard device_lock(impl.mutex);
    if (impl.state != DeviceState::Started) continue;
    for (const DeviceInterface& entry : impl.interfaces) {
      if (entry.enabled && same_name(interface_name(entry.link), name)) return device.get();
    }
  }
  return nullptr;
}

nt::Status IoManager::create_file(Process& process, std::u16string_view path, AccessMask desired_access,
                                  std::uint32_t share_access, FileHandle& file) {
  file.reset();
  const std::u16string_view name = interface_name(path);
  Device* device = name.empty() ? nullptr : find_interface(name);
  if (device == nullptr) return nt::kObjectNameNotFound;
  return create_file(process, *device, desired_access, share_access, file);
}

nt::Status IoManager::create_file(Process& process, Device& device, AccessMask desired_access,
                                  std::uint32_t share_access, FileHandle& file) {
  require_passive("file create");
  file.reset();
  if (!accepts_requests(device)) return nt::kInvalidDeviceState;
  const AccessMask granted = map_generic_file_access(desired_access);
  auto opened = std::make_shared<FileObject>(std::make_unique<FileObject::Impl>(device, process, granted));
  opened->impl().self = opened;

  auto outcome = std::make_shared<CreateOutcome>();
  auto impl = std::make_unique<Request::Impl>();
  impl->type = RequestType::Create;
  impl->file = opened;
  impl->device = DeviceReference(device);
  impl->create = CreateParameters{granted, share_access};
  impl->on_completion = [outcome](const IoCompletion& completion) {
    std::lock_guard lock(outcome->mutex);
    outcome->completed = true;
    outcome->status = completion.status;
    outcome->done.notify_all();
  };
  Request request(std::move(impl));

  const FileObjectConfig& config = device.impl().file_objects;
  if (config.create) {
    ActingFor acting(&process, &device.impl());
    config.create(device, request, *opened);
  } else {
    request.complete(nt::kSuccess);
  }
  std::unique_lock lock(outcome->mutex);
  outcome->done.wait(lock, [&] { return outcome->completed; });
  if (!nt::is_success(outcome->status)) return outcome->status;
  opened->impl().open.store(true);
  FileObject* object = opened.get();
  file = FileHandle(std::make_shared<OpenHandle>(std::move(opened)), object);
  return nt::kSuccess;
}

void IoManager::device_control(const FileHandle& file, std::uint32_t code, std::span<const std::byte> input,
                               std::size_t output_length, CompletionHandler on_completion) {
  FileObject::Impl& file_impl = file->impl();
  if (!enter_dispatch(file_impl)) return on_completion(IoCompletion{nt::kInvalidHandle, 0, {}});
  auto owned = std::make_unique<Request>(std::make_unique<Request::Impl>());
  Request& request = *owned;
  const bool completed = dispatch(file, code, input, output_length, on_completion, request, std::move(owned));
  leave_dispatch(file_impl);
  if (completed) deliver_completion(request);
}

void IoManager::device_control(const FileHandle& file, std::uint32_t code, std::span<const std::byte> input,
                               std::size_t output_length, CompletionHandler on_completion, Request& reused) {
  FileObject::Impl& file_impl = file->impl();
  if (!enter_dispatch(file_impl)) return on_completion(IoCompletion{nt::kInvalidHandle, 0, {}});
  const bool completed = dispatch(file, code, input, output_length, on_completion, reused, nullptr);
  leave_dispatch(file_impl);
  if (completed) deliver_completion(reused);
}

std::unique_ptr<Request> make_request() {
  auto impl = std::make_unique<Request::Impl>();
  impl->system_buffer.reserve(kFirstBuffer);
  return std::make_unique<Request>(std::move(impl));
}

void IoManager::close_file(FileHandle& file) {
  require_passive("file close");
  if (!file) return;
  close_file_object(*file);
  file.reset();
}

}  // namespace zyn::kf
