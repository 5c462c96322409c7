/*
 * Puts the driver on a test bench in front of one simulated board and gives each test a way to
 * build request input and to list the register accesses the driver makes. The bench is handed the
 * RecordingBoard rather than the board itself, so every driver access to a register passes through
 * it. Tests call start_recording, send requests, then compare stop_recording's list with a vector
 * of RegisterAccess values. Members are built in declaration order, so the state directory and the
 * clock exist before the bus that uses them. They are destroyed in reverse order, so the bench
 * goes before the recorder and board it refers to, and the directory goes last.
 */
#pragma once
// The driver on the test bench with one simulated board, started, and two
// handles: `control` (opened for writing, holds control access) and `reader`
// (read and write data, no control access). The board sits behind a recorder
// that can list the driver's register accesses in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/board_registers.h"
#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "common/shared_block.h"
#include "platform/board/board_bus.h"
#include "platform/board/board_clock.h"
#include "platform/kernel/framework.h"
#include "platform/kernel/test_bench.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/driver.h"

namespace zyn::sys::test {

// One register access as the driver made it. The window index, offset and width are kept exactly
// as passed to read or write, and `write` tells the two apart.
struct RegisterAccess {
  std::size_t window;
  std::uint64_t offset;
  unsigned width;
  bool write;
  // The defaulted comparison lets a recorded list be checked against an expected vector with a
  // single EXPECT_EQ.
  bool operator==(const RegisterAccess&) const = default;
};

// Passes everything to the board; while recording, notes each register access.
class RecordingBoard final : public kf::BusDevice {
 public:
  // Holds only a reference, so the board must outlive the recorder; in RequestsTest the bus that
  // owns the board is declared, and so destroyed, after it.
  explicit RecordingBoard(board::Board& board) : board_(board) {}

  kf::BusLocation location() const override { return board_.location(); }
  std::vector<kf::ResourceDescriptor> raw_resources() const override { return board_.raw_resources(); }
  std::vector<kf::ResourceDescriptor> translated_resources() const override { return board_.translated_resources(); }
  std::size_t window_count() const override { return board_.window_count(); }
  kf::WindowMemory window(std::size_t index) const override { return board_.window(index); }
  // The access is noted before it is forwarded, so it is listed even when the board's read or
  // write has side effects.
  std::uint32_t read(std::size_t window, std::uint64_t offset, unsigned width) override {
    note({window, offset, width, false});
    return board_.read(window, offset, width);
  }
  void write(std::size_t window, std::uint64_t offset, unsigned width, std::uint32_t value) override {
    note({window, offset, width, true});
    board_.write(window, offset, width, value);
  }
  void connect_interrupt(kf::InterruptLine* line) override { board_.connect_interrupt(line); }
  bool interrupt_asserted() const override { return board_.interrupt_asserted(); }

  // Clearing here discards whatever stop_recording left in the moved-from vector, so each
  // recording starts from an empty list.
  void start_recording() {
    std::lock_guard lock(mutex_);
    accesses_.clear();
    recording_ = true;
  }
  // The list is moved out rather than copied. A second call without a new start_recording can
  // therefore return an empty or leftover list.
  std::vector<RegisterAccess> stop_recording() {
    std::lock_guard lock(mutex_);
    recording_ = false;
    return std::move(accesses_);
  }

 private:
  // Takes the same lock as start and stop, so an access noted from another thread is either fully
  // in a recording or left out of it.
  void note(const RegisterAccess& access) {
    std::lock_guard lock(mutex_);
    if (recording_) accesses_.push_back(access);
  }

  board::Board& board_;
  // Guards recording_ and accesses_, which the test thread and any thread the driver accesses
  // registers on share.
  std::mutex mutex_;
  bool recording_ = false;
  std::vector<RegisterAccess> accesses_;
};

// A temporary directory that serves as the board's state directory and is removed with everything
// in it when the fixture goes away.
class FlashDirectory {
 public:
  FlashDirectory() {
    std::random_device random;
    // The random suffix keeps fixtures that run at the same time, in one process or several, from
    // sharing a directory.
    path_ = std::filesystem::temp_directory_path() / ("zyn-requests-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~FlashDirectory() {
    // The error_code overload keeps the destructor from throwing when removal fails; the failure
    // is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FlashDirectory(const FlashDirectory&) = delete;
  FlashDirectory& operator=(const FlashDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The access the `control` handle is opened with; `reader` gets the data-only mask below and so
// does not hold control access.
inline constexpr kf::AccessMask kControlAccess = kf::kGenericRead | kf::kGenericWrite;
inline constexpr kf::AccessMask kDataAccess = kf::kFileReadData | kf::kFileWriteData;

// Little-endian request input built from u32 fields and bytes.
class Input {
 public:
  // Appends the value's object bytes in the host's order. For example, u32(1) on a little-endian
  // host adds 01 00 00 00.
  Input& u32(std::uint32_t value) {
    const auto* bytes = reinterpret_cast<const std::byte*>(&value);
    data_.insert(data_.end(), bytes, bytes + sizeof value);
    return *this;
  }
  Input& u64(std::uint64_t value) {
    const auto* bytes = reinterpret_cast<const std::byte*>(&value);
    data_.insert(data_.end(), bytes, bytes + sizeof value);
    return *this;
  }
  Input& bytes(std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t v : values) data_.push_back(std::byte{v});
    return *this;
  }
  Input& zeros(std::size_t count) {
    data_.insert(data_.end(), count, std::byte{0});
    return *this;
  }
  std::span<const std::byte> span() const { return data_; }
  // The implicit conversion lets an Input be passed straight to send. The span points into data_,
  // so it is valid only while the Input lives and is not appended to.
  operator std::span<const std::byte>() const { return data_; }

 private:
  std::vector<std::byte> data_;
};

class RequestsTest : public ::testing::Test {
 protected:
  // The order matters. The recorder must wrap the board before add_device so the driver only ever
  // sees the recorder, and the device must be started before handles are opened. A failed ASSERT
  // returns from SetUp and leaves the later members unset.
  void SetUp() override {
    board::BoardConfig config;
    config.location = {1, 3, 0, "PCI bus 1, device 3, function 0"};
    config.state_directory = flash.path();
    board = &bus.add(std::move(config));
    recorder = std::make_unique<RecordingBoard>(*board);
    ASSERT_EQ(bench.load_driver(&driver_entry, u"Zyn48ios"), nt::kSuccess);
    device = &bench.add_device(*recorder);
    ASSERT_EQ(bench.start_device(*device), nt::kSuccess);
    control = bench.open(*device, kControlAccess);
    reader = bench.open(*device, kDataAccess);
  }

  // Handles are closed before the device is removed, and only those that SetUp actually opened.
  void TearDown() override {
    if (control) bench.close(control);
    if (reader) bench.close(reader);
    bench.remove_device(*device);
  }

  DEVICE_EXTENSION& extension() { return device_extension(*device); }
  DEVICE_SHARED_DATA& block() { return *extension().Shared; }

  // Work items the request queued are run before waiting, so a request finished by a work item
  // completes on the test thread. A request that does not complete fails the test without stopping
  // it.
  kf::SentRequest send(const kf::FileHandle& file, std::uint32_t code, std::span<const std::byte> input = {},
                       std::size_t output_length = 0) {
    kf::SentRequest sent = bench.send(file, code, input, output_length);
    bench.run_work_items();
    EXPECT_TRUE(sent.wait());
    return sent;
  }

  // Reads the board directly, not through the recorder, so the test's own checks never show up in
  // a recorded list.
  std::uint32_t io_register(std::uint32_t offset) { return board->read(board_regs::kIoWindow, offset, 4); }
  void set_io_register(std::uint32_t offset, std::uint32_t value) {
    board->write(board_regs::kIoWindow, offset, 4, value);
  }

  // The declaration order sets both the build order and the reverse teardown order described at
  // the top of the file.
  FlashDirectory flash;
  board::VirtualClock clock;
  board::BoardBus bus{clock};
  board::Board* board = nullptr;
  std::unique_ptr<RecordingBoard> recorder;
  kf::TestBench bench;
  kf::Device* device = nullptr;
  kf::FileHandle control;
  kf::FileHandle reader;
};

}  // namespace zyn::sys::test
