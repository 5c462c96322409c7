// The dispatcher's common checks, in their order: the exact request code,
// control access, the minimum buffer lengths; and the device-level requests
// that need nothing of the board.
#include "requests_fixture.h"

namespace zyn::sys::test {
namespace {

struct CodeCase {
  const char* name;
  std::uint32_t code;
};

// GoogleTest prints a parameter through this overload, so failure messages show the case name
// instead of the raw bytes of the struct.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

// Each parameter is one request code that no handler is listed for.
class UnlistedCodes : public RequestsTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(UnlistedCodes, FailAsInvalidDeviceRequest) {
  // The control handle and 32 bytes of input and output rule out the access and length checks, so
  // only the code itself can cause the refusal.
  const kf::SentRequest sent = send(control, GetParam().code, Input().zeros(32), 32);
  EXPECT_EQ(sent.status(), nt::kInvalidDeviceRequest);
  // Nothing is reported as returned when the code is refused.
  EXPECT_EQ(sent.information(), 0u);
}

// Each code differs from a listed one in one part: the function number, the device type, the
// access bits, or the transfer method in the low two bits, where OR-ing 1 or 3 into a listed code
// changes only the method. Zero matches nothing. The name generator turns each case name into the
// test-name suffix, so names must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, UnlistedCodes,
    ::testing::Values(CodeCase{"UnlistedFunction", board_request(0x80A, kAccessRead)},
                      CodeCase{"UnlistedDigitalFunction", board_request(0xB01, kAccessWrite)},
                      CodeCase{"OtherDeviceType", ctl_code(0x9C41, 0x801, kMethodBuffered, kAccessRead)},
                      CodeCase{"MethodInDirect", IOCTL_GET_SHARED_BLOCK | 1u},
                      CodeCase{"MethodNeither", IOCTL_DI_READ_PORTS | 3u},
                      CodeCase{"OtherAccessBits", ctl_code(kBoardDeviceType, 0x801, kMethodBuffered, kAccessAny)},
                      CodeCase{"Zero", 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Every request that changes the board fails on a handle without control
// access before its input is looked at: each is sent with no input at all.
class WithoutControl : public RequestsTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(WithoutControl, FailsBeforeTheInputIsRead) {
  // The reader handle lacks control access and no input buffer is given, so a length check run
  // first would answer with a buffer status instead.
  const kf::SentRequest sent = send(reader, GetParam().code);
  // The reserved setter alone reports the system's access-denied status; every other changing
  // request in this list reports the driver's own no-control result.
  const nt::Status expected = GetParam().code == IOCTL_RESERVED_SET ? nt::kAccessDenied : ResultNoControlAccess;
  EXPECT_EQ(sent.status(), expected);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, WithoutControl,
                         ::testing::Values(CodeCase{"ReservedSet", IOCTL_RESERVED_SET},
                                           CodeCase{"TrigEdge", IOCTL_DIINT_SET_TRIG_EDGE},
                                           CodeCase{"CosEnabled", IOCTL_DI_SET_COS_ENABLED},
                                           CodeCase{"Pattern", IOCTL_DI_SET_PATTERN},
                                           CodeCase{"Filter", IOCTL_DI_SET_FILTER},
                                           CodeCase{"DoWrite", IOCTL_DO_WRITE_PORTS},
                                           CodeCase{"SnapStart", IOCTL_DI_SNAP_START},
                                           CodeCase{"SnapStop", IOCTL_DI_SNAP_STOP}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Well-formed inputs this time: a DO write of 0x5A to port 0 and a trigger edge of 2, both sent
// through the reader handle.
TEST_F(RequestsTest, ChangingRequestsLeaveTheBoardAloneWithoutControl) {
  send(reader, IOCTL_DO_WRITE_PORTS, Input().u32(0).u32(1).bytes({0x5A}));
  send(reader, IOCTL_DIINT_SET_TRIG_EDGE, Input().u32(1).u32(0).u32(1).bytes({2}));
  // The hardware output still matches the published state, and that state did not take 0x5A, so
  // the refused write reached neither the board nor the block.
  EXPECT_EQ(board->do_output(0), block().DoPortState[0]);
  EXPECT_NE(block().DoPortState[0], 0x5A);
  // Still 1 rather than the 2 the request carried, so the stored edge was not replaced.
  EXPECT_EQ(block().DiintTrigEdge[0], 1);
}

// One too-short buffer case: the input and output lengths sent and the status that particular
// request answers with, which differs between requests.
struct ShortCase {
  const char* name;
  std::uint32_t code;
  std::size_t input_length;
  std::size_t output_length;
  nt::Status expected;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortBuffers : public RequestsTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortBuffers, FailWithTheRequestsStatus) {
  const ShortCase& c = GetParam();
  // A count field of 2 where the input has one, so that announced data is missing too.
  std::vector<std::byte> input(c.input_length, std::byte{0});
  // Byte 8 is the low byte of the third little-endian word, set only when that whole word is
  // present. Example: TrigEdgeData sends 13 bytes, a 12-byte header announcing 2 data bytes
  // followed by only 1.
  if (c.input_length >= 12) input[8] = std::byte{2};
  // The control handle passes the access check, so each case reaches the length check.
  const kf::SentRequest sent = send(control, c.code, input, c.output_length);
  EXPECT_EQ(sent.status(), c.expected);
  EXPECT_EQ(sent.information(), 0u);
}

// Each case sits just under a length that succeeds in these tests: the physical read needs a
// 4-byte address and at least one output byte, the reserved getter 4 bytes in and 8 out, the
// reserved setter 12, the snapshot start 12 and the snapshot stop 4.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, ShortBuffers,
    ::testing::Values(ShortCase{"SharedBlockOutput", IOCTL_GET_SHARED_BLOCK, 0, 7, ResultBufferTooSmall},
                      ShortCase{"RegisterMappingsOutput", IOCTL_GET_REGISTER_MAPPINGS, 0, 15, nt::kBufferTooSmall},
                      ShortCase{"EventCountsOutput", IOCTL_GET_EVENT_COUNTS, 0, sizeof(EventCountsOutput) - 1,
                                ResultBufferTooSmall},
                      ShortCase{"PhysReadInput", IOCTL_PHYS_READ, 3, 4, ResultBufferTooSmall},
                      ShortCase{"PhysReadNoOutput", IOCTL_PHYS_READ, 4, 0, ResultBufferTooSmall},
                      ShortCase{"PhysWriteInput", IOCTL_PHYS_WRITE, 3, 0, ResultBufferTooSmall},
                      ShortCase{"ReservedGetInput", IOCTL_RESERVED_GET, 3, 8, nt::kBufferTooSmall},
                      ShortCase{"ReservedGetOutput", IOCTL_RESERVED_GET, 4, 7, nt::kBufferTooSmall},
                      ShortCase{"ReservedSetInput", IOCTL_RESERVED_SET, 11, 0, nt::kBufferTooSmall},
                      ShortCase{"TrigEdgeHeader", IOCTL_DIINT_SET_TRIG_EDGE, 11, 0, ResultOutOfRange},
                      ShortCase{"TrigEdgeData", IOCTL_DIINT_SET_TRIG_EDGE, 13, 0, ResultOutOfRange},
                      ShortCase{"CosHeader", IOCTL_DI_SET_COS_ENABLED, 11, 0, nt::kUnsuccessful},
                      ShortCase{"PatternHeader", IOCTL_DI_SET_PATTERN, 11, 0, nt::kUnsuccessful},
                      ShortCase{"PatternData", IOCTL_DI_SET_PATTERN, 13, 0, nt::kUnsuccessful},
                      ShortCase{"Filter", IOCTL_DI_SET_FILTER, 15, 0, ResultBufferTooSmall},
                      ShortCase{"DiRead", IOCTL_DI_READ_PORTS, 7, 4, nt::kBufferTooSmall},
                      ShortCase{"DoReadBack", IOCTL_DO_READ_BACK_PORTS, 7, 4, nt::kBufferTooSmall},
                      ShortCase{"DoWrite", IOCTL_DO_WRITE_PORTS, 7, 0, nt::kBufferTooSmall},
                      ShortCase{"SnapStart", IOCTL_DI_SNAP_START, 11, 0, nt::kBufferTooSmall},
                      ShortCase{"SnapStop", IOCTL_DI_SNAP_STOP, 3, 0, nt::kBufferTooSmall}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(RequestsTest, SharedBlockAddressFitsALargerOutput) {
  // The reader handle suffices for this device-level request.
  const kf::SentRequest sent = send(reader, IOCTL_GET_SHARED_BLOCK, {}, 16);
  EXPECT_EQ(sent.status(), nt::kSuccess);
  // The reported length is the structure's size, not the 16 bytes offered.
  EXPECT_EQ(sent.information(), sizeof(SharedBlockAddress));
}

TEST_F(RequestsTest, ReservedGetAnswersTwoZeroWords) {
  // Input of all ones does not change the answer: eight zero bytes come back.
  const kf::SentRequest sent = send(reader, IOCTL_RESERVED_GET, Input().u32(0xFFFFFFFF).u32(0xFFFFFFFF), 8);
  ASSERT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(sent.information(), 8u);
  EXPECT_EQ(sent.output(), std::vector<std::byte>(8, std::byte{0}));
}

TEST_F(RequestsTest, ReservedSetSucceedsWithControl) {
  // Twelve zero bytes, one more than the failing ReservedSetInput case, pass once the handle has
  // control access.
  EXPECT_EQ(send(control, IOCTL_RESERVED_SET, Input().zeros(12)).status(), nt::kSuccess);
}

// A read-only handle cannot send a request with write access at all: the
// system refuses it before the driver sees it.
TEST_F(RequestsTest, ReadOnlyHandleIsRefusedWriteRequestsBySystem) {
  kf::FileHandle read_only = bench.open(*device, kf::kGenericRead);
  // Notify succeeds through the reader handle in the event tests, so this refusal comes from the
  // handle's read-only access alone.
  EXPECT_EQ(send(read_only, IOCTL_NOTIFY_PROPERTY_CHANGED).status(), nt::kAccessDenied);
  bench.close(read_only);
}

}  // namespace
}  // namespace zyn::sys::test
