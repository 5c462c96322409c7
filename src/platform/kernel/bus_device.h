#pragma once
// The contract between the kernel framework and a device on the simulated PCI
// bus. A board model implements BusDevice; the framework routes the driver's
// register accesses to it, maps its windows and wires its interrupt line to the
// driver's interrupt object.
//
// Threading: read() and write() may be called from any thread at any time and
// must be safe against each other and against the device's own stimulus. A
// device reports line changes through InterruptLine::line_changed() *after*
// releasing every lock of its own: the framework may take the interrupt on the
// reporting thread, as a processor does, and its service routine then accesses
// the device on that thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zyn::kf {

enum class ResourceType : std::uint8_t {
  Memory,
  Port,
  Interrupt,
  DeviceSpecific,
};

// One entry of a resource list as the bus reports it. Memory and port ranges
// use start and length; an interrupt uses level and vector.
struct ResourceDescriptor {
  ResourceType type = ResourceType::Memory;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint32_t level = 0;
  std::uint32_t vector = 0;
};

// Where the device sits on its bus: the bus-number, address and
// location-information device properties are derived from this.
struct BusLocation {
  std::uint32_t bus = 0;
  std::uint32_t slot = 0;      // PCI device number
  std::uint32_t function = 0;  // PCI function number
  std::string location_text;   // the bus's text describing where the board sits
};

// A register window: its physical range on the bus and the memfd that holds
// its live register image (page-aligned length, offset 0 = window offset 0).
struct WindowMemory {
  std::uint64_t physical = 0;
  std::uint64_t length = 0;  // bytes of registers; the memfd may be larger (page rounded)
  int memfd = -1;
  std::uint64_t memfd_length = 0;
};

class InterruptLine {
 public:
  virtual ~InterruptLine() = default;
  // The device's level line changed. May run the interrupt's service routine
  // (and its deferred routine) on the calling thread, which then waits for
  // nothing but the interrupt lock.
  virtual void line_changed(bool asserted) = 0;
};

class BusDevice {
 public:
  virtual ~BusDevice() = default;

  virtual BusLocation location() const = 0;
  // The resource lists the bus hands the driver at prepare-hardware time.
  virtual std::vector<ResourceDescriptor> raw_resources() const = 0;
  virtual std::vector<ResourceDescriptor> translated_resources() const = 0;

  // The device's register windows, in the device's own numbering.
  virtual std::size_t window_count() const = 0;
  virtual WindowMemory window(std::size_t index) const = 0;

  // A register access of width 1, 2 or 4 bytes at an offset of a window. The
  // device applies the register's side effects and keeps the image current.
  virtual std::uint32_t read(std::size_t window, std::uint64_t offset, unsigned width) = 0;
  virtual void write(std::size_t window, std::uint64_t offset, unsigned width,
                     std::uint32_t value) = 0;

  // Connects the device's interrupt line (nullptr disconnects).
  virtual void connect_interrupt(InterruptLine* line) = 0;
  virtual bool interrupt_asserted() const = 0;
};

}  // namespace zyn::kf
