#pragma once
// DEVICE_EXTENSION: everything the driver keeps for one board, the context of
// the board's device object.
//
// The shared block is not embedded: it sits on pages of its own (shared pool),
// so that the user mapping of SharedMdl reaches nothing else of the driver's
// state. Every process that opens the board can write any byte of that block,
// so every count, offset, length and identity value the driver uses as a bound
// or as a key is a private copy kept here, made at device creation or
// bring-up; the block's copies are only published for the library to read.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/event_ids.h"
#include "common/shared_block.h"
#include "platform/kernel/framework.h"
#include "wnt_sys/file_context.h"
#include "wnt_sys/flash_mailbox.h"
#include "wnt_sys/list_entry.h"

namespace zyn::sys {

// The model counts and register offsets, copied from the model table at
// device creation.
struct BoardModel {
  std::uint32_t WindowCount = 0;
  std::uint32_t DoPortCount = 0;
  std::uint32_t DiPortCount = 0;
  std::uint32_t DiintChannelCount = 0;
  std::uint32_t DiPmPortCount = 0;
  std::uint32_t DiCosPortCount = 0;
  std::uint32_t DiFltPortCount = 0;
  std::uint32_t CntrChannelCount = 0;
  std::uint32_t IntStatusRegCount = 0;
  std::array<std::int32_t, kIntEventIdCount> IntEventIds{};
  std::uint32_t DoRegOffset = 0;
  std::uint32_t DiRegOffset = 0;
  std::uint32_t IntCtrlRegOffset = 0;
};

// The board's identity, found at device creation and bring-up.
struct BoardIdentity {
  std::int32_t DeviceNumber = kDeviceNumberUnassigned;
  std::uint32_t BoardID = 0;
  std::uint32_t BusNumber = 0;
  std::uint32_t SlotNumber = 0;
  std::uint32_t Interrupt = 0;
  std::uint32_t InitOnLoad = 0;
};

// A register window after bring-up: slot k holds the window of kind k.
struct RegisterWindow {
  std::uint64_t PhysAddr = 0;
  std::uint32_t Length = 0;
  void* Va = nullptr;  // uncached kernel mapping; null when not mapped
};

struct DEVICE_EXTENSION {
  kf::Device* Device = nullptr;
  kf::Interrupt* InterruptObject = nullptr;
  // 1 after bring-up completed, 0 before and after release. Read by close
  // and by request handlers outside the PnP callbacks, hence atomic.
  std::atomic<std::uint32_t> HardwareReady{0};
  // FILE_CONTEXTs of the open handles; changed and walked under the device lock.
  ListEntry<FILE_CONTEXT> OpenFileList;
  // Describes the shared block; built at device creation, freed at cleanup
  // (or at the last close when a handle outlives the device's cleanup).
  kf::MemoryDescriptor* SharedMdl = nullptr;
  // The shared block, on pages of its own.
  DEVICE_SHARED_DATA* Shared = nullptr;
  // Register windows, slot k = kind k (private: the block's copies are published only).
  std::array<RegisterWindow, kWindowSlotCount> Windows{};
  // The firmware-block request in progress; handed over by atomic exchange
  // among the queue's stop callback, the holder's close and the block worker.
  std::atomic<kf::Request*> PendingFlashRequest{nullptr};
  // Owned by the one mailbox command in progress: a firmware block from its
  // dispatch until its worker is done with the board, or a user-area request;
  // held past its owner until the board reports the mailbox idle.
  FlashMailboxClaim FlashMailbox;

  // Private copies of what the block publishes.
  BoardModel Model;
  BoardIdentity Identity;
  // Per counter, the function last started and the functions now running:
  // what the conflict rule decides on. The block's CntrState only publishes
  // it. Changed under the device lock.
  std::array<CntrState, kArrayCapacity> CounterRun{};
  // Snapshot range per event index, recorded when the event is armed.
  std::array<SnapRangeSlot, kEventIndexCount> SnapRange{};
  // Per event index, the last value the deferred routine gave the block's
  // SnapSequence word (even): the driver never reads the word back.
  std::array<std::uint32_t, kEventIndexCount> SnapSequence{};
  // Interrupt status bits acknowledged by the service routine and not yet
  // taken by the deferred routine, per status register. Kept here rather than
  // in the block, so that no process can forge an interrupt.
  std::array<std::atomic<std::uint32_t>, kIntStatusRegCapacity> IntStatusLatch{};
  // Per event index, occurrences (counted by the service routine as it takes
  // each status bit, and by each property-changed notice) and signals (each
  // 0 -> 1 transition of the event's flag). Answered by IOCTL_GET_EVENT_COUNTS;
  // kept here, so that clients read them but cannot change them.
  std::array<std::atomic<std::uint64_t>, kEventIndexCount> EventOccurrences{};
  std::array<std::atomic<std::uint64_t>, kEventIndexCount> EventSignals{};

  // Handles whose mapping of the shared block still exists, and whether the
  // device's cleanup has run: the last of the two frees SharedMdl and the
  // block. Both under the device lock.
  std::size_t SharedMappings = 0;
  bool CleanedUp = false;
};

inline DEVICE_EXTENSION& device_extension(kf::Device& device) { return device.context<DEVICE_EXTENSION>(); }

}  // namespace zyn::sys
