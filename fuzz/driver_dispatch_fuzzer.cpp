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
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/shared_block.h"
#include "common/client_writable_values.h"
#include "platform/board/board_bus.h"
#include "platform/board/board_clock.h"
#include "platform/kernel/framework.h"
#include "platform/kernel/test_bench.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/driver.h"

namespace {

using namespace zyn;

constexpr std::array kCodes{
    IOCTL_GET_SHARED_BLOCK,    IOCTL_REG_VALUE_READ,        IOCTL_REG_VALUE_WRITE,     IOCTL_PHYS_READ,
    IOCTL_PHYS_WRITE,          IOCTL_EVENT_ATTACH,          IOCTL_EVENT_DETACH,        IOCTL_RESERVED_GET,
    IOCTL_RESERVED_SET,        IOCTL_NOTIFY_PROPERTY_CHANGED, IOCTL_GET_LOCATION_INFO, IOCTL_FLASH_WRITE_BLOCK,
    IOCTL_USER_AREA_READ,      IOCTL_USER_AREA_WRITE,       IOCTL_GET_REGISTER_MAPPINGS, IOCTL_GET_EVENT_COUNTS,
    IOCTL_DIINT_SET_TRIG_EDGE,
    IOCTL_DI_SET_COS_ENABLED,  IOCTL_DI_SET_PATTERN,        IOCTL_DI_SET_FILTER,         IOCTL_DI_READ_PORTS,
    IOCTL_DO_WRITE_PORTS,      IOCTL_DO_READ_BACK_PORTS,    IOCTL_DI_SNAP_START,         IOCTL_DI_SNAP_STOP,
    IOCTL_COUNTER_SET_PROPERTY, IOCTL_COUNTER_START,        IOCTL_COUNTER_READ,          IOCTL_COUNTER_RESET};

constexpr std::size_t kMaxBuffer = 5000;  // past the largest request (a firmware block)

// Takes values from the fuzz input; zeros once it is used up.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  bool empty() const { return at_ == data_.size(); }
  std::uint8_t u8() { return at_ < data_.size() ? data_[at_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | (static_cast<std::uint32_t>(u16()) << 16); }
  std::vector<std::byte> bytes(std::size_t count) {
    std::vector<std::byte> out(count);
    for (std::byte& b : out) b = std::byte{u8()};
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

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
    board::BoardConfig config;
    config.location = {1, 3, 0, "PCI bus 1, device 3, function 0"};
    config.state_directory = bench_.state_directory();
    board_ = &bus_.add(std::move(config));
    if (bench_.load_driver(&sys::driver_entry, u"Zyn48ios") != nt::kSuccess) std::abort();
    device_ = &bench_.add_device(*board_);
    if (bench_.start_device(*device_) != nt::kSuccess) std::abort();
    std::memcpy(&brought_up_, sys::device_extension(*device_).Shared, sizeof brought_up_);
    event_handle_ = bench_.process().handles().insert(
        std::make_shared<kf::KernelEvent>(kf::EventType::Synchronization, false));
    open_handles();
  }

  const std::filesystem::path& state_directory() const { return bench_.state_directory(); }

  void run(Reader& in) {
    for (unsigned steps = 0; steps < 64 && !in.empty(); ++steps) {
      switch (in.u8() % 5) {
        case 0: request(in); break;
        case 1: rewrite_block(in); break;
        case 2: interrupt(in.u32()); break;
        case 3: board_->set_di(in.u8() % 2, in.u8()); break;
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
    board_->clear_faults();
    board_->set_di(0, 0);
    board_->set_di(1, 0);
    std::memcpy(sys::device_extension(*device_).Shared, &brought_up_, sizeof brought_up_);
    open_handles();
  }

  std::uint32_t code(Reader& in) {
    const std::uint8_t pick = in.u8();
    const std::uint32_t listed = kCodes[pick % kCodes.size()];
    if (pick < 200) return listed;
    if (pick < 230) return listed ^ (in.u8() & 0x3u) ^ ((in.u8() & 0x3u) << 14);
    return in.u32();
  }

  struct Sent {
    kf::SentRequest request;
    std::uint32_t code;
    std::size_t output_length;
  };

  Sent send(Reader& in, const kf::FileHandle& file) {
    const std::uint32_t request_code = code(in);
    std::vector<std::byte> input = in.bytes(in.u16() % kMaxBuffer);
    const std::size_t output_length = in.u16() % kMaxBuffer;
    // Event records name the run's one event handle now and then.
    if (request_code == IOCTL_EVENT_ATTACH && input.size() >= 16 && (input[0] & std::byte{1}) != std::byte{0})
      std::memcpy(input.data() + 8, &event_handle_, sizeof event_handle_);
    // Setting requests name one of the stored settings now and then: a
    // name is too long for the fuzzer to guess.
    if (request_code == IOCTL_REG_VALUE_WRITE && input.size() >= kRegValueWriteDataOffset &&
        (input[0] & std::byte{1}) != std::byte{0})
      name_a_setting(std::span(input).subspan(offsetof(RegValueWriteHeader, Name), sizeof(RegValueWriteHeader::Name)),
                     input[1]);
    if (request_code == IOCTL_REG_VALUE_READ && input.size() >= 2 && (input[0] & std::byte{1}) != std::byte{0})
      name_a_setting(input, input[1]);
    Sent sent{bench_.send(file, request_code, input, output_length), request_code, output_length};
    clock_.advance(std::chrono::milliseconds(1));
    bench_.run_work_items();
    return sent;
  }

  // Writes the stored setting `pick` chooses, zero-terminated, at the start of
  // `field` when it fits there.
  static void name_a_setting(std::span<std::byte> field, std::byte pick) {
    const std::u16string_view name = kStoredValues[std::to_integer<std::size_t>(pick) % kStoredValues.size()].name;
    const std::size_t bytes = (name.size() + 1) * sizeof(char16_t);
    if (bytes > field.size()) return;
    std::memcpy(field.data(), name.data(), name.size() * sizeof(char16_t));
    std::memset(field.data() + name.size() * sizeof(char16_t), 0, sizeof(char16_t));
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

  void interrupt(std::uint32_t status) {
    if (status != 0) board_->inject(board::Fault::interrupt_storm(status, 1));
    bench_.service_interrupts();
  }

  board::VirtualClock clock_;
  board::BoardBus bus_{clock_};
  kf::TestBench bench_;
  Closer closer_{bench_};
  board::Board* board_ = nullptr;
  kf::Device* device_ = nullptr;
  DEVICE_SHARED_DATA brought_up_{};
  kf::FileHandle control_;
  kf::FileHandle plain_;
  kf::ObjectHandle event_handle_ = 0;
};

// The rig's state directory (the flash file and the system database), removed
// when the run ends: the rig itself is never torn down.
std::filesystem::path rig_directory;

void remove_rig_directory() {
  std::error_code error;
  std::filesystem::remove_all(rig_directory, error);
  if (error) std::fprintf(stderr, "could not remove %s: %s\n", rig_directory.c_str(), error.message().c_str());
}

Rig& bring_up_rig() {
  Rig& rig = *new Rig;
  rig_directory = rig.state_directory();
  std::atexit(remove_rig_directory);
  return rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One rig for the whole run, brought up once and never torn down: the
  // process ends with the run.
  static Rig& rig = bring_up_rig();
  Reader in(std::span(data, size));
  rig.run(in);
  return 0;
}
