// The host's choice of places in a client's mapping area.
#include "platform/kernel/host/mapping_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

namespace zyn::khost {
namespace {

// Page size comes from the running system, so each case stays aligned on any page size.
const std::uint64_t kPage = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
constexpr std::uint64_t kStart = 0x7e0000000000;

TEST(MappingArea, AcceptsOnlyAreasOnWholePagesThatFit) {
  struct Case {
    std::uint64_t start;
    std::uint64_t length;
    bool valid;
  };
  // One case per rule, in order: null start, zero length, unaligned start, unaligned length, more
  // than kMaxLength, and a last-page start whose two pages would wrap past the end of the address
  // space.
  const Case cases[] = {
      {kStart, 16 * kPage, true},
      {0, 16 * kPage, false},
      {kStart, 0, false},
      {kStart + 1, 16 * kPage, false},
      {kStart, 16 * kPage + 1, false},
      {kStart, MappingArea::kMaxLength + kPage, false},
      {~std::uint64_t{0} - kPage + 1, 2 * kPage, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MappingArea::valid(c.start, c.length), c.valid) << std::hex << c.start;
}

TEST(MappingArea, PlacesWholePagesAndReusesWhatIsGivenBack) {
  MappingArea area(kStart, 4 * kPage);
  // Trace in a 4-page area: half a page takes page 0, two pages take 1 and 2, one page takes 3,
  // and a fifth request returns 0.
  const std::uint64_t first = area.take(kPage / 2);  // rounded up to a page
  const std::uint64_t second = area.take(2 * kPage);
  const std::uint64_t third = area.take(kPage);
  EXPECT_EQ(first, kStart);
  EXPECT_EQ(second, kStart + kPage);
  EXPECT_EQ(third, kStart + 3 * kPage);
  EXPECT_EQ(area.take(kPage), 0u);  // full

  // Neighbours given back merge: a place spanning them fits again.
  area.give_back(first, kPage / 2);
  // Pages 0 to 2 come back and merge into one run, so three pages fit at kStart. After that, with
  // page 3 returned, only one free page is left, so two pages fail and one page lands at page 3.
  area.give_back(second, 2 * kPage);
  EXPECT_EQ(area.take(3 * kPage), kStart);
  area.give_back(third, kPage);
  EXPECT_EQ(area.take(2 * kPage), 0u);
  EXPECT_EQ(area.take(kPage), kStart + 3 * kPage);
}

TEST(MappingArea, NoAreaPlacesNothing) {
  // A default area, a zero length and anything over kMaxLength all yield 0, the same "no place"
  // value as a full area.
  MappingArea none;
  EXPECT_EQ(none.take(kPage), 0u);
  MappingArea area(kStart, kPage);
  EXPECT_EQ(area.take(0), 0u);
  EXPECT_EQ(area.take(MappingArea::kMaxLength + 1), 0u);
}

}  // namespace
}  // namespace zyn::khost
