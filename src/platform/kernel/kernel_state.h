#pragma once
// Framework-internal: the kernel's books. Which memory is memfd-backed (shared
// pool, mapped register windows), what each driver and device holds (pool,
// descriptors, user mappings), the board windows on the bus, the system
// threads, and the requests recently completed.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/kernel/bus_device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/memory_descriptor.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/process.h"

namespace zyn::kf {

class Device;
class Driver;
class Request;

// What allocations, descriptors and mappings count against: a driver or a device.
class ResourceOwner {
 public:
  explicit ResourceOwner(std::string name) : name_(std::move(name)) {}
  virtual ~ResourceOwner() = default;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

std::size_t page_size();
std::size_t round_up_to_pages(std::size_t length);

// A memfd that closes itself.
class Memfd {
 public:
  // A new memfd of length bytes; fd() is -1 when none could be made.
  Memfd(const char* name, std::size_t length);
  ~Memfd();
  Memfd(const Memfd&) = delete;
  Memfd& operator=(const Memfd&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Memory that user mappings can reach: kernel addresses [start, start + length)
// are bytes [fd_offset, fd_offset + length) of fd. Register windows also name
// the board and window their accesses go to.
struct Region {
  std::uintptr_t start = 0;
  std::size_t length = 0;
  int fd = -1;
  std::size_t fd_offset = 0;
  void* mapping = nullptr;  // the page-aligned mmap behind the region
  std::size_t mapping_length = 0;
  BusDevice* bus = nullptr;
  std::size_t window = 0;
  const ResourceOwner* owner = nullptr;
  std::shared_ptr<Memfd> memfd;  // shared pool: the memfd the region owns
};

struct PoolEntry {
  std::size_t size = 0;
  PoolType type = PoolType::NonPaged;
  std::uint32_t tag = 0;
  const ResourceOwner* owner = nullptr;
};

struct UserMapping {
  Process* process = nullptr;
  UserAddress address = 0;
  UserAddress mapping = 0;
  std::size_t mapping_length = 0;
  MemoryDescriptor* descriptor = nullptr;
};

// A board window on the bus: what map_io_space can map.
struct BusWindow {
  BusDevice* bus = nullptr;
  std::size_t index = 0;
  WindowMemory memory;
};

class Kernel::State {
 public:
  // Regions by start address (read by every register access).
  mutable std::shared_mutex regions_mutex;
  std::map<std::uintptr_t, Region> regions;
  // The region holding [address, address + length), or nullptr; regions_mutex held.
  const Region* find_region(std::uintptr_t address, std::size_t length) const;

  std::mutex mutex;  // guards everything below
  std::unordered_map<void*, PoolEntry> pool;
  std::unordered_map<MemoryDescriptor*, const ResourceOwner*> descriptors;
  std::vector<UserMapping> user_mappings;
  std::vector<BusWindow> bus_windows;
  std::deque<std::unique_ptr<Request>> completed_requests;
  std::vector<std::unique_ptr<Driver>> drivers;
  std::vector<std::unique_ptr<Device>> devices;

  std::mutex threads_mutex;
  std::condition_variable threads_done;
  std::size_t running_threads = 0;

  // Reports what owner still holds (pool, descriptors, mappings) and forgets it.
  void report_leaks(const ResourceOwner& owner);
};

// The kernel in existence: its books.
Kernel::State& kernel_state();

}  // namespace zyn::kf
