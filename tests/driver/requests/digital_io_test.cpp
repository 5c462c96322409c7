// Port reads and writes through the driver, and the stored DI settings.
#include "requests_fixture.h"

namespace zyn::sys::test {
namespace {

namespace io = board_regs::io;

std::vector<std::byte> bytes(std::initializer_list<std::uint8_t> values) {
  std::vector<std::byte> out;
  for (std::uint8_t v : values) out.push_back(std::byte{v});
  return out;
}

TEST_F(RequestsTest, DiReadWrapsAtThePortCountAndInvertsEachPortByItsOwnMask) {
  board->set_di(0, 0x0F);
  board->set_di(1, 0xA0);
  block().DiInversePorts[0] = 0xFF;
  block().DiInversePorts[1] = 0x01;
  // With two DI ports, first 1 and count 3 read ports 1, 0, 1. Port 1 gives 0xA0 ^ 0x01 = 0xA1 and
  // port 0 gives 0x0F ^ 0xFF = 0xF0.
  const kf::SentRequest sent = send(reader, IOCTL_DI_READ_PORTS, Input().u32(1).u32(3), 3);
  ASSERT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(sent.information(), 3u);
  EXPECT_EQ(sent.output(), bytes({0xA1, 0xF0, 0xA1}));
}

TEST_F(RequestsTest, DoWriteWrapsKeepsTheLastValueAndDoReadBackAnswersIt) {
  // With one DO port both values land on port 0, so the later 0x22 is what stays on it.
  const kf::SentRequest sent = send(control, IOCTL_DO_WRITE_PORTS, Input().u32(0).u32(2).bytes({0x11, 0x22}));
  ASSERT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(sent.information(), 0u);
  EXPECT_EQ(board->do_output(0), 0x22);
  EXPECT_EQ(block().DoPortState[0], 0x22);
  EXPECT_EQ(block().DoPortState[1], 0x00) << "only the board's one DO port is kept";
  const kf::SentRequest back = send(reader, IOCTL_DO_READ_BACK_PORTS, Input().u32(0).u32(2), 2);
  EXPECT_EQ(back.output(), bytes({0x22, 0x22}));
}

TEST_F(RequestsTest, DoWriteWritesThenReadsThePortBackForEachValue) {
  recorder->start_recording();
  send(control, IOCTL_DO_WRITE_PORTS, Input().u32(0).u32(2).bytes({0x11, 0x22}));
  // Each of the two values gives a write and then a read of do_port(0), so there are four accesses
  // in that order.
  const std::vector<RegisterAccess> port{{1, io::do_port(0), 1, true}, {1, io::do_port(0), 1, false},
                                         {1, io::do_port(0), 1, true}, {1, io::do_port(0), 1, false}};
  EXPECT_EQ(recorder->stop_recording(), port);
}

struct PortLimitCase {
  const char* name;
  std::uint32_t code;
  std::uint32_t first;
  std::uint32_t count;
  // Sent as zeros after the header for writes, or offered as output for reads.
  std::size_t data;  // bytes of data after the 8-byte header, or of output
  nt::Status expected;
};

// Lets gtest show the case name in place of the raw struct bytes.
void PrintTo(const PortLimitCase& c, std::ostream* os) { *os << c.name; }

class PortLimits : public RequestsTest, public ::testing::WithParamInterface<PortLimitCase> {};

TEST_P(PortLimits, RangesOutsideThePortsOrShortBuffersTouchNothing) {
  const PortLimitCase& c = GetParam();
  const bool write = c.code == IOCTL_DO_WRITE_PORTS;
  Input input;
  // Only writes carry data after the first and count words. Reads get an output buffer instead.
  input.u32(c.first).u32(c.count).zeros(write ? c.data : 0);
  recorder->start_recording();
  const kf::SentRequest sent = send(control, c.code, input, write ? 0 : c.data);
  EXPECT_EQ(sent.status(), c.expected);
  EXPECT_EQ(sent.information(), 0u);
  // An empty recording means no register was read or written before the refusal.
  EXPECT_TRUE(recorder->stop_recording().empty());
}

INSTANTIATE_TEST_SUITE_P(
    DigitalIo, PortLimits,
    ::testing::Values(PortLimitCase{"DiReadFirstPastPorts", IOCTL_DI_READ_PORTS, 2, 1, 1, ResultOutOfRange},
                      PortLimitCase{"DiReadShortOutput", IOCTL_DI_READ_PORTS, 0, 3, 2, ResultBufferTooSmall},
                      PortLimitCase{"DoReadFirstPastPorts", IOCTL_DO_READ_BACK_PORTS, 1, 1, 1, ResultOutOfRange},
                      PortLimitCase{"DoReadShortOutput", IOCTL_DO_READ_BACK_PORTS, 0, 5, 4, ResultBufferTooSmall},
                      PortLimitCase{"DoWriteFirstPastPorts", IOCTL_DO_WRITE_PORTS, 1, 1, 1, ResultOutOfRange},
                      PortLimitCase{"DoWriteShortData", IOCTL_DO_WRITE_PORTS, 0, 3, 2, ResultBufferTooSmall},
                      PortLimitCase{"DoWriteHugeCount", IOCTL_DO_WRITE_PORTS, 0, 0xFFFFFFFF, 4,
                                    ResultBufferTooSmall}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct StoreCase {
  const char* name;
  std::uint32_t code;
  std::uint32_t selector;  // the u32 before first and count, when the request has one
  bool has_selector;
  // Byte offset of the stored array inside the published block.
  std::size_t array_offset;
  // Number of entries in that array.
  std::uint32_t limit;
  nt::Status out_of_range;
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class StoredSettings : public RequestsTest, public ::testing::WithParamInterface<StoreCase> {
 protected:
  Input input(std::uint32_t first, std::uint32_t count, std::size_t data) {
    const StoreCase& c = GetParam();
    Input in;
    if (c.has_selector) in.u32(c.selector);
    in.u32(first).u32(count);
    // Data bytes run 0x40, 0x41, and so on, so each stored byte shows its place in the request.
    for (std::size_t i = 0; i < data; ++i) in.bytes({static_cast<std::uint8_t>(0x40 + i)});
    if (!c.has_selector) in.zeros(4);  // the request asks for 12 + count bytes
    return in;
  }
  std::uint8_t stored(std::size_t i) {
    // Reads the raw byte at array_offset + i of the block.
    return reinterpret_cast<const std::uint8_t*>(&block())[GetParam().array_offset + i];
  }
};

TEST_P(StoredSettings, StoreBytesAtFirstAndWriteNoRegister) {
  const StoreCase& c = GetParam();
  const std::uint8_t before = stored(0);
  recorder->start_recording();
  // One byte at first 1 must go to entry 1 only, and be stored without any register access.
  ASSERT_EQ(send(control, c.code, input(1, 1, 1)).status(), nt::kSuccess);
  EXPECT_TRUE(recorder->stop_recording().empty());
  EXPECT_EQ(stored(0), before);
  EXPECT_EQ(stored(1), 0x40);
}

TEST_P(StoredSettings, RefuseRangesBeyondTheLimitBeforeStoring) {
  const StoreCase& c = GetParam();
  const std::uint8_t before = stored(c.limit - 1);
  // limit - 1 with count 2 overruns by one entry.
  EXPECT_EQ(send(control, c.code, input(c.limit - 1, 2, 2)).status(), c.out_of_range);
  // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, and must still be refused.
  EXPECT_EQ(send(control, c.code, input(0xFFFFFFFF, 2, 2)).status(), c.out_of_range);
  EXPECT_EQ(stored(c.limit - 1), before);
  EXPECT_EQ(send(control, c.code, input(c.limit - 1, 1, 1)).status(), nt::kSuccess);
}

TEST_P(StoredSettings, RefuseInputShorterThanTheAnnouncedBytes) {
  // The count announces 2 bytes but only 1 follows.
  EXPECT_EQ(send(control, GetParam().code, input(0, 2, 1)).status(), GetParam().out_of_range);
}

INSTANTIATE_TEST_SUITE_P(
    DigitalIo, StoredSettings,
    ::testing::Values(StoreCase{"TrigEdge", IOCTL_DIINT_SET_TRIG_EDGE, 1, true, 0x1DC, 2, ResultOutOfRange},
                      StoreCase{"CosEnabled", IOCTL_DI_SET_COS_ENABLED, 0, false, 0x27C, 16, nt::kUnsuccessful},
                      StoreCase{"PatternValues", IOCTL_DI_SET_PATTERN, kPatternSelectValues, true, 0x29C, 16,
                                nt::kUnsuccessful},
                      StoreCase{"PatternMasks", IOCTL_DI_SET_PATTERN, kPatternSelectMasks, true, 0x28C, 16,
                                nt::kUnsuccessful},
                      StoreCase{"PatternMasksAnySelector", IOCTL_DI_SET_PATTERN, 7, true, 0x28C, 16,
                                nt::kUnsuccessful}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class FilterTest : public RequestsTest {
 protected:
  // Address in the I/O window of the port's filter register.
  static constexpr std::uint32_t filter(std::uint32_t port) { return io::int_block(port) + io::kIntFilter; }
  // Address in the I/O window of the port's configuration register.
  static constexpr std::uint32_t config(std::uint32_t port) { return io::int_block(port) + io::kIntConfig; }
};

TEST_F(FilterTest, IntervalWithCountZeroIsStoredAndWritesNoRegister) {
  recorder->start_recording();
  // Selector 1 with count 0 only stores the interval.
  ASSERT_EQ(send(control, IOCTL_DI_SET_FILTER, Input().u32(1).u32(0x1234).u32(0).u32(0)).status(), nt::kSuccess);
  EXPECT_TRUE(recorder->stop_recording().empty());
  EXPECT_EQ(block().DiFltBlkIntvl, 0x1234u);
}

TEST_F(FilterTest, IntervalReplacesTheLowByteOfEachPortsFilterRegister) {
  set_io_register(filter(0), 0xABCDEF00);
  set_io_register(filter(1), 0x00000077);
  // Ports 0 and 1 both change although the third word is 9. Only the low byte 0x34 of 0x1234 goes
  // in, and the upper 24 bits are kept.
  ASSERT_EQ(send(control, IOCTL_DI_SET_FILTER, Input().u32(1).u32(0x1234).u32(9).u32(2)).status(), nt::kSuccess);
  EXPECT_EQ(io_register(filter(0)) & 0xFFFFFF00u, 0xABCDEF00u);
  EXPECT_EQ(io_register(filter(0)) & 0xFFu, 0x34u);
  EXPECT_EQ(io_register(filter(1)) & 0xFFu, 0x34u);
}

TEST_F(FilterTest, MasksGoIntoTheTopByteOfTheConfigurationRegisterFromFirst) {
  set_io_register(config(1), 0x00ABCDEF);
  // Selector 2 with first 1 and count 1 puts mask 0x5C into port 1's top byte, and into entry 1 of
  // the stored masks.
  ASSERT_EQ(send(control, IOCTL_DI_SET_FILTER, Input().u32(2).u32(0).u32(1).u32(1).bytes({0x5C})).status(),
            nt::kSuccess);
  EXPECT_EQ(io_register(config(1)), 0x5CABCDEFu);
  EXPECT_EQ(block().DiFltChEnabled[1], 0x5C);
  EXPECT_EQ(block().DiFltChEnabled[0], 0x00);
}

TEST_F(FilterTest, RangesBeyondTheDiPortsAreRefusedUntouched) {
  recorder->start_recording();
  // Three ports from 0 go past the board's two DI ports.
  EXPECT_EQ(send(control, IOCTL_DI_SET_FILTER, Input().u32(1).u32(5).u32(0).u32(3)).status(), ResultOutOfRange);
  EXPECT_EQ(send(control, IOCTL_DI_SET_FILTER, Input().u32(2).u32(0).u32(1).u32(2).bytes({1, 2})).status(),
            ResultOutOfRange);
  // The count announces 2 mask bytes but only 1 follows.
  EXPECT_EQ(send(control, IOCTL_DI_SET_FILTER, Input().u32(2).u32(0).u32(0).u32(2).bytes({1})).status(),
            ResultBufferTooSmall);
  EXPECT_TRUE(recorder->stop_recording().empty());
  // The interval stays 0, so the refused first request stored nothing.
  EXPECT_EQ(block().DiFltBlkIntvl, 0u);
}

TEST_F(FilterTest, OtherSelectorsDoNothing) {
  recorder->start_recording();
  // Selector 3 succeeds and makes no register access.
  EXPECT_EQ(send(control, IOCTL_DI_SET_FILTER, Input().u32(3).u32(5).u32(0).u32(99)).status(), nt::kSuccess);
  EXPECT_TRUE(recorder->stop_recording().empty());
}

// The port counts and register offsets are private: a process that rewrites
// them in the published block does not move the driver's accesses.
TEST_F(RequestsTest, PublishedCountsAndOffsetsDoNotBoundPortAccesses) {
  block().DiPortCount = 16;
  block().DoPortCount = 16;
  block().DoRegOffset = 0x10000;
  block().DiRegOffset = 0x10000;
  // Port 5 is still out of range although the published count now says 16.
  EXPECT_EQ(send(reader, IOCTL_DI_READ_PORTS, Input().u32(5).u32(1), 1).status(), ResultOutOfRange);
  EXPECT_EQ(send(control, IOCTL_DO_WRITE_PORTS, Input().u32(0).u32(1).bytes({0x3C})).status(), nt::kSuccess);
  // The write still reaches DO port 0 although the published offset was moved.
  EXPECT_EQ(board->do_output(0), 0x3C);
}

}  // namespace
}  // namespace zyn::sys::test
