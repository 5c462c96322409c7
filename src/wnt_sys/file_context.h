#pragma once
// FILE_CONTEXT: one per open handle of a board, the context of its file object.
#include <array>
#include <cstdint>

#include "common/event_ids.h"
#include "platform/kernel/framework.h"
#include "wnt_sys/list_entry.h"

namespace zyn::sys {

inline constexpr std::size_t kUserWindowCount = 2;  // register windows 1 and 2

struct FILE_CONTEXT {
  // Membership in OpenFileList.
  ListEntry<FILE_CONTEXT> Link;
  // This open's mapping of the shared block in the caller's process; 0 when none.
  kf::UserAddress SharedUserVa = 0;
  // This open's mappings of register windows 1 and 2, answered by IOCTL_GET_REGISTER_MAPPINGS.
  std::array<std::uint64_t, kUserWindowCount> WindowUserVa{};
  std::array<kf::MemoryDescriptor*, kUserWindowCount> WindowMdl{};
  // Per event index, the event object the caller attached; empty when none.
  std::array<kf::EventReference, kEventIndexCount> EventObjects{};
  // 1 when this open holds the board's control access.
  std::uint8_t ControlAccess = 0;

  FILE_CONTEXT() { Link.owner = this; }
  FILE_CONTEXT(const FILE_CONTEXT&) = delete;
  FILE_CONTEXT& operator=(const FILE_CONTEXT&) = delete;
};

inline FILE_CONTEXT& file_context(kf::FileObject& file) { return file.context<FILE_CONTEXT>(); }

}  // namespace zyn::sys
