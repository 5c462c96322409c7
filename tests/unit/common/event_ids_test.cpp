// Event identifiers and their dense indices: the four kinds, the ends of each
// range, and identifiers that have no index.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>

#include "common/event_ids.h"

namespace zyn {
namespace {

struct MappedCase {
  EventId id;
  std::size_t index;
  EventKind kind;
  std::uint32_t position;
};

constexpr std::array kMapped{
    MappedCase{2, 0, EventKind::PropertyChanged, 0},
    MappedCase{12, 1, EventKind::DiInterrupt, 0},
    MappedCase{20, 4, EventKind::DiInterrupt, 1},
    MappedCase{100, 34, EventKind::DiInterrupt, 11},
    MappedCase{268, 2, EventKind::StatusChange, 0},
    MappedCase{269, 5, EventKind::StatusChange, 1},
    MappedCase{279, 35, EventKind::StatusChange, 11},
    MappedCase{300, 3, EventKind::PatternMatch, 0},
    MappedCase{301, 6, EventKind::PatternMatch, 1},
    MappedCase{311, 36, EventKind::PatternMatch, 11},
};

TEST(EventIds, EachKindMapsToItsIndexKindAndPosition) {
  for (const MappedCase& c : kMapped) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(event_index(c.id), std::optional<std::size_t>{c.index});
    EXPECT_EQ(event_id(c.index), c.id);
    EXPECT_EQ(event_kind(c.index), c.kind);
    EXPECT_EQ(event_position(c.index), c.position);
    EXPECT_EQ(event_id(c.kind, c.position), c.id);
    EXPECT_EQ(event_index(c.kind, c.position), c.index);
  }
}

TEST(EventIds, IdentifiersWithoutIndex) {
  // Neighbours of every range, DI interrupt identifiers off the 8-step grid,
  // and positions 12..15 that the snapshot requests name but no index covers.
  for (EventId id : {0u, 1u, 3u, 11u, 13u, 19u, 29u, 99u, 108u, 116u, 132u, 267u, 280u, 283u, 299u, 312u,
                     315u, 316u, 0x80000002u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(event_index(id).has_value()) << id;
  }
}

TEST(EventIds, TheThirtySevenIndicesRoundTrip) {
  std::set<EventId> ids;
  for (std::size_t index = 0; index < kEventIndexCount; ++index) {
    SCOPED_TRACE(index);
    const EventId id = event_id(index);
    EXPECT_TRUE(ids.insert(id).second);
    EXPECT_EQ(event_index(id), std::optional<std::size_t>{index});
    if (index > 0) {
      EXPECT_EQ(event_position(index), (index - 1) / 3);
    }
  }
  EXPECT_EQ(ids.size(), 37u);
}

}  // namespace
}  // namespace zyn
