/*
 * Builds a driver test bench: a kernel on a fresh temporary state directory, whose interrupts and
 * work items run only when the test asks, plus a default client process. Device lifecycle steps go
 * to the kernel's PnP manager and file operations to its I/O manager, and removals are followed by
 * settle. send records each completion into SentRequest state guarded by a mutex and condition
 * variable, so the test can poll for it or wait on it. Destruction removes the remaining devices,
 * settles, unloads the driver, destroys the kernel and then deletes the directory.
 */
#include "platform/kernel/test_bench.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/kernel/object_impl.h"

namespace zyn::kf {

namespace {

std::filesystem::path make_state_directory() {
  // mkdtemp replaces the XXXXXX in place, so the edited pattern becomes the directory path.
  std::string pattern = (std::filesystem::temp_directory_path() / "zyn-bench-XXXXXX").string();
  // errno still holds mkdtemp's error here.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  return pattern;
}

// The kernel keeps pointers to the bench's controller and queue.
KernelOptions bench_options(const std::filesystem::path& directory, InterruptController& interrupts,
                            WorkQueue& work_queue) {
  KernelOptions options;
  options.state_directory = directory;
  options.interrupts = &interrupts;
  options.work_queue = &work_queue;
  return options;
}

}  // namespace

bool SentRequest::completed() const {
  std::lock_guard lock(state_->mutex);
  return state_->completed;
}

bool SentRequest::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // The predicate also returns true when completion came before the wait began; it returns false
  // on timeout.
  return state_->done.wait_for(lock, timeout, [&] { return state_->completed; });
}

nt::Status SentRequest::status() const {
  std::lock_guard lock(state_->mutex);
  return state_->status;
}

std::uint64_t SentRequest::information() const {
  std::lock_guard lock(state_->mutex);
  return state_->information;
}

std::vector<std::byte> SentRequest::output() const {
  std::lock_guard lock(state_->mutex);
  return state_->output;
}

// interrupts_ and work_queue_ are declared before kernel_, so they are built before the kernel
// that points at them and destroyed after it.
TestBench::TestBench()
    : state_directory_(make_state_directory()),
      kernel_(std::make_unique<Kernel>(bench_options(state_directory_, interrupts_, work_queue_))) {
  // The first process is the default one that process() and the two-argument open use.
  processes_.push_back(std::make_unique<LocalProcess>());
}

TestBench::~TestBench() {
  // Devices are removed and settled before the driver is unloaded.
  for (Device* device : kernel_->pnp().devices()) kernel_->pnp().remove_device(*device);
  settle();
  if (driver_ != nullptr) kernel_->pnp().unload_driver(*driver_);
  // The kernel is destroyed before its state directory is deleted.
  kernel_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(state_directory_, ignored);
}

nt::Status TestBench::load_driver(DriverEntry entry, std::u16string_view service) {
  // For example, service u"Zyn48ios" gives
  // \REGISTRY\MACHINE\SYSTEM\CurrentControlSet\Services\Zyn48ios.
  const std::u16string path = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + std::u16string(service);
  return kernel_->pnp().load_driver(entry, path, driver_);
}

Driver& TestBench::driver() {
  if (driver_ == nullptr) throw std::logic_error("no driver is loaded");
  return *driver_;
}

Device& TestBench::add_device(BusDevice& bus) {
  Device* device = nullptr;
  const nt::Status status = try_add_device(bus, device);
  if (!nt::is_success(status)) throw std::runtime_error("add-device failed with status " + std::to_string(status));
  return *device;
}

nt::Status TestBench::try_add_device(BusDevice& bus, Device*& device) {
  return kernel_->pnp().add_device(driver(), bus, device);
}

nt::Status TestBench::try_add_device(BusDevice& bus, DeviceResources resources, Device*& device) {
  return kernel_->pnp().add_device(driver(), bus, std::move(resources), device);
}

nt::Status TestBench::start_device(Device& device) { return kernel_->pnp().start_device(device); }
void TestBench::stop_device(Device& device) { kernel_->pnp().stop_device(device); }
void TestBench::sleep_device(Device& device) { kernel_->pnp().sleep_device(device); }
nt::Status TestBench::wake_device(Device& device) { return kernel_->pnp().wake_device(device); }

void TestBench::surprise_remove(Device& device) {
  kernel_->pnp().surprise_remove(device);
  settle();
}

void TestBench::remove_device(Device& device) {
  kernel_->pnp().remove_device(device);
  settle();
}

Process& TestBench::new_process() {
  processes_.push_back(std::make_unique<LocalProcess>());
  return *processes_.back();
}

nt::Status TestBench::open(Device& device, AccessMask desired_access, FileHandle& file) {
  return open(process(), device, desired_access, file);
}

nt::Status TestBench::open(Process& in_process, Device& device, AccessMask desired_access, FileHandle& file) {
  // The file is created with share access 0.
  return kernel_->io().create_file(in_process, device, desired_access, 0, file);
}

nt::Status TestBench::open(Process& in_process, std::u16string_view path, AccessMask desired_access,
                           FileHandle& file) {
  return kernel_->io().create_file(in_process, path, desired_access, 0, file);
}

FileHandle TestBench::open(Device& device, AccessMask desired_access) {
  FileHandle file;
  const nt::Status status = open(device, desired_access, file);
  if (!nt::is_success(status)) throw std::runtime_error("open failed with status " + std::to_string(status));
  return file;
}

SentRequest TestBench::send(const FileHandle& file, std::uint32_t code, std::span<const std::byte> input,
                            std::size_t output_length) {
  SentRequest sent;
  // The handler holds its own shared_ptr to the state, so it stays valid even if the SentRequest
  // is gone when completion arrives.
  kernel_->io().device_control(file, code, input, output_length,
                               [state = sent.state_](const IoCompletion& completion) {
                                 std::lock_guard lock(state->mutex);
                                 state->completed = true;
                                 state->status = completion.status;
                                 state->information = completion.information;
                                 // The output is copied because the completion span points into
                                 // the request's system buffer.
                                 state->output.assign(completion.output.begin(), completion.output.end());
                                 state->done.notify_all();
                               });
  return sent;
}

void TestBench::close(FileHandle& file) { kernel_->io().close_file(file); }

std::size_t TestBench::service_interrupts() { return interrupts_.service(); }

std::size_t TestBench::run_work_items() { return work_queue_.run_pending(); }

bool TestBench::settle(std::chrono::milliseconds thread_timeout) {
  while (true) {
    // Work items and interrupts alternate because each kind can queue more of the other.
    while (work_queue_.pending() != 0 || interrupts_.pending()) {
      run_work_items();
      service_interrupts();
    }
    // Threads that ended may have queued new work, so the loop repeats until nothing is pending.
    if (!kernel_->wait_for_system_threads(thread_timeout)) return false;
    if (work_queue_.pending() == 0 && !interrupts_.pending()) return true;
  }
}

}  // namespace zyn::kf
