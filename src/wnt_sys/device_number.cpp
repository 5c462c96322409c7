/*
 * Keeps board numbers as registry subkeys of the root key and finds them again.
 * enumerate_device_keys walks the subkeys by index and passes each name to a visitor, which stops
 * the walk by clearing proceed. The lookups read each key's identity values and match on board id
 * or on bus and slot. Allocation marks every number in use and takes the lowest free one.
 * assign_device_number runs lookup, allocation and key creation under one static mutex.
 */
#include "wnt_sys/device_number.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <span>
#include <string>

#include "common/result_code.h"
#include "common/shared_block.h"
#include "wnt_sys/pool_tag.h"
#include "wnt_sys/registry_layout.h"

namespace zyn::sys {
namespace {

enum class MatchMode { BoardId, Location };

// number is the caller's output, written through by the callback on a match.
struct LookupContext {
  std::int32_t* number;
  MatchMode mode;
  BoardLocation sought;
};

struct StoredIdentity {
  std::uint32_t product_id;
  std::uint32_t board_id;
  std::uint32_t slot;
  std::uint32_t bus;
};

// False when the root or the board's subkey cannot be opened; values absent from the key read as
// zero.
bool read_identity(std::u16string_view name, StoredIdentity& identity) {
  kf::RegistryKey root;
  kf::RegistryKey key;
  if (!nt::is_success(open_root_key(kf::KeyDisposition::OpenExisting, root))) return false;
  if (!nt::is_success(root.open_subkey(name, kf::KeyDisposition::OpenExisting, key))) return false;
  identity = {read_number_or_zero(key, u"ProductID"), read_number_or_zero(key, u"BoardID"),
              read_number_or_zero(key, u"SlotNumber"), read_number_or_zero(key, u"BusNumber")};
  return true;
}

bool matches(const LookupContext& context, const StoredIdentity& stored, std::int32_t number) {
  if (stored.product_id != context.sought.product_id) return false;
  if (context.mode == MatchMode::BoardId) return stored.board_id == context.sought.board_id;
  // A location match takes only keys stored with board id 0. It skips a number whose board path
  // opens, so a second board at the same bus and slot is not given that board's number.
  return stored.slot == context.sought.slot && stored.bus == context.sought.bus && stored.board_id == 0 &&
         !board_present(number);
}

nt::Status lookup_callback(const LookupContext& context, std::u16string_view name, bool& proceed) {
  proceed = true;
  const std::optional<std::int32_t> number = device_number_of_key(name);
  // Keys whose name yields no number, or whose values cannot be read, are passed over.
  if (!number) return nt::kSuccess;
  StoredIdentity stored{};
  if (!read_identity(name, stored)) return nt::kSuccess;
  if (!matches(context, stored, *number)) return nt::kSuccess;
  // A match stops the walk with kSuccess; without a match the walk ends with its own status.
  proceed = false;
  *context.number = *number;
  return nt::kSuccess;
}

nt::Status find_device_number(const LookupContext& context) {
  *context.number = kDeviceNumberUnassigned;
  return enumerate_device_keys(
      [&context](std::u16string_view name, bool& proceed) { return lookup_callback(context, name, proceed); });
}

inline constexpr std::uint32_t kShareRead = 0x1;

// Opens a path for reading the way a client would; the handle closes when dropped.
bool path_opens(std::u16string_view path) {
  kf::FileHandle file;
  return nt::is_success(kf::open_kernel_file(path, kf::kGenericRead, kShareRead, file));
}

// The driver-wide lock of device-number assignment (passive level).
std::mutex& device_number_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

nt::Status enumerate_device_keys(const DeviceKeyVisitor& visit) {
  kf::RegistryKey root;
  const nt::Status opened = open_root_key(kf::KeyDisposition::OpenExisting, root);
  // An absent root key is treated like one without subkeys.
  if (opened == nt::kObjectNameNotFound) return nt::kNoMoreEntries;
  if (!nt::is_success(opened)) return opened;
  for (std::uint32_t index = 0;; ++index) {
    std::u16string name;
    const nt::Status status = root.enumerate_subkey(index, name);
    // Any failure of the index query, the end of the subkeys included, ends the walk with that
    // status.
    if (!nt::is_success(status)) return status;
    bool proceed = true;
    const nt::Status visited = visit(name, proceed);
    if (!proceed) return visited;
  }
}

nt::Status find_device_number_by_board_id(std::uint32_t product_id, std::uint32_t board_id, std::int32_t& number) {
  return find_device_number({&number, MatchMode::BoardId, {product_id, board_id, 0, 0}});
}

nt::Status find_device_number_by_location(std::uint32_t product_id, std::uint32_t bus, std::uint32_t slot,
                                          std::int32_t& number) {
  return find_device_number({&number, MatchMode::Location, {product_id, 0, bus, slot}});
}

bool board_present(std::int32_t device_number) {
  kf::RegistryKey root;
  kf::RegistryKey map_entry;
  if (!nt::is_success(open_root_key(kf::KeyDisposition::OpenExisting, root))) return false;
  if (!nt::is_success(root.open_subkey(kMapEntryKeyName, kf::KeyDisposition::OpenExisting, map_entry))) return false;
  std::array<char16_t, 256> text{};
  kf::RegistryValueInfo info;
  if (!nt::is_success(map_entry.query_value(decimal_name(device_number), std::as_writable_bytes(std::span(text)), info)))
    return false;
  // The length is in bytes. It is halved, capped at the buffer's 256 characters, then cut at the
  // first NUL.
  std::u16string path(text.data(), std::min<std::size_t>(info.length / sizeof(char16_t), text.size()));
  if (const std::size_t end = path.find(u'\0'); end != std::u16string::npos) path.resize(end);
  if (path.size() < 3) return false;
  path.replace(0, 3, u"\\??");
  return path_opens(path);
}

nt::Status allocate_device_number(std::int32_t& number) {
  number = kDeviceNumberUnassigned;
  auto* taken = static_cast<std::uint8_t*>(kf::allocate_pool(kf::PoolType::Paged, kDeviceNumberLimit, kDriverPoolTag));
  if (taken == nullptr) return ResultNoMemory;
  std::memset(taken, 0, kDeviceNumberLimit);
  const nt::Status status = enumerate_device_keys([taken](std::u16string_view name, bool& proceed) {
    proceed = true;
    if (const std::optional<std::int32_t> used = device_number_of_key(name)) taken[*used] = 1;
    return nt::kSuccess;
  });
  nt::Status result = status;
  // Only a walk that ran to its end allocates; any other status is returned with the number still
  // unassigned. For example, keys for 0, 1 and 3 give number 2.
  if (status == nt::kNoMoreEntries) {
    const auto* free_slot = std::find(taken, taken + kDeviceNumberLimit, std::uint8_t{0});
    if (free_slot == taken + kDeviceNumberLimit) {
      result = nt::kNoMatch;
    } else {
      number = static_cast<std::int32_t>(free_slot - taken);
      result = nt::kSuccess;
    }
  }
  kf::free_pool(taken);
  return result;
}

nt::Status assign_device_number(const BoardLocation& board, std::int32_t& number, bool& is_new) {
  std::lock_guard lock(device_number_lock());
  is_new = false;
  // A nonzero board id is searched by id only; board id 0 falls back to bus and slot.
  nt::Status status = board.board_id != 0
                          ? find_device_number_by_board_id(board.product_id, board.board_id, number)
                          : find_device_number_by_location(board.product_id, board.bus, board.slot, number);
  // kNoMoreEntries here only means that no key matched.
  if (status != nt::kSuccess && status != nt::kNoMoreEntries) return status;
  if (number != kDeviceNumberUnassigned) return nt::kSuccess;
  status = allocate_device_number(number);
  if (!nt::is_success(status)) return status;
  is_new = true;
  // The key exists before the lock is left, so the next search counts the
  // number as taken. Like every registry write of bring-up, a failure here
  // does not stop the board.
  kf::RegistryKey key;
  open_device_key(number, kf::KeyDisposition::OpenOrCreate, key);
  return nt::kSuccess;
}

}  // namespace zyn::sys
