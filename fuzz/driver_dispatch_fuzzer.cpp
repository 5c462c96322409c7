// Drives the driver's dispatch routine with hostile input: each fuzz input is a
// sequence of steps, each one of
//   - a request on the control handle or a plain handle, with a request code
//     (one of the board's, one of them with its method or access bits changed,
//     or any value), input bytes and an output length (setting requests
//     name a stored setting now and then, event records the run's event);
//   - a rewrite of the whole shared block, as any process that opened the
//     board may do;
//   - an interrupt whose status register latches any bits;
//   - new DI levels;
//   - a request on the control handle while another thread closes that
//     handle; the handle is opened again afterwards.
// The verifier ends the process on any violation (a register access outside a
// window, a request completed twice, ...), and the sanitizers on any memory
// or undefined-behaviour fault; a request that never completes ends it too.
// The board and the driver are brought up once for the whole run; after each
// input the handles are closed (which quiets the board and withdraws what is
// pending), the board's faults and inputs and the shared block are reset, and
// the handles are opened again, so every input starts from the same state
// (only the board's key in the system database keeps what inputs wrote).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "board_rig.h"
#include "common/ioctl_codes.h"
#include "common/shared_block.h"
#include "fuzz_input.h"
#include "platform/kernel/framework.h"
#include "platform/kernel/test_bench.h"
#include "wnt_sys/device_extension.h"

namespace {

using namespace zyn;
using fuzz::Reader;

// A thread that closes the handles it is given, so that a close can run
// while the fuzzer's own thread sends a request on the same handle.
class Closer {
 public:
  explicit Closer(kf::TestBench& bench) : bench_(bench), thread_([this] { serve(); }) {}
  ~Closer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;

  void close(kf::FileHandle file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    changed_.notify_all();
  }
  void wait_until_closed() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return file_ == nullptr; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || file_ != nullptr; });
      if (stopping_) return;
      kf::FileHandle file = file_;
      lock.unlock();
      bench_.close(file);
      lock.lock();
      file_ = nullptr;
      changed_.notify_all();
    }
  }

  kf::TestBench& bench_;
  std::mutex mutex_;
  std::condition_variable changed_;
  kf::FileHandle file_;
  bool stopping_ = false;
  std::thread thread_;
};

class Rig {
 public:
  Rig() {
    event_handle_ = bench_.process().handles().insert(
        std::make_shared<kf::KernelEvent>(kf::EventType::Synchronization, false));
    open_handles();
  }

  void run(Reader& in) {
    for (unsigned steps = 0; steps < 64 && !in.empty(); ++steps) {
      switch (in.u8() % 5) {
        case 0: request(in); break;
        case 1: rewrite_block(in); break;
        case 2: rig_.interrupt(in.u32()); break;
        case 3: rig_.board().set_di(in.u8() % 2, in.u8()); break;
        case 4: request_while_closing(in); break;
      }
    }
    reset();
  }

 private:
  void open_handles() {
    control_ = bench_.open(*device_, kf::kGenericRead | kf::kGenericWrite);
    plain_ = bench_.open(*device_, kf::kFileReadData | kf::kFileWriteData);
  }

  // Back to the state right after bring-up.
  void reset() {
    bench_.close(control_);
    bench_.close(plain_);
    if (!bench_.settle()) std::abort();
    rig_.reset_board();
    open_handles();
  }

  struct Sent {
    kf::SentRequest request;
    std::uint32_t code;
    std::size_t output_length;
  };

  Sent send(Reader& in, const kf::FileHandle& file) {
    const std::uint32_t request_code = fuzz::request_code(in);
    std::vector<std::byte> input = in.bytes(in.u16() % fuzz::kMaxBuffer);
    const std::size_t output_length = in.u16() % fuzz::kMaxBuffer;
    fuzz::name_the_unguessable(request_code, input, event_handle_);
    Sent sent{bench_.send(file, request_code, input, output_length), request_code, output_length};
    clock_.advance(std::chrono::milliseconds(1));
    bench_.run_work_items();
    return sent;
  }

  // Information counts output bytes, except for a raw write, where it counts the bytes written.
  static void check(const Sent& sent) {
    if (sent.code != IOCTL_PHYS_WRITE && sent.request.information() > sent.output_length) std::abort();
  }

  void request(Reader& in) {
    const bool on_control = (in.u8() & 1) != 0;
    const Sent sent = send(in, on_control ? control_ : plain_);
    // A firmware block waits for the board's write time: the clock moves on
    // while it is pending, before each wait, so the worker finds the board
    // idle at its next look instead of the wait running out first. One still
    // pending then (a board that is not ready) ends with the close of the
    // control handle.
    for (int tick = 0; tick < 20 && !sent.request.completed(); ++tick) {
      clock_.advance(std::chrono::milliseconds(1));
      sent.request.wait(std::chrono::milliseconds(1));
    }
    if (!sent.request.completed()) {
      bench_.close(control_);
      bench_.settle();
      control_ = bench_.open(*device_, kf::kGenericRead | kf::kGenericWrite);
    }
    if (!sent.request.completed()) std::abort();
    check(sent);
  }

  // The control handle's close runs on the closer's thread while a request
  // is sent on it here: the request is either refused or runs entirely
  // before the close, and nothing it left pending outlives the close.
  void request_while_closing(Reader& in) {
    const kf::FileHandle racing = control_;
    closer_.close(std::exchange(control_, nullptr));
    const Sent sent = send(in, racing);
    closer_.wait_until_closed();
    bench_.run_work_items();
    if (!sent.request.wait(std::chrono::seconds(30))) std::abort();
    check(sent);
    control_ = bench_.open(*device_, kf::kGenericRead | kf::kGenericWrite);
  }

  void rewrite_block(Reader& in) {
    DEVICE_SHARED_DATA& block = *sys::device_extension(*device_).Shared;
    const std::vector<std::byte> pattern = in.bytes(1 + in.u8());
    auto* bytes = reinterpret_cast<std::byte*>(&block);
    for (std::size_t i = 0; i < sizeof block; ++i) bytes[i] = pattern[i % pattern.size()];
  }

  fuzz::BoardRig rig_;
  kf::TestBench& bench_ = rig_.bench();
  board::VirtualClock& clock_ = rig_.clock();
  kf::Device* const device_ = &rig_.device();
  Closer closer_{bench_};
  kf::FileHandle control_;
  kf::FileHandle plain_;
  kf::ObjectHandle event_handle_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One rig for the whole run, brought up once and never torn down: the
  // process ends with the run.
  static Rig& rig = *new Rig;
  Reader in(std::span(data, size));
  rig.run(in);
  return 0;
}
