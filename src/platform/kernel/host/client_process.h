#pragma once
// A client process as the kernel host sees it: the process the driver's
// callbacks run for, with its open files and (in the framework's handle table)
// its events. Mappings into it are placed in the mapping area it set aside and
// made by the client thread whose call runs the driver's code; a process that
// has ended gets none, and removing a mapping of it is simply dropped.
//
// No process may take the kernel host's resources from the others: each gets
// at most kMaxFiles open files, kMaxEvents events and kMaxConnections thread
// connections (counted by the I/O server); what goes beyond is refused with
// kQuotaExceeded. A process that ended gets no new file or event.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/kernel/host/mapping_area.h"
#include "platform/kernel/io_manager.h"
#include "platform/kernel/process.h"

namespace zyn::khost {

class ClientProcess final : public kf::Process {
 public:
  static constexpr std::size_t kMaxFiles = 256;
  static constexpr std::size_t kMaxEvents = 512;
  static constexpr std::size_t kMaxConnections = 128;

  ClientProcess(std::uint64_t token, pid_t pid, uid_t uid, MappingArea area = {})
      : token_(token), pid_(pid), uid_(uid), area_(std::move(area)) {}

  std::uint32_t id() const override { return static_cast<std::uint32_t>(pid_); }
  std::uint64_t token() const { return token_; }
  uid_t uid() const { return uid_; }

  nt::Status map_memory(int memfd, std::uint64_t offset, std::size_t length, kf::CacheType cache,
                        kf::UserAccess access, kf::UserAddress& address) override;
  void unmap_memory(kf::UserAddress address, std::size_t length) override;

  // A place in the mapping area for length bytes, or 0; and giving it back.
  std::uint64_t take_place(std::uint64_t length);
  void give_back_place(std::uint64_t address, std::uint64_t length);

  // Whether the process may open one more file.
  bool may_open_file() const;
  // Enters an opened file under a new handle. kInvalidHandle when the process
  // has ended meanwhile, kQuotaExceeded when it holds kMaxFiles already; the
  // caller then closes the file.
  nt::Status add_file(kf::FileHandle file, std::uint64_t& handle);
  // The file a handle names, or null.
  kf::FileHandle file(std::uint64_t handle) const;
  // Takes a file out of the table (null when the handle names none).
  kf::FileHandle take_file(std::uint64_t handle);

  // Enters an event under a new handle; kInvalidHandle when the process has
  // ended meanwhile, kQuotaExceeded when it holds kMaxEvents already.
  nt::Status add_event(kf::EventReference event, kf::ObjectHandle& handle);

  // The process ended: every file is closed (the driver's close runs) and every
  // event handle goes.
  void end(kf::IoManager& io);
  bool ended() const;
  // Ended, and no file object of it is left anywhere (requests included).
  bool gone() const;

  std::vector<std::pair<std::uint64_t, kf::FileHandle>> files() const;

 private:
  const std::uint64_t token_;
  const pid_t pid_;
  const uid_t uid_;
  mutable std::mutex mutex_;
  MappingArea area_;
  std::map<std::uint64_t, kf::FileHandle> files_;
  std::vector<std::weak_ptr<kf::FileObject>> opened_;
  bool ended_ = false;
};

}  // namespace zyn::khost
