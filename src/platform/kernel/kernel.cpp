/*
 * Holds the single kernel of the process behind an atomic pointer, plus the framework's books in
 * State. Constructing a second kernel, or asking for one when none exists, aborts. The leak report
 * strips everything an owner still holds from those books while the locks are held, then reports
 * and releases it after they are dropped. Teardown waits for system threads, reports the requests
 * devices still hold, destroys the books and clears the pointer last.
 */
#include "platform/kernel/kernel.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kernel/object_impl.h"
#include "platform/kernel/register_window_cache.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

void destroy_descriptor(MemoryDescriptor* descriptor);

namespace {

std::atomic<Kernel*> the_kernel{nullptr};

std::string tag_text(std::uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((tag >> (8 * i)) & 0xFFu);
    text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return text;
}

}  // namespace

Kernel::State& kernel_state() { return Kernel::current().state(); }

const Region* Kernel::State::find_region(std::uintptr_t address, std::size_t length) const {
  // upper_bound finds the first region starting after address, so only the region before it can
  // hold the address. Example: a region at 0x1000 of length 0x100 with address 0x1080 gives offset
  // 0x80; length 0x80 fits, 0x81 does not.
  auto after = regions.upper_bound(address);
  if (after == regions.begin()) return nullptr;
  const Region& region = std::prev(after)->second;
  const std::uintptr_t offset = address - region.start;
  // Testing offset first keeps region.length - offset from underflowing. Comparing against the
  // remaining space rather than offset + length keeps a huge length from wrapping.
  if (offset > region.length || length > region.length - offset) return nullptr;
  return &region;
}

void Kernel::State::report_leaks(const ResourceOwner& owner) {
  std::vector<std::pair<void*, PoolEntry>> pool_leaks;
  std::vector<MemoryDescriptor*> descriptor_leaks;
  std::vector<UserMapping> mapping_leaks;
  {
    std::lock_guard lock(mutex);
    for (auto it = pool.begin(); it != pool.end();) {
      if (it->second.owner == &owner) {
        pool_leaks.emplace_back(*it);
        it = pool.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = descriptors.begin(); it != descriptors.end();) {
      if (it->second == &owner) {
        descriptor_leaks.push_back(it->first);
        it = descriptors.erase(it);
      } else {
        ++it;
      }
    }
    // A user mapping counts as leaked only when it was made from one of this owner's leaked
    // descriptors, so the loop below can unmap it before that descriptor is destroyed.
    std::erase_if(user_mappings, [&](const UserMapping& mapping) {
      for (MemoryDescriptor* leaked : descriptor_leaks) {
        if (mapping.descriptor == leaked) {
          mapping_leaks.push_back(mapping);
          return true;
        }
      }
      return false;
    });
  }
  std::vector<Region> region_leaks;
  {
    std::unique_lock lock(regions_mutex);
    for (auto it = regions.begin(); it != regions.end();) {
      // Only register-window regions, where bus is set, are taken here; shared pool regions are
      // released through their pool entry below.
      if (it->second.owner == &owner && it->second.bus != nullptr) {
        region_leaks.push_back(std::move(it->second));
        it = regions.erase(it);
        forget_remembered_windows();
      } else {
        ++it;
      }
    }
  }
  for (const auto& [memory, entry] : pool_leaks) {
    report_violation(Violation::PoolLeak, owner.name() + " left " + std::to_string(entry.size) +
                                              " bytes of pool tagged '" + tag_text(entry.tag) + "' allocated");
    // Shared pool is an mmap registered as a region keyed by its address, so its mapping and
    // region both go. Other pool types are released with free.
    if (entry.type == PoolType::Shared) {
      std::unique_lock lock(regions_mutex);
      auto found = regions.find(reinterpret_cast<std::uintptr_t>(memory));
      ::munmap(found->second.mapping, found->second.mapping_length);
      regions.erase(found);
    } else {
      std::free(memory);
    }
  }
  for (const UserMapping& mapping : mapping_leaks) {
    report_violation(Violation::MappingLeak, owner.name() + " left a user mapping in process " +
                                                 std::to_string(mapping.process->id()));
    mapping.process->unmap_memory(mapping.mapping, mapping.mapping_length);
  }
  for (MemoryDescriptor* descriptor : descriptor_leaks) {
    report_violation(Violation::DescriptorLeak, owner.name() + " left a memory descriptor of " +
                                                    std::to_string(descriptor->length()) + " bytes allocated");
    destroy_descriptor(descriptor);
  }
  for (const Region& region : region_leaks) {
    report_violation(Violation::MappingLeak, owner.name() + " left " + std::to_string(region.length) +
                                                 " bytes of a register window mapped");
    ::munmap(region.mapping, region.mapping_length);
  }
}

Kernel::Kernel(const KernelOptions& options)
    : options_(options), registry_(options.state_directory), state_(std::make_unique<State>()) {
  Kernel* expected = nullptr;
  if (!the_kernel.compare_exchange_strong(expected, this)) {
    std::fprintf(stderr, "zyn kernel: a second kernel in one process\n");
    std::abort();
  }
}

Kernel::~Kernel() {
  // If system threads remain after a minute, the kernel aborts rather than destroying the state
  // below while they are still running.
  if (!wait_for_system_threads(std::chrono::minutes(1))) {
    std::fprintf(stderr, "zyn kernel: system threads still running at shutdown\n");
    std::abort();
  }
  for (Device* device : pnp_.devices()) {
    std::size_t outstanding = 0;
    {
      std::lock_guard lock(device->impl().mutex);
      outstanding = device->impl().outstanding.size();
    }
    // Requests still held are only reported here, not released.
    if (outstanding != 0) {
      report_violation(Violation::RequestLeak, device->impl().name() + " still holds " +
                                                   std::to_string(outstanding) + " requests at shutdown");
    }
  }
  state_.reset();
  forget_remembered_windows();  // a next kernel may map its windows at the same addresses
  // Cleared last; from here on a new Kernel may be constructed and current() aborts.
  the_kernel.store(nullptr);
}

Kernel& Kernel::current() {
  Kernel* kernel = the_kernel.load();
  if (kernel == nullptr) {
    std::fprintf(stderr, "zyn kernel: a kernel service called with no kernel in existence\n");
    std::abort();
  }
  return *kernel;
}

std::size_t Kernel::system_thread_count() const {
  std::lock_guard lock(state_->threads_mutex);
  return state_->running_threads;
}

bool Kernel::wait_for_system_threads(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->threads_mutex);
  // The predicate guards against spurious wakeups and returns true at once when no system thread
  // runs.
  return state_->threads_done.wait_for(lock, timeout, [&] { return state_->running_threads == 0; });
}

}  // namespace zyn::kf
