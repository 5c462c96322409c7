/*
 * First-fit allocator over the range a client set aside. free_ maps each free block's start to its
 * length. take splits the first large-enough block from its low end. give_back reinserts a block
 * and merges it with touching neighbours, so blocks stay apart. All sizes are rounded up to the
 * system page.
 */
#include "platform/kernel/host/mapping_area.h"

#include <unistd.h>

#include <iterator>

namespace zyn::khost {

namespace {

std::uint64_t page_size() { return static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)); }

std::uint64_t whole_pages(std::uint64_t length) {
  const std::uint64_t page = page_size();
  // With 4096-byte pages, 5000 bytes become 8192 and 4096 stays 4096.
  return (length + page - 1) / page * page;
}

}  // namespace

bool MappingArea::valid(std::uint64_t start, std::uint64_t length) {
  const std::uint64_t page = page_size();
  // start + length wrapping past 2^64 gives a sum not above start, which the last check rejects.
  return start != 0 && length != 0 && length <= kMaxLength && start % page == 0 && length % page == 0 &&
         start + length > start;
}

MappingArea::MappingArea(std::uint64_t start, std::uint64_t length) { free_.emplace(start, length); }

std::uint64_t MappingArea::take(std::uint64_t length) {
  // 0 means failure, since valid() never accepts an area starting at 0.
  if (length == 0 || length > kMaxLength) return 0;
  const std::uint64_t wanted = whole_pages(length);
  // Blocks are tried in address order; the first one large enough wins.
  for (auto place = free_.begin(); place != free_.end(); ++place) {
    if (place->second < wanted) continue;
    const std::uint64_t address = place->first;
    const std::uint64_t rest = place->second - wanted;
    free_.erase(place);
    if (rest != 0) free_.emplace(address + wanted, rest);
    return address;
  }
  return 0;
}

void MappingArea::give_back(std::uint64_t address, std::uint64_t length) {
  std::uint64_t start = address;
  std::uint64_t size = whole_pages(length);
  auto next = free_.lower_bound(start);
  // Merges with the following block when it begins where this one ends.
  if (next != free_.end() && start + size == next->first) {
    size += next->second;
    next = free_.erase(next);
  }
  // Then with the preceding block when it ends at start. With free {0x1000:0x1000, 0x3000:0x1000},
  // giving back 0x2000 with 0x1000 bytes leaves {0x1000:0x3000}.
  if (next != free_.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == start) {
      start = previous->first;
      size += previous->second;
      free_.erase(previous);
    }
  }
  free_.emplace(start, size);
}

}  // namespace zyn::khost
