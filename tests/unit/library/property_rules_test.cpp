// The rules every property shares: the read length rule and the order of the
// write checks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "wnt_dll/property.h"

namespace zyn::dll {
namespace {

// copy_out copies only the whole elements that fit in the capacity and always reports the full 16
// bytes in length. Anything short of all of them gives BufferTooSmall. For example capacity 7 with
// 4-byte elements copies 4 bytes, and 15 with 8-byte elements copies 8.
TEST(PropertyCopyOut, CopiesWholeElementsAndReportsTheFullLength) {
  struct Case {
    std::uint32_t capacity;
    std::size_t element_size;
    std::size_t copied;
    ResultCode result;
  };
  // A 16-byte value in elements of 1, 4 and 8 bytes.
  const Case cases[] = {
      {16, 1, 16, ResultOk},         {40, 4, 16, ResultOk},          {8, 1, 8, ResultBufferTooSmall},
      {7, 4, 4, ResultBufferTooSmall}, {3, 4, 0, ResultBufferTooSmall}, {15, 8, 8, ResultBufferTooSmall},
      {0, 1, 0, ResultBufferTooSmall},
  };
  std::array<std::byte, 16> value{};
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::byte>(i + 1);
  for (const auto& [capacity, element_size, copied, result] : cases) {
    std::array<std::byte, 48> buffer{};
    // length goes in as the buffer's capacity and comes back as the value's full length.
    std::uint32_t length = capacity;
    PropertyCall call{0, &length, buffer.data(), nullptr, kModeRead};
    EXPECT_EQ(copy_out(call, value, element_size), result) << capacity << "/" << element_size;
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(std::memcmp(buffer.data(), value.data(), copied), 0);
    // A zero just past the copied bytes shows nothing of a partial element was written.
    EXPECT_EQ(buffer[copied], std::byte{0}) << "copied more than " << copied;
  }
}

TEST(PropertyCopyOut, ANullBufferAsksForTheLength) {
  std::uint32_t length = 2;
  PropertyCall call{0, &length, nullptr, nullptr, kModeRead};
  const std::array<std::uint64_t, 3> value{};
  // A null buffer still succeeds, and length comes back as the full 3 × 8 = 24 bytes.
  EXPECT_EQ(copy_out_elements(call, std::span<const std::uint64_t>(value)), ResultOk);
  EXPECT_EQ(length, 24u);
}

TEST(PropertyCopyOut, TextsAreCutInWholeCharacters) {
  std::array<char16_t, 4> buffer{};
  std::uint32_t length = 5;
  PropertyCall call{0, &length, buffer.data(), nullptr, kModeRead};
  // A 5-byte capacity holds two whole char16_t, so "ab" is copied. The reported 10 bytes are five
  // characters, so the full length includes the terminator.
  EXPECT_EQ(copy_out_text(call, u"abcd"), ResultBufferTooSmall);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(buffer[1], u'b');
  EXPECT_EQ(buffer[2], u'\0');
}

// The checks run in order: read-only, control access, stored-only mode, null buffer, then length.
// A returned code, even ResultOk, is the final result of the write, and nullopt means the checks
// passed and the write goes on.
TEST(PropertyWriteChecks, RunInTheirOrder) {
  std::array<std::byte, 8> data{};
  struct Case {
    const char* what;
    WriteRule rule;
    bool control;
    AccessMode mode;
    bool null_buffer;
    std::uint32_t length;
    std::optional<ResultCode> expected;
  };
  const Case cases[] = {
      {"read-only before control", {.read_only = true}, false, 0, true, 0, ResultPropertyReadOnly},
      {"control before the buffer", {.full_length = 8}, false, 0, true, 0, ResultNoControlAccess},
      {"stored only without the stored bit", {.stored_only = true, .full_length = 8}, true, 4, true, 0, ResultOk},
      {"null buffer before the length", {.full_length = 8}, true, 0, true, 0, ResultInvalidArgument},
      {"stored only with the stored bit", {.stored_only = true, .full_length = 8}, true, 2, true, 0,
       ResultInvalidArgument},
      {"short data", {.full_length = 8}, true, 0, false, 7, ResultBufferTooSmall},
      {"enough data goes on", {.full_length = 8}, true, 0, false, 8, std::nullopt},
  };
  for (const Case& c : cases) {
    std::uint32_t length = c.length;
    const PropertyCall call{0, &length, c.null_buffer ? nullptr : data.data(), nullptr, c.mode};
    // The first failing check decides, so each case breaks only the rules that come after the one
    // it tests.
    EXPECT_EQ(check_write(call, c.control, c.rule), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zyn::dll
