#pragma once
// The model table: the description of the TMQ-6608RX that the driver copies
// word for word into bytes 0x018..0x18B of the shared block at device
// creation (ModelName through IntEventIds, reserved words zero).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/event_ids.h"
#include "common/shared_block.h"

namespace zyn {

inline constexpr std::size_t kModelTableOffset = 0x018;
inline constexpr std::size_t kModelTableWords = 93;

namespace model_table_detail {

// The model part of the shared block, field for field.
struct ModelDescription {
  std::array<char16_t, kModelNameChars> ModelName;
  std::uint32_t WindowCount;
  std::uint32_t DoPortCount;
  std::uint32_t DiPortCount;
  std::uint32_t DiSnapSupport;
  std::uint32_t DiintChannelCount;
  std::uint32_t DiPmPortCount;
  std::uint32_t DiCosPortCount;
  std::uint32_t DiFltPortCount;
  std::uint32_t Reserved058;
  std::array<std::uint8_t, 16> DiFltChannelMask;
  std::uint32_t CntrChannelCount;
  std::array<std::uint32_t, 2> Reserved070;
  std::uint32_t EventListLength;
  std::array<std::uint32_t, 3> Reserved07C;
  std::uint32_t IntStatusRegCount;
  std::array<std::int32_t, kIntEventIdCount> IntEventIds;
};

static_assert(sizeof(ModelDescription) == kModelTableWords * 4);
static_assert(kModelTableOffset + sizeof(ModelDescription) == offsetof(DEVICE_SHARED_DATA, HwInfo));
#define ZYN_MODEL_FIELD_AT(field) \
  static_assert(kModelTableOffset + offsetof(ModelDescription, field) == offsetof(DEVICE_SHARED_DATA, field))
ZYN_MODEL_FIELD_AT(ModelName);
ZYN_MODEL_FIELD_AT(WindowCount);
ZYN_MODEL_FIELD_AT(DoPortCount);
ZYN_MODEL_FIELD_AT(DiPortCount);
ZYN_MODEL_FIELD_AT(DiSnapSupport);
ZYN_MODEL_FIELD_AT(DiintChannelCount);
ZYN_MODEL_FIELD_AT(DiPmPortCount);
ZYN_MODEL_FIELD_AT(DiCosPortCount);
ZYN_MODEL_FIELD_AT(DiFltPortCount);
ZYN_MODEL_FIELD_AT(DiFltChannelMask);
ZYN_MODEL_FIELD_AT(CntrChannelCount);
ZYN_MODEL_FIELD_AT(EventListLength);
ZYN_MODEL_FIELD_AT(IntStatusRegCount);
ZYN_MODEL_FIELD_AT(IntEventIds);
#undef ZYN_MODEL_FIELD_AT

// Interrupt status bit -> event identifier raised by it (status register 0).
struct InterruptSource {
  std::size_t status_bit;
  EventId event;
};

inline constexpr std::array<InterruptSource, 6> kInterruptSources{{
    {16, event_id(EventKind::DiInterrupt, 0)},   // 12
    {17, event_id(EventKind::StatusChange, 0)},  // 268
    {18, event_id(EventKind::PatternMatch, 0)},  // 300
    {20, event_id(EventKind::DiInterrupt, 1)},   // 20
    {21, event_id(EventKind::StatusChange, 1)},  // 269
    {22, event_id(EventKind::PatternMatch, 1)},  // 301
}};

constexpr ModelDescription describe_model() {
  ModelDescription model{};
  constexpr std::u16string_view name = u"TMQ-6608RX";
  for (std::size_t i = 0; i < name.size(); ++i) model.ModelName[i] = name[i];
  model.WindowCount = 4;
  model.DoPortCount = 1;
  model.DiPortCount = 2;
  model.DiSnapSupport = 2;
  model.DiintChannelCount = 2;
  model.DiPmPortCount = 2;
  model.DiCosPortCount = 2;
  model.DiFltPortCount = 0;
  model.DiFltChannelMask[0] = 0xFF;
  model.DiFltChannelMask[1] = 0xFF;
  model.CntrChannelCount = 2;
  model.EventListLength = 18;
  model.IntStatusRegCount = 1;
  model.IntEventIds.fill(-1);
  for (const InterruptSource& source : kInterruptSources)
    model.IntEventIds[source.status_bit] = static_cast<std::int32_t>(source.event);
  return model;
}

}  // namespace model_table_detail

// The 93 words, in block order, as they are copied into the block.
inline constexpr std::array<std::uint32_t, kModelTableWords> kModelTable =
    std::bit_cast<std::array<std::uint32_t, kModelTableWords>>(model_table_detail::describe_model());

}  // namespace zyn
