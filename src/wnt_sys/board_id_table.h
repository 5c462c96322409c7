#pragma once
// The driver-wide table of running boards with a non-zero switch value: two
// boards of one product with the same switch cannot run at the same time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/kernel/framework.h"
#include "platform/nt_status.h"

namespace zyn::sys {

class BoardIdTable {
 public:
  static constexpr std::size_t kCapacity = 32;

  // Creates the table's lock (driver entry). A later load finds the lock and
  // the entries of the boards that run, and keeps both: replacing the lock
  // under a thread that holds it, or forgetting a running board's switch,
  // would let twins run.
  nt::Status create();

  // kUnsuccessful without a lock, kBufferOverflow when full, kObjectNameCollision
  // when the product already runs with this board id.
  nt::Status add(std::uint32_t product_id, std::uint32_t board_id, std::int32_t device_number);
  // Removes the entry of the product and board id; an absent one is no error.
  void remove(std::uint32_t product_id, std::uint32_t board_id);

  std::size_t count();

 private:
  struct Entry {
    std::int32_t device_number = 0;
    std::uint32_t key = 0;
  };
  static std::uint32_t key_of(std::uint32_t product_id, std::uint32_t board_id) {
    return product_id * 65536u + (board_id & 0xFFFFu);
  }

  std::mutex creation_mutex_;
  std::unique_ptr<kf::SpinLock> lock_;
  std::size_t count_ = 0;
  std::array<Entry, kCapacity> entries_{};
};

// The table of the loaded driver.
BoardIdTable& board_id_table();

}  // namespace zyn::sys
