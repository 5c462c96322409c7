/*
 * Simulates a bus board with two register windows, each backed by one page of an anonymous memfd
 * mapped into this process; window() hands out that descriptor along with the page size. Every
 * register access goes through read or write, which copy bytes to or from the page and append an
 * Access record under the mutex, and tests compare log() against the accesses they expect. raise
 * latches status bits into the 32-bit word at offset 0 of window 0 and tells the connected
 * InterruptLine the line went high. A 4-byte write to that word clears the written bits and drops
 * the line once none remain.
 */
#pragma once
// A small bus device for the framework's own tests: two register windows on
// memfds, every access logged, and an interrupt status register at offset 0 of
// window 0 (write the bits to acknowledge) that drives a level line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/kernel/bus_device.h"

namespace zyn::kf::testing {

// One logged access: width is in bytes, and value is what a read returned or what a write
// supplied. The defaulted equality lets a test compare whole logs.
struct Access {
  std::size_t window;
  std::uint64_t offset;
  unsigned width;
  bool write;
  std::uint32_t value;
  friend bool operator==(const Access&, const Access&) = default;
};

class FakeBusDevice final : public BusDevice {
 public:
  static constexpr std::uint64_t kWindow0 = 0xF0000000;
  static constexpr std::uint64_t kWindow1 = 0xF0002000;
  static constexpr std::uint64_t kWindowLength = 0x100;
  static constexpr std::uint32_t kInterruptLevel = 11;

  // Each window gets a full page, although only kWindowLength bytes of it are advertised.
  explicit FakeBusDevice(std::uint32_t slot = 5) : slot_(slot) {
    for (auto& window : windows_) {
      window.fd = ::memfd_create("fake-window", MFD_CLOEXEC);
      if (window.fd < 0 || ::ftruncate(window.fd, kPage) != 0) throw std::runtime_error("memfd");
      void* image = ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, window.fd, 0);
      if (image == MAP_FAILED) throw std::runtime_error("mmap");
      window.image = static_cast<std::uint8_t*>(image);
    }
  }
  ~FakeBusDevice() override {
    for (auto& window : windows_) {
      ::munmap(window.image, kPage);
      ::close(window.fd);
    }
  }

  BusLocation location() const override { return BusLocation{3, slot_, 0, "PCI bus 3, device 5, function 0"}; }
  // Raw and translated lists are the same, so window addresses pass through untranslated.
  std::vector<ResourceDescriptor> raw_resources() const override { return resources(); }
  std::vector<ResourceDescriptor> translated_resources() const override { return resources(); }
  std::size_t window_count() const override { return 2; }
  WindowMemory window(std::size_t index) const override {
    return WindowMemory{index == 0 ? kWindow0 : kWindow1, kWindowLength, windows_[index].fd, kPage};
  }

  // Copies width bytes into a zeroed word, so narrower reads come back zero-extended on a
  // little-endian host: bytes 34 12 read at width 2 give 0x1234.
  std::uint32_t read(std::size_t window, std::uint64_t offset, unsigned width) override {
    std::lock_guard lock(mutex_);
    std::uint32_t value = 0;
    std::memcpy(&value, windows_[window].image + offset, width);
    log_.push_back(Access{window, offset, width, false, value});
    return value;
  }

  void write(std::size_t window, std::uint64_t offset, unsigned width, std::uint32_t value) override {
    bool drop = false;
    InterruptLine* line = nullptr;
    {
      std::lock_guard lock(mutex_);
      log_.push_back(Access{window, offset, width, true, value});
      // Only a 4-byte write at offset 0 of window 0 acknowledges; any other write, including a
      // narrower one at offset 0, just stores its bytes in the image.
      if (window == 0 && offset == 0 && width == 4) {
        status_ &= ~value;  // write-to-acknowledge
        // Mirrors the cleared status into the image so later reads of offset 0 see it.
        store_status();
        drop = status_ == 0;
        line = line_;
      } else {
        std::memcpy(windows_[window].image + offset, &value, width);
      }
    }
    // Called after the mutex is released, so interrupt code run by the callback can call read or
    // write without blocking on this non-recursive mutex.
    if (drop && line != nullptr) line->line_changed(false);
  }

  void connect_interrupt(InterruptLine* line) override {
    std::lock_guard lock(mutex_);
    line_ = line;
  }
  bool interrupt_asserted() const override {
    std::lock_guard lock(mutex_);
    return status_ != 0;
  }

  // The board latches interrupt status bits and raises its line.
  void raise(std::uint32_t bits) {
    InterruptLine* line = nullptr;
    {
      std::lock_guard lock(mutex_);
      status_ |= bits;
      store_status();
      line = line_;
    }
    // Signals the line high on every raise, even when status bits were already set.
    if (line != nullptr) line->line_changed(true);
  }

  std::vector<Access> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  void clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
  }
  std::uint8_t* image(std::size_t window) { return windows_[window].image; }

 private:
  static constexpr std::size_t kPage = 4096;
  struct Window {
    int fd = -1;
    std::uint8_t* image = nullptr;
  };

  std::vector<ResourceDescriptor> resources() const {
    return {
        ResourceDescriptor{ResourceType::Memory, kWindow0, kWindowLength, 0, 0},
        ResourceDescriptor{ResourceType::Interrupt, 0, 0, kInterruptLevel, 0x51},
        ResourceDescriptor{ResourceType::Memory, kWindow1, kWindowLength, 0, 0},
    };
  }
  // Keeps status_ and the first four bytes of window 0 in step.
  void store_status() { std::memcpy(windows_[0].image, &status_, sizeof status_); }

  std::uint32_t slot_;
  // Mutable so the const log() and interrupt_asserted() can lock it.
  mutable std::mutex mutex_;
  Window windows_[2];
  std::uint32_t status_ = 0;
  InterruptLine* line_ = nullptr;
  std::vector<Access> log_;
};

}  // namespace zyn::kf::testing
