/*
 * Keeps the host's per-process state for one client process: its file table, its event handles,
 * its share of the mapping area and whether it has ended. One mutex guards all of it, because
 * every connection of the process shares it. map_memory and unmap_memory act only through the
 * connection whose call runs on the current thread for this same process.
 */
#include "platform/kernel/host/client_process.h"

#include <algorithm>
#include <atomic>

#include "platform/kernel/host/client_connection.h"

namespace zyn::khost {

namespace {

// File handles are unique across processes, so that a handle value of one
// process never names a file of another by chance.
std::atomic<std::uint64_t> next_file_handle{0x1000};

}  // namespace

nt::Status ClientProcess::map_memory(int memfd, std::uint64_t offset, std::size_t length, kf::CacheType,
                                     kf::UserAccess access, kf::UserAddress& address) {
  ClientConnection* connection = ClientConnection::serving();
  // Outside such a call, for another process, or after end(), no mapping is made.
  if (connection == nullptr || &connection->process() != this || ended()) return nt::kInsufficientResources;
  return connection->map(memfd, offset, length, access, address);
}

void ClientProcess::unmap_memory(kf::UserAddress address, std::size_t length) {
  ClientConnection* connection = ClientConnection::serving();
  if (connection == nullptr || &connection->process() != this || ended()) return;
  connection->unmap(address, length);
}

std::uint64_t ClientProcess::take_place(std::uint64_t length) {
  std::lock_guard lock(mutex_);
  return area_.take(length);
}

void ClientProcess::give_back_place(std::uint64_t address, std::uint64_t length) {
  std::lock_guard lock(mutex_);
  area_.give_back(address, length);
}

bool ClientProcess::may_open_file() const {
  std::lock_guard lock(mutex_);
  return files_.size() < kMaxFiles;
}

// Handles step by 4 across all processes from one atomic counter. Expired entries are pruned on
// each add, so opened_ grows only with file objects still alive.
nt::Status ClientProcess::add_file(kf::FileHandle file, std::uint64_t& handle) {
  std::lock_guard lock(mutex_);
  if (ended_) return nt::kInvalidHandle;
  if (files_.size() >= kMaxFiles) return nt::kQuotaExceeded;
  handle = next_file_handle.fetch_add(4);
  std::erase_if(opened_, [](const std::weak_ptr<kf::FileObject>& entry) { return entry.expired(); });
  opened_.push_back(file);
  files_.emplace(handle, std::move(file));
  return nt::kSuccess;
}

nt::Status ClientProcess::add_event(kf::EventReference event, kf::ObjectHandle& handle) {
  // One event at a time, so that two threads cannot both take the last place.
  std::lock_guard lock(mutex_);
  if (ended_) return nt::kInvalidHandle;
  // Checked and inserted under the same lock, so two threads cannot both take the last slot.
  if (handles().size() >= kMaxEvents) return nt::kQuotaExceeded;
  handle = handles().insert(std::move(event));
  return nt::kSuccess;
}

kf::FileHandle ClientProcess::file(std::uint64_t handle) const {
  std::lock_guard lock(mutex_);
  auto found = files_.find(handle);
  return found == files_.end() ? nullptr : found->second;
}

kf::FileHandle ClientProcess::take_file(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  auto found = files_.find(handle);
  if (found == files_.end()) return nullptr;
  kf::FileHandle file = std::move(found->second);
  files_.erase(found);
  return file;
}

// The table is swapped out under the lock, and the files are closed after the lock is released, so
// the driver's close runs without the process mutex held.
void ClientProcess::end(kf::IoManager& io) {
  std::map<std::uint64_t, kf::FileHandle> closing;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    closing.swap(files_);
  }
  for (auto& [handle, file] : closing) io.close_file(file);
  handles().clear();
}

bool ClientProcess::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

// Ended alone is not enough: requests may still hold file objects, and while they do, opened_
// keeps expiring entries.
bool ClientProcess::gone() const {
  std::lock_guard lock(mutex_);
  return ended_ && std::all_of(opened_.begin(), opened_.end(),
                               [](const std::weak_ptr<kf::FileObject>& entry) { return entry.expired(); });
}

std::vector<std::pair<std::uint64_t, kf::FileHandle>> ClientProcess::files() const {
  std::lock_guard lock(mutex_);
  return {files_.begin(), files_.end()};
}

}  // namespace zyn::khost
