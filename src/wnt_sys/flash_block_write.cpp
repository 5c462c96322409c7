#include "wnt_sys/flash_block_write.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <new>
#include <span>

#include "common/board_registers.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "wnt_sys/flash_mailbox.h"
#include "wnt_sys/mailbox_claim.h"
#include "wnt_sys/object_lock.h"
#include "wnt_sys/pool_tag.h"
#include "wnt_sys/run_at_passive.h"

namespace zyn::sys {
namespace {

static_assert(kFlashBlockBytes == board_regs::flash::kDataSize, "a firmware block fills the mailbox's data window");

// The worker looks at a busy mailbox this soon after the write command, and
// again after twice as long each time up to kLongestPoll: a block is seen done
// at most kLongestPoll after the board finished it, and a board slow to finish
// is looked at no more often than that. The worker sleeps between looks.
inline constexpr std::chrono::microseconds kFirstPoll{5};
inline constexpr std::chrono::microseconds kLongestPoll{25};

// Everything the worker needs, copied from the request at dispatch.
struct FlashBlockJob {
  DEVICE_EXTENSION* extension = nullptr;
  kf::Request* request = nullptr;  // compared with the slot, used only once taken from it
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::array<std::byte, kFlashBlockBytes> data{};
};

FlashBlockJob* allocate_job() {
  void* memory = kf::allocate_pool(kf::PoolType::NonPaged, sizeof(FlashBlockJob), kDriverPoolTag);
  return memory == nullptr ? nullptr : ::new (memory) FlashBlockJob{};
}

void free_job(FlashBlockJob* job) {
  job->~FlashBlockJob();
  kf::free_pool(job);
}

// Takes the job's request out of the slot; true when this caller got it.
bool take_request(FlashBlockJob& job) {
  kf::Request* expected = job.request;
  return job.extension->PendingFlashRequest.compare_exchange_strong(expected, nullptr);
}

bool withdrawn(const FlashBlockJob& job) { return job.extension->PendingFlashRequest.load() != job.request; }

// Ends a job that never reached the board: the request fails with `status`
// unless a withdrawal has completed it already.
void abandon(FlashBlockJob* job, nt::Status status) {
  const bool taken = take_request(*job);
  release_mailbox(*job->extension);
  if (taken) job->request->complete(status);
  free_job(job);
}

// Runs `access` on the mailbox window under the interrupt lock, the lock under
// which release-hardware marks the windows gone; false when they are gone.
template <class Access>
bool with_flash_window(DEVICE_EXTENSION& extension, Access access) {
  ObjectLock lock(*extension.InterruptObject);
  if (extension.HardwareReady != 1) return false;
  access(extension.Windows[board_regs::kFlashWindow].Va);
  return true;
}

// Bytes of a block written per hold of the interrupt lock: the service
// routine, which takes that lock, waits at most this many register writes.
constexpr std::size_t kBytesPerLockHold = 32;

// Writes the block into the mailbox and starts the flash write, taking the
// interrupt lock per step and per run of kBytesPerLockHold bytes; false when
// the hardware went away before the write command was given.
bool write_block_to_mailbox(DEVICE_EXTENSION& extension, std::uint32_t address, std::span<const std::byte> data) {
  const auto length = static_cast<std::uint32_t>(data.size());
  if (!with_flash_window(extension, [&](void* window) { begin_flash_write(window, address, length); })) return false;
  for (std::size_t offset = 0; offset < data.size(); offset += kBytesPerLockHold) {
    const std::span<const std::byte> run = data.subspan(offset, std::min(kBytesPerLockHold, data.size() - offset));
    if (!with_flash_window(extension, [&](void* window) {
          write_flash_data(window, static_cast<std::uint32_t>(offset), run);
        }))
      return false;
  }
  const std::uint32_t checksum = flash_checksum(data);
  return with_flash_window(extension, [checksum](void* window) { commit_flash_write(window, checksum); });
}

// The mailbox's final status; 0 (nothing written) when the request was
// withdrawn or the hardware went away meanwhile.
std::uint32_t wait_while_busy(FlashBlockJob& job) {
  for (std::chrono::microseconds pause = kFirstPoll;; pause = std::min(2 * pause, kLongestPoll)) {
    kf::delay_execution(pause);
    if (withdrawn(job)) return 0;
    std::uint32_t status = 0;
    if (!with_flash_window(*job.extension, [&status](void* window) { status = flash_status(window); })) return 0;
    if (!flash_busy(status)) return status;
  }
}

void complete_with_result(kf::Request& request, std::uint32_t status) {
  std::span<std::byte> output;
  const nt::Status retrieved = request.retrieve_output_buffer(sizeof(FlashWriteBlockOutput), output);
  if (!nt::is_success(retrieved)) {
    request.complete(retrieved);
    return;
  }
  write_u32(output, offsetof(FlashWriteBlockOutput, Accepted), flash_write_succeeded(status) ? 1 : 0);
  request.complete_with_information(nt::kSuccess, output.size());
}

// The worker thread: writes the block, waits for the board and completes the
// request, unless it was withdrawn meanwhile (a block withdrawn before the
// worker started is not written at all). The mailbox is given back before
// the completion, so the next block finds it free once the board is idle.
void write_block(FlashBlockJob* job) {
  const std::span<const std::byte> data = std::span(job->data).first(job->length);
  std::uint32_t status = 0;
  const bool written = !withdrawn(*job) && write_block_to_mailbox(*job->extension, job->address, data);
  if (written) status = wait_while_busy(*job);
  const bool taken = take_request(*job);
  release_mailbox(*job->extension);
  if (taken) complete_with_result(*job->request, status);
  free_job(job);
}

void start_worker(kf::Device&, std::uintptr_t job_address, std::uintptr_t) {
  auto* job = reinterpret_cast<FlashBlockJob*>(job_address);
  const nt::Status status = kf::create_system_thread([job] { write_block(job); });
  if (!nt::is_success(status)) abandon(job, status);
}

}  // namespace

void complete_withdrawn_block(kf::Request& request, std::uint64_t information) {
  std::span<std::byte> output;
  if (nt::is_success(request.retrieve_output_buffer(sizeof(FlashWriteBlockOutput), output)))
    write_u32(output, offsetof(FlashWriteBlockOutput, Accepted), 0);
  request.complete_with_information(nt::kSuccess, information);
}

nt::Status flash_write_block(RequestContext& context) {
  DEVICE_EXTENSION& extension = context.extension;
  const std::uint32_t length = read_u32(context.input, offsetof(FlashWriteBlockInput, Length));
  const std::size_t data_offset = offsetof(FlashWriteBlockInput, Data);
  if (length > context.input.size() - data_offset || length > kFlashBlockBytes) return ResultOutOfRange;
  if (!claim_mailbox(extension)) return ResultBoardCommandFailed;
  FlashBlockJob* job = allocate_job();
  if (job == nullptr) {
    release_mailbox(extension);
    return nt::kInsufficientResources;
  }
  job->extension = &extension;
  job->request = &context.request;
  job->address = read_u32(context.input, offsetof(FlashWriteBlockInput, Address));
  job->length = length;
  std::copy_n(context.input.subspan(data_offset).begin(), length, job->data.begin());

  extension.PendingFlashRequest.store(&context.request);
  context.hand_on();
  const nt::Status status =
      run_at_passive(*extension.Device, &start_worker, reinterpret_cast<std::uintptr_t>(job), 0);
  if (!nt::is_success(status)) abandon(job, status);
  return nt::kSuccess;
}

}  // namespace zyn::sys
