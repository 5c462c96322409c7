// The digital-I/O function: DI reads with wrap and inversion, DO writes and
// bit writes on the board's outputs, the inversion mask shared by every open.
#include <gtest/gtest.h>

#include "function_fixture.h"

namespace zyn::test {
namespace {

using DigitalIo = BoardFunctions;

TEST_F(DigitalIo, DiReadsWrapAndApplyEachPortsMask) {
  stimulate("di", "0 18");  // 0x12
  stimulate("di", "1 52");  // 0x34
  const std::array<std::uint8_t, 2> mask{0x0F, 0xF0};
  // The inversion mask is 0x0F for port 0 and 0xF0 for port 1.
  ASSERT_EQ(zyn.property_write(dio, ZYN_PROP_DI_INVERSE_PORTS, 2, mask.data(), 0), ZYN_RESULT_OK);
  std::array<std::uint8_t, 5> ports{};
  ports.fill(0xEE);
  // The start wraps over the two ports: 3 mod 2 is 1, so port 1 comes first, then port 0, and the
  // count of 5 is cut to 2.
  EXPECT_EQ(fn.di_read(reader_dio, 3, 5, ports.data()), ZYN_RESULT_WARN_ADJUSTED);
  EXPECT_EQ(ports[0], 0x34 ^ 0xF0);
  EXPECT_EQ(ports[1], 0x12 ^ 0x0F);
  EXPECT_EQ(ports[2], 0xEE) << "only the clamped count of ports is written";
  EXPECT_EQ(fn.di_read(reader_dio, 0, 2, ports.data()), ZYN_RESULT_OK);
  EXPECT_EQ(ports[0], 0x12 ^ 0x0F);
  EXPECT_EQ(fn.di_read(reader_dio, 0, 2, nullptr), ZYN_RESULT_INVALID_ARGUMENT);
  // A counter handle is not a DIO function handle.
  EXPECT_EQ(fn.di_read(counter, 0, 2, ports.data()), ZYN_RESULT_BAD_HANDLE);
}

// Ranges on either side of the last port: inside, wrapping past it (not an
// adjustment), and starting beyond it (adjusted). The board has two DI ports.
TEST_F(DigitalIo, DiReadRangesAroundTheLastPort) {
  stimulate("di", "0 18");  // 0x12
  stimulate("di", "1 52");  // 0x34
  struct Case {
    std::uint32_t start, count;
    ZynResult result;
    std::array<std::uint8_t, 3> ports;
  };
  // Start 1 with count 2 wraps without adjustment. Start 2 wraps to port 0 and is adjusted.
  // 0xFFFFFFFF mod 2 is 1, and the count is cut to 2.
  const Case cases[] = {
      {0, 0, ZYN_RESULT_OK, {0xEE, 0xEE, 0xEE}},
      {1, 1, ZYN_RESULT_OK, {0x34, 0xEE, 0xEE}},
      {0, 2, ZYN_RESULT_OK, {0x12, 0x34, 0xEE}},
      {1, 2, ZYN_RESULT_OK, {0x34, 0x12, 0xEE}},
      {2, 1, ZYN_RESULT_WARN_ADJUSTED, {0x12, 0xEE, 0xEE}},
      {0, 3, ZYN_RESULT_WARN_ADJUSTED, {0x12, 0x34, 0xEE}},
      {0xFFFFFFFF, 0xFFFFFFFF, ZYN_RESULT_WARN_ADJUSTED, {0x34, 0x12, 0xEE}},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 3> ports{0xEE, 0xEE, 0xEE};
    EXPECT_EQ(fn.di_read(reader_dio, c.start, c.count, ports.data()), c.result) << c.start << "+" << c.count;
    EXPECT_EQ(ports, c.ports) << c.start << "+" << c.count;
  }
}

TEST_F(DigitalIo, AMaskWrittenThroughOneOpenChangesWhatAnotherReadsAtOnce) {
  stimulate("di", "1 170");  // 0xAA
  std::uint8_t port = 0;
  ASSERT_EQ(fn.di_read(reader_dio, 1, 1, &port), ZYN_RESULT_OK);
  EXPECT_EQ(port, 0xAA);
  const std::array<std::uint8_t, 2> mask{0x00, 0xFF};
  // The last argument 1 makes another open's read see the mask at once: 0xAA ^ 0xFF is 0x55.
  ASSERT_EQ(zyn.property_write(dio, ZYN_PROP_DI_INVERSE_PORTS, 2, mask.data(), 1), ZYN_RESULT_OK);
  ASSERT_EQ(fn.di_read(reader_dio, 1, 1, &port), ZYN_RESULT_OK);
  EXPECT_EQ(port, 0x55);
  // The board write left the stored copy as it was.
  std::array<std::uint8_t, 2> stored{0xEE, 0xEE};
  std::uint32_t length = 0;
  EXPECT_EQ(zyn.property_read(reader_dio, ZYN_PROP_DI_INVERSE_PORTS, 2, stored.data(), &length, nullptr),
            ZYN_RESULT_OK);
  // Both stored bytes are still 0 after the mask was written with last argument 1.
  EXPECT_EQ(stored, (std::array<std::uint8_t, 2>{0, 0}));
  EXPECT_EQ(zyn.property_write(reader_dio, ZYN_PROP_DI_INVERSE_PORTS, 2, mask.data(), 0),
            ZYN_RESULT_NO_CONTROL_ACCESS);
}

TEST_F(DigitalIo, DoWritesReachTheOutputsAndRefuseRangesOutsideThePorts) {
  const std::uint8_t value = 0xA5;
  EXPECT_EQ(fn.do_write(reader_dio, 0, 1, &value), ZYN_RESULT_NO_CONTROL_ACCESS);
  // Port 1 and a count of 2 are both refused, so DO writes refuse a range outside the port rather
  // than adjusting it as DI reads do.
  EXPECT_EQ(fn.do_write(dio, 1, 1, &value), ZYN_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(fn.do_write(dio, 0, 2, &value), ZYN_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(fn.do_write(dio, 0, 1, nullptr), ZYN_RESULT_INVALID_ARGUMENT);
  EXPECT_EQ(stimulate("read-do", "0"), "0\n") << "a refused write wrote nothing";
  ASSERT_EQ(fn.do_write(dio, 0, 1, &value), ZYN_RESULT_OK);
  EXPECT_EQ(stimulate("read-do", "0"), "165\n");
  std::array<std::uint8_t, 2> back{};
  // Start 1 wraps to port 0 with the count cut to 1, so back[0] holds the written 0xA5.
  EXPECT_EQ(fn.do_read_back(reader_dio, 1, 2, back.data()), ZYN_RESULT_WARN_ADJUSTED);
  EXPECT_EQ(back[0], 0xA5);
}

TEST_F(DigitalIo, BitWritesChangeOneBitOfAnOutput) {
  const std::uint8_t value = 0xF0;
  ASSERT_EQ(fn.do_write(dio, 0, 1, &value), ZYN_RESULT_OK);
  EXPECT_EQ(fn.do_bit(dio, 0, 8, 1), ZYN_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(fn.do_bit(dio, 1, 0, 1), ZYN_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(fn.do_bit(reader_dio, 0, 0, 1), ZYN_RESULT_NO_CONTROL_ACCESS);
  EXPECT_EQ(fn.do_bit(dio, 0, 0, 1), ZYN_RESULT_OK);
  // 0xF0 with bit 0 set is 0xF1. The value 2 has bit 0 clear, so bit 7 is cleared, giving 0x71.
  EXPECT_EQ(fn.do_bit(dio, 0, 7, 2), ZYN_RESULT_OK);  // only bit 0 of the value counts
  EXPECT_EQ(stimulate("read-do", "0"), std::to_string(0x71) + "\n");
}

TEST_F(DigitalIo, AResetWithReloadPutsTheStoredInitialStateOnTheOutputs) {
  const std::uint8_t initial = 0x5A;
  const std::uint8_t other = 0x00;
  EXPECT_EQ(zyn.property_write(dio, ZYN_PROP_DO_PORT_INIT_STATE, 1, &initial, 0), ZYN_RESULT_OK);  // not stored
  std::array<std::uint8_t, 16> stored{};
  std::uint32_t length = 0;
  // Reading 16 bytes returns length 16 with byte 0 still 0, so the earlier write changed nothing
  // stored.
  EXPECT_EQ(zyn.property_read(dio, ZYN_PROP_DO_PORT_INIT_STATE, 16, stored.data(), &length, nullptr), ZYN_RESULT_OK);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(stored[0], 0);
  ASSERT_EQ(zyn.property_write_stored(dio, ZYN_PROP_DO_PORT_INIT_STATE, 1, &initial), ZYN_RESULT_OK);
  // Setting the outputs to 0 makes the reload visible.
  ASSERT_EQ(fn.do_write(dio, 0, 1, &other), ZYN_RESULT_OK);

  // Reset 0 leaves the outputs at 0, and reset 1 loads the stored 0x5A, which is 90.
  EXPECT_EQ(zyn.reset(controller, 0), ZYN_RESULT_OK);
  EXPECT_EQ(stimulate("read-do", "0"), "0\n");
  EXPECT_EQ(zyn.reset(controller, 1), ZYN_RESULT_OK);
  EXPECT_EQ(stimulate("read-do", "0"), std::to_string(initial) + "\n");
  EXPECT_EQ(zyn.reset(reader, 1), ZYN_RESULT_NO_CONTROL_ACCESS);
}

}  // namespace
}  // namespace zyn::test
