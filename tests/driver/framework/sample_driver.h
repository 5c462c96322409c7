#pragma once
// A small driver that exercises the framework the way a board driver does:
// requests completed at once, later from a system thread, or at passive level
// from a work item; an interrupt that latches status and defers the rest; a
// shared block mapped into every opener; events referenced by handle.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/kernel/framework.h"

namespace zyn::kf::sample {

constexpr std::uint32_t code(std::uint32_t access, std::uint32_t function) {
  return 0x8000u << 16 | access << 14 | function << 2;
}
constexpr std::uint32_t kRead = 1;
constexpr std::uint32_t kWrite = 2;

inline constexpr std::uint32_t kEcho = code(kRead, 0x801);               // output = input, at once
inline constexpr std::uint32_t kPendUntilRelease = code(kRead, 0x802);   // a system thread completes it
inline constexpr std::uint32_t kRelease = code(kRead, 0x803);            // lets that thread go
inline constexpr std::uint32_t kRunAtPassive = code(kRead, 0x804);       // a work item completes it
inline constexpr std::uint32_t kRegistryAtDispatch = code(kRead, 0x805); // a registry call in dispatch
inline constexpr std::uint32_t kCompleteTwice = code(kRead, 0x806);
inline constexpr std::uint32_t kLeakPool = code(kRead, 0x807);
inline constexpr std::uint32_t kSharedAddress = code(kRead, 0x808);      // 8 bytes: the caller's mapping
inline constexpr std::uint32_t kAttachEvent = code(kRead, 0x809);        // 8 bytes in: an event handle
inline constexpr std::uint32_t kSignalEvents = code(kRead, 0x80A);       // sets every attached event
inline constexpr std::uint32_t kWriteRegister = code(kWrite, 0x80B);     // u32 offset, u32 value
inline constexpr std::uint32_t kBlockUntilFlag = code(kRead, 0x80C);     // spins under the device lock
inline constexpr std::uint32_t kTouchAfterCompletion = code(kRead, 0x80D);
inline constexpr std::uint32_t kPeekShared = code(kRead, 0x80E);         // u32 offset in: that shared byte out

inline constexpr std::size_t kSharedBytes = 3624;
inline constexpr Guid kInterfaceClass{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

struct SampleDevice {
  Device* device = nullptr;
  Interrupt* interrupt = nullptr;
  void* window = nullptr;
  std::size_t window_length = 0;
  std::uint32_t interrupt_level = 0;
  PowerState last_d0_entry_from = PowerState::Working;
  std::uint8_t* shared = nullptr;
  MemoryDescriptor* shared_descriptor = nullptr;
  unsigned open_files = 0;  // under the device lock
  bool cleaned_up = false;
  std::uint32_t latched = 0;  // status bits taken by the service routine
  std::atomic<Request*> pending{nullptr};
  std::atomic<bool> release{false};
  std::atomic<bool> flag{false};
  std::atomic<bool> in_dispatch{false};
  std::atomic<unsigned> closes{0};
  std::atomic<bool> close_overlapped_dispatch{false};
  // What the routines observed, on whichever thread ran them.
  std::atomic<Irql> service_irql{Irql::Passive};
  std::atomic<Irql> deferred_irql{Irql::Passive};
  std::atomic<std::uint32_t> deferred_bits{0};
  std::atomic<unsigned> deferred_runs{0};
  bool deferred_overlapped_dispatch = false;
  std::uint32_t stop_actions = 0;
};

struct SampleFile {
  UserAddress shared_user = 0;
  EventReference event;
};

nt::Status driver_entry(Driver& driver, std::u16string_view registry_path);

}  // namespace zyn::kf::sample
