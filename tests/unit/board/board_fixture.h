/*
 * Gives each board test a Board driven by a VirtualClock, with its state directory inside a fresh
 * temporary directory and its interrupt line connected to a RecordingLine. BoardTest builds the
 * board in its constructor, so every test starts with one. make_board(config) replaces it and
 * moves the line over to the new board. The register helpers pass a window, an offset and a width
 * of 1 or 4 bytes to Board::read and Board::write. status and acknowledge read and write the
 * int_status(0) register of the I/O window.
 */
#pragma once
// A board on a virtual clock with its flash in a private temporary directory,
// and a recording interrupt line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "common/board_registers.h"
#include "platform/board/board.h"

namespace zyn::board::test {

using namespace std::chrono_literals;
namespace regs = board_regs;
namespace io = board_regs::io;

// Keeps every line_changed call in arrival order, guarded by a mutex; changes() hands out a copy
// taken under that lock.
class RecordingLine final : public kf::InterruptLine {
 public:
  void line_changed(bool asserted) override {
    const std::scoped_lock lock(mutex_);
    changes_.push_back(asserted);
  }
  std::vector<bool> changes() const {
    const std::scoped_lock lock(mutex_);
    return changes_;
  }
  bool level() const {
    const std::scoped_lock lock(mutex_);
    // A line that has never reported a change counts as not asserted.
    return !changes_.empty() && changes_.back();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<bool> changes_;
};

class TempDirectory {
 public:
  TempDirectory() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("zyn-board-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted so that only one object removes the directory.
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() { make_board(); }
  // The body runs before the members are destroyed, so the board stops pointing at line before the
  // line itself goes away.
  ~BoardTest() override { board->connect_interrupt(nullptr); }

  BoardConfig default_config() const {
    BoardConfig config;
    config.switch_value = 5;
    config.location = {2, 7, 0, "PCI bus 2, device 7, function 0"};
    config.state_directory = state.path();
    return config;
  }

  void make_board(BoardConfig config) {
    // The old board is destroyed before the new one is built, so two boards never exist at once
    // over the same state directory.
    if (board) board->connect_interrupt(nullptr);
    board.reset();
    board = std::make_unique<Board>(std::move(config), clock);
    board->connect_interrupt(&line);
  }
  void make_board() { make_board(default_config()); }

  std::uint8_t read8(std::size_t window, std::uint64_t offset) {
    return static_cast<std::uint8_t>(board->read(window, offset, 1));
  }
  std::uint32_t read32(std::size_t window, std::uint64_t offset) { return board->read(window, offset, 4); }
  void write8(std::size_t window, std::uint64_t offset, std::uint8_t value) { board->write(window, offset, 1, value); }
  void write32(std::size_t window, std::uint64_t offset, std::uint32_t value) {
    board->write(window, offset, 4, value);
  }

  std::uint32_t status() { return read32(regs::kIoWindow, io::int_status(0)); }
  void acknowledge(std::uint32_t bits) { write32(regs::kIoWindow, io::int_status(0), bits); }

  // Declared before board, so state and clock are built before the board and destroyed after it.
  TempDirectory state;
  VirtualClock clock;
  RecordingLine line;
  std::unique_ptr<Board> board;
};

}  // namespace zyn::board::test
