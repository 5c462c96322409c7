// The device's properties: short and null buffers, both read modes, and the
// description written through the driver.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "library_calls.h"

namespace zyn::test {
namespace {

// Holds one control handle and one read-only handle on board 0 for every test, so reads and writes
// can be checked through different access levels.
class DeviceProperties : public KernelHostTest {
 protected:
  void SetUp() override {
    // Both opens must succeed together, because read-only and control opens coexist.
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &controller), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &reader), ZYN_RESULT_OK);
  }
  void TearDown() override {
    zyn.close(reader);
    zyn.close(controller);
  }

  // Reads the current description through the read-only handle into a 256-byte buffer. A null
  // attribute pointer is accepted.
  std::u16string description() {
    std::array<char16_t, 128> text{};
    std::uint32_t length = 0;
    EXPECT_EQ(zyn.property_read(reader, ZYN_PROP_DESCRIPTION, sizeof text, text.data(), &length, nullptr),
              ZYN_RESULT_OK);
    // The buffer is zero-initialised, so the text ends at the first null even if the driver wrote
    // fewer characters.
    return std::u16string(text.data());
  }

  LibraryCalls zyn{host};
  ZynHandle controller = nullptr;
  ZynHandle reader = nullptr;
};

// Each numeric property reads the same value in current mode and stored mode, reports 4 bytes and
// attribute 0, and refuses a write even through the control handle.
TEST_F(DeviceProperties, NumbersReadTheSameInBothModes) {
  struct Case {
    uint32_t id;
    std::uint32_t value;
  };
  for (const auto& [id, value] : {Case{ZYN_PROP_DEVICE_NUMBER, 0}, Case{ZYN_PROP_DEVICE_KIND, 2},
                                  Case{ZYN_PROP_PRODUCT_ID, 2067}, Case{ZYN_PROP_BOARD_ID, 3},
                                  Case{ZYN_PROP_DEVICE_EVENTS, 2}}) {
    // The sentinels 0xFFFF and 9 show that every output was actually written.
    std::uint32_t current = 0xFFFF, stored = 0xFFFF, length = 0, attribute = 9;
    EXPECT_EQ(zyn.property_read(reader, id, 4, &current, &length, &attribute), ZYN_RESULT_OK) << id;
    EXPECT_EQ(zyn.property_read_stored(reader, id, 4, &stored, &length), ZYN_RESULT_OK) << id;
    EXPECT_EQ(current, value) << id;
    EXPECT_EQ(stored, value) << id;
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(attribute, 0u);
    EXPECT_EQ(zyn.property_write(controller, id, 4, &current, 0), ZYN_RESULT_PROPERTY_READ_ONLY) << id;
  }
}

TEST_F(DeviceProperties, ShortAndNullBuffers) {
  std::uint32_t length = 0;
  // A size query with a null buffer of length 0 succeeds and reports 4 addresses of 8 bytes each.
  EXPECT_EQ(zyn.property_read(reader, ZYN_PROP_BASE_ADDRESSES, 0, nullptr, &length, nullptr), ZYN_RESULT_OK);
  EXPECT_EQ(length, 4u * 8u);
  std::array<std::uint64_t, 4> addresses{};
  // With 15 bytes, only one whole 8-byte element fits. The call still reports the full 32 bytes
  // needed.
  EXPECT_EQ(zyn.property_read(reader, ZYN_PROP_BASE_ADDRESSES, 15, addresses.data(), &length, nullptr),
            ZYN_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 32u);
  EXPECT_NE(addresses[0], 0u);
  EXPECT_EQ(addresses[1], 0u);  // only whole 8-byte elements are copied
  std::uint32_t untouched = 77;
  // Property 3 is unsupported. The length and attribute outputs (both pointing at untouched) stay
  // as they were.
  EXPECT_EQ(zyn.property_read(reader, 3, 4, &length, &untouched, &untouched), ZYN_RESULT_PROPERTY_NOT_SUPPORTED);
  EXPECT_EQ(untouched, 77u);
  std::array<char16_t, 16> version{};
  EXPECT_EQ(zyn.property_read(reader, ZYN_PROP_BOARD_VERSION, sizeof version, version.data(), &length, nullptr),
            ZYN_RESULT_OK);
  // The length counts the terminator in bytes. A 10-character version would give 22.
  EXPECT_EQ(length, (std::u16string(version.data()).size() + 1) * 2);
  EXPECT_NE(std::u16string(version.data()).find(u", "), std::u16string::npos);
}

// Unlike the base addresses, the version texts are not partly copied when the buffer is one byte
// short.
TEST_F(DeviceProperties, VersionTextsGoOutWholeOrNotAtAll) {
  for (const uint32_t id : {ZYN_PROP_DRIVER_VERSION, ZYN_PROP_LIBRARY_VERSION}) {
    std::uint32_t length = 0;
    ASSERT_EQ(zyn.property_read(reader, id, 0, nullptr, &length, nullptr), ZYN_RESULT_OK) << id;
    // Seven characters plus the terminator, at 2 bytes each, give 16 bytes.
    EXPECT_EQ(length, sizeof(u"1.0.0.0")) << id;
    std::array<char16_t, 32> text{};
    text.fill(u'#');
    std::uint32_t short_length = 0;
    EXPECT_EQ(zyn.property_read(reader, id, length - 1, text.data(), &short_length, nullptr),
              ZYN_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(short_length, length);
    // The '#' fill stays in place, so nothing was written into the short buffer.
    EXPECT_EQ(text[0], u'#');
    EXPECT_EQ(zyn.property_read(reader, id, length, text.data(), &short_length, nullptr), ZYN_RESULT_OK);
    EXPECT_EQ(std::u16string(text.data()), u"1.0.0.0");
  }
}

TEST_F(DeviceProperties, InitOnLoadIsTheStoredValueInEveryMode) {
  std::uint32_t current = 0xFFFF, stored = 0xFFFF, length = 0;
  EXPECT_EQ(zyn.property_read(reader, ZYN_PROP_INIT_ON_LOAD, 4, &current, &length, nullptr), ZYN_RESULT_OK);
  EXPECT_EQ(zyn.property_read_stored(reader, ZYN_PROP_INIT_ON_LOAD, 4, &stored, &length), ZYN_RESULT_OK);
  EXPECT_EQ(current, stored);
  // The value is a flag: 0 or 1.
  EXPECT_LE(current, 1u);
}

// A 70-character text with its terminator is 142 bytes.
TEST_F(DeviceProperties, DescriptionWritesAreStoredThroughTheDriver) {
  const std::u16string long_text(70, u'x');
  // A stored write needs control access.
  EXPECT_EQ(zyn.property_write_stored(reader, ZYN_PROP_DESCRIPTION, 142, long_text.c_str()),
            ZYN_RESULT_NO_CONTROL_ACCESS);
  EXPECT_EQ(zyn.property_write(controller, ZYN_PROP_DESCRIPTION, 142, long_text.c_str(), 1), ZYN_RESULT_OK);
  // A current-mode write through the control handle succeeds but leaves the stored description
  // unchanged.
  EXPECT_NE(description(), long_text.substr(0, 63)) << "a board write must not store the description";
  EXPECT_EQ(zyn.property_write_stored(controller, ZYN_PROP_DESCRIPTION, 4, nullptr), ZYN_RESULT_INVALID_ARGUMENT);

  // The stored write keeps only the first 63 characters of the 70.
  ASSERT_EQ(zyn.property_write_stored(controller, ZYN_PROP_DESCRIPTION,
                                      static_cast<uint32_t>((long_text.size() + 1) * 2), long_text.c_str()),
            ZYN_RESULT_OK);
  EXPECT_EQ(description(), long_text.substr(0, 63));

  const std::u16string slashed = u"rack 2/slot 5";
  ASSERT_EQ(zyn.property_write_stored(controller, ZYN_PROP_DESCRIPTION,
                                      static_cast<uint32_t>((slashed.size() + 1) * 2), slashed.c_str()),
            ZYN_RESULT_OK);
  // Slashes are stored as hyphens.
  EXPECT_EQ(description(), u"rack 2-slot 5");

  // Two bytes hold just the terminator, which clears the description.
  ASSERT_EQ(zyn.property_write_stored(controller, ZYN_PROP_DESCRIPTION, 2, u""), ZYN_RESULT_OK);
  EXPECT_EQ(description(), u"");

  std::uint32_t length = 0, attribute = 0;
  std::array<char16_t, 2> tiny{};
  ASSERT_EQ(zyn.property_write_stored(controller, ZYN_PROP_DESCRIPTION, 8, u"abc"), ZYN_RESULT_OK);
  // "abc" needs 8 bytes and the buffer has 4. The required length and the attribute 3 are still
  // reported.
  EXPECT_EQ(zyn.property_read(reader, ZYN_PROP_DESCRIPTION, sizeof tiny, tiny.data(), &length, &attribute),
            ZYN_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(attribute, 3u);
}

}  // namespace
}  // namespace zyn::test
