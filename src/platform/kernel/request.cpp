#include "platform/kernel/request.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/kernel/object_impl.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

constexpr std::size_t kCompletedRequestsKept = 1024;

bool usable(const Request::Impl& impl, const char* call) {
  if (!impl.completed.load()) return true;
  report_violation(Violation::RequestAfterCompletion, std::string(call) + " on a completed request");
  return false;
}

nt::Status retrieve(Request::Impl& impl, std::size_t length, std::size_t minimum_length,
                    std::span<std::byte>& buffer, const char* call) {
  buffer = {};
  if (!usable(impl, call)) return nt::kInvalidDeviceState;
  if (impl.type != RequestType::DeviceControl || length == 0 || length < minimum_length) {
    return nt::kBufferTooSmall;
  }
  buffer = std::span(impl.system_buffer).first(length);
  return nt::kSuccess;
}

// Takes a completed request out of its device's set of held requests; the
// request's owner there, if the framework allocated it.
std::unique_ptr<Request> let_go(Request& request, Device& device) {
  std::lock_guard lock(device.impl().mutex);
  auto found = device.impl().outstanding.find(&request);
  if (found == device.impl().outstanding.end()) return nullptr;
  std::unique_ptr<Request> owned = std::move(found->second);
  device.impl().outstanding.erase(found);
  return owned;
}

// Keeps a request the framework allocated in the kernel's list of recently
// completed requests, where a stray use of it can still be reported.
void retire(std::unique_ptr<Request> owned) {
  auto& state = kernel_state();
  std::unique_ptr<Request> oldest;
  std::lock_guard lock(state.mutex);
  state.completed_requests.push_back(std::move(owned));
  if (state.completed_requests.size() > kCompletedRequestsKept) {
    oldest = std::move(state.completed_requests.front());
    state.completed_requests.pop_front();
  }
}

}  // namespace

Request::Request(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }
Request::~Request() = default;

RequestType Request::type() const { return impl_->type; }

CreateParameters Request::create_parameters() const {
  usable(*impl_, "create parameters");
  return impl_->create;
}

DeviceControlParameters Request::device_control_parameters() const {
  usable(*impl_, "device control parameters");
  return impl_->control;
}

nt::Status Request::retrieve_input_buffer(std::size_t minimum_length, std::span<std::byte>& buffer) {
  return retrieve(*impl_, impl_->control.input_length, minimum_length, buffer, "input buffer retrieval");
}

nt::Status Request::retrieve_output_buffer(std::size_t minimum_length, std::span<std::byte>& buffer) {
  return retrieve(*impl_, impl_->control.output_length, minimum_length, buffer, "output buffer retrieval");
}

FileObject& Request::file_object() const {
  if (!usable(*impl_, "file object query")) std::abort();  // the file may be gone: nothing to return
  return *impl_->file;
}

void Request::set_information(std::uint64_t information) {
  if (usable(*impl_, "information set")) impl_->information.store(information);
}

void Request::complete(nt::Status status) { complete_with_information(status, impl_->information.load()); }

void Request::complete_with_information(nt::Status status, std::uint64_t information) {
  if (impl_->completed.exchange(true)) {
    report_violation(Violation::DoubleCompletion, "a request completed a second time");
    return;
  }
  impl_->status = status;
  impl_->information.store(information);
  ThreadContext& thread = this_thread_context();
  if (thread.dispatching == this) {
    impl_->completion_deferred = true;  // handed back once the dispatch routine returned
    return;
  }
  deliver_completion(*this);
}

void deliver_completion(Request& request) {
  Request::Impl& impl = request.impl();
  const std::uint64_t information = impl.information.load();
  std::size_t copied = 0;
  if (impl.type == RequestType::DeviceControl) {
    copied = static_cast<std::size_t>(std::min<std::uint64_t>(information, impl.control.output_length));
  }
  const IoCompletion completion{impl.status, information, std::span(impl.system_buffer).first(copied)};
  CompletionHandler handler = std::move(impl.on_completion);
  // Letting go of the file may end it and its device: that comes last.
  FileHandle file = std::move(impl.file);
  DeviceReference device = std::move(impl.device);
  if (impl.reused) {
    // One the dispatch routine completed was never held; its sender may reuse
    // it once the handler is called.
    if (!impl.completion_deferred && file) let_go(request, file->device());
    if (handler) handler(completion);
    return;
  }
  if (handler) handler(completion);
  impl.system_buffer = {};
  std::unique_ptr<Request> owned = file ? let_go(request, file->device()) : nullptr;
  if (owned) retire(std::move(owned));  // else a create request: its creator owns it
}

}  // namespace zyn::kf
