// Register access by physical address: the window lookup, the cut at the
// window's end, and the naturally aligned access sequence.
#include "requests_fixture.h"

namespace zyn::sys::test {
namespace {

constexpr std::size_t kPlainWindow = board_regs::kClientWindow;  // plain memory, no side effects

// Address helpers built from the driver's own window table, not the published one.
class RawAccessTest : public RequestsTest {
 protected:
  std::uint32_t address(std::size_t window, std::uint32_t offset) {
    // Truncated to 32 bits because the request carries its address as a single 32-bit word.
    return static_cast<std::uint32_t>(extension().Windows[window].PhysAddr) + offset;
  }
  std::uint32_t length(std::size_t window) { return extension().Windows[window].Length; }
};

// A start offset, a byte count, and the access widths expected, in order.
struct AlignmentCase {
  const char* name;
  std::uint32_t offset;
  std::size_t count;
  std::vector<unsigned> widths;
};

void PrintTo(const AlignmentCase& c, std::ostream* os) { *os << c.name; }

class AlignedWalk : public RawAccessTest, public ::testing::WithParamInterface<AlignmentCase> {};

// Checks that each access is on the plain window in the expected direction, and returns the widths
// so a case can compare the whole sequence.
std::vector<unsigned> widths_of(const std::vector<RegisterAccess>& accesses, bool write) {
  std::vector<unsigned> widths;
  for (const RegisterAccess& a : accesses) {
    EXPECT_EQ(a.window, kPlainWindow);
    EXPECT_EQ(a.write, write);
    widths.push_back(a.width);
  }
  return widths;
}

// Each access starts where the last one ended and takes the widest of 4, 2 or 1 that is aligned
// and still fits. Example: 7 bytes at 0x101 go as 1 at 0x101, 2 at 0x102 and 4 at 0x104.
TEST_P(AlignedWalk, ReadUsesNaturallyAlignedAccessesInOrder) {
  const AlignmentCase& c = GetParam();
  recorder->start_recording();
  const kf::SentRequest sent = send(reader, IOCTL_PHYS_READ, Input().u32(address(kPlainWindow, c.offset)), c.count);
  const std::vector<RegisterAccess> accesses = recorder->stop_recording();
  ASSERT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(sent.information(), c.count);
  EXPECT_EQ(widths_of(accesses, false), c.widths);
  // Where the next access must start.
  std::uint64_t offset = c.offset;
  for (const RegisterAccess& a : accesses) {
    EXPECT_EQ(a.offset, offset);
    EXPECT_EQ(a.offset % a.width, 0u) << "unaligned access";
    offset += a.width;
  }
}

TEST_P(AlignedWalk, WriteUsesTheSameSequence) {
  const AlignmentCase& c = GetParam();
  recorder->start_recording();
  const kf::SentRequest sent =
      send(reader, IOCTL_PHYS_WRITE, Input().u32(address(kPlainWindow, c.offset)).zeros(c.count));
  ASSERT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(sent.information(), c.count);
  EXPECT_EQ(widths_of(recorder->stop_recording(), true), c.widths);
}

// Two bytes at 0x101 go 1 then 1, since only one byte is left at 0x102; three bytes at 0x100 go 2
// then 1; six from 0x103 go 1, then 4 at 0x104, then 1 at 0x108.
INSTANTIATE_TEST_SUITE_P(RawAccess, AlignedWalk,
                         ::testing::Values(AlignmentCase{"SevenFromOneModFour", 0x101, 7, {1, 2, 4}},
                                           AlignmentCase{"OneAtTwoModFour", 0x102, 1, {1}},
                                           AlignmentCase{"EightAligned", 0x100, 8, {4, 4}},
                                           AlignmentCase{"SixFromThreeModFour", 0x103, 6, {1, 4, 1}},
                                           AlignmentCase{"SevenFromTwoModFour", 0x102, 7, {2, 4, 1}},
                                           AlignmentCase{"TwoFromOddAddress", 0x101, 2, {1, 1}},
                                           AlignmentCase{"ThreeAligned", 0x100, 3, {2, 1}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(RawAccessTest, BytesTravelInLittleEndianOrder) {
  // 0x201 is odd, so the seven bytes go as 1 at 0x201, 2 at 0x202 and 4 at 0x204.
  const std::uint32_t at = address(kPlainWindow, 0x201);
  ASSERT_EQ(send(control, IOCTL_PHYS_WRITE, Input().u32(at).bytes({1, 2, 3, 4, 5, 6, 7})).status(), nt::kSuccess);
  // The word at 0x204 holds bytes 4 to 7 with byte 4 lowest, giving 0x07060504.
  EXPECT_EQ(board->read(kPlainWindow, 0x204, 4), 0x07060504u);
  const kf::SentRequest sent = send(reader, IOCTL_PHYS_READ, Input().u32(at), 7);
  const std::vector<std::byte> expected{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4},
                                        std::byte{5}, std::byte{6}, std::byte{7}};
  EXPECT_EQ(sent.output(), expected);
}

TEST_F(RawAccessTest, ReadIsCutAtTheWindowsEnd) {
  const kf::SentRequest sent =
      send(reader, IOCTL_PHYS_READ, Input().u32(address(kPlainWindow, length(kPlainWindow) - 3)), 8);
  ASSERT_EQ(sent.status(), nt::kSuccess);
  // Success with only the 3 bytes inside the window, rather than an error.
  EXPECT_EQ(sent.information(), 3u);
}

TEST_F(RawAccessTest, WriteIsCutAtTheWindowsEnd) {
  recorder->start_recording();
  const kf::SentRequest sent =
      send(reader, IOCTL_PHYS_WRITE, Input().u32(address(kPlainWindow, length(kPlainWindow) - 2)).zeros(8));
  // Only the two bytes left in the window are written, in a single access.
  EXPECT_EQ(sent.information(), 2u);
  EXPECT_EQ(recorder->stop_recording().size(), 1u);
}

TEST_F(RawAccessTest, AddressAtAWindowsStartReadsOffsetZero) {
  recorder->start_recording();
  // An address exactly at the window's start resolves to that window at offset 0.
  send(reader, IOCTL_PHYS_READ, Input().u32(address(board_regs::kIdentificationWindow, 0)), 1);
  const std::vector<RegisterAccess> accesses = recorder->stop_recording();
  ASSERT_EQ(accesses.size(), 1u);
  EXPECT_EQ(accesses[0], (RegisterAccess{board_regs::kIdentificationWindow, 0, 1, false}));
}

TEST_F(RawAccessTest, AddressesOutsideEveryWindowAreRefusedUntouched) {
  for (std::size_t window = 0; window < board_regs::kWindowCount; ++window) {
    recorder->start_recording();
    // One past each window's end lies in no window, for reads and writes alike, and nothing is
    // touched.
    EXPECT_EQ(send(reader, IOCTL_PHYS_READ, Input().u32(address(window, length(window))), 4).status(),
              ResultAddressNotMapped)
        << "one past window " << window;
    EXPECT_EQ(send(reader, IOCTL_PHYS_WRITE, Input().u32(address(window, length(window))).zeros(4)).status(),
              ResultAddressNotMapped);
    EXPECT_TRUE(recorder->stop_recording().empty());
  }
  // Address 0 lies in no window either.
  EXPECT_EQ(send(reader, IOCTL_PHYS_READ, Input().u32(0), 4).status(), ResultAddressNotMapped);
}

TEST_F(RawAccessTest, WriteOfTheAddressAloneWritesNothing) {
  recorder->start_recording();
  // Only the 4-byte address, no data bytes.
  const kf::SentRequest sent = send(reader, IOCTL_PHYS_WRITE, Input().u32(address(kPlainWindow, 0)));
  EXPECT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(sent.information(), 0u);
  EXPECT_TRUE(recorder->stop_recording().empty());
}

// The window bounds are private: a process that rewrites the published
// window table cannot steer the driver outside the board's windows.
TEST_F(RawAccessTest, PublishedWindowTableDoesNotBoundTheLookup) {
  block().WindowCount = 0xFFFFFFFF;
  block().WindowPhysAddr.fill(0);
  block().WindowLength.fill(0xFFFFFFFF);
  // 0x10 falls inside the published table's rewritten windows, yet it is still refused.
  EXPECT_EQ(send(reader, IOCTL_PHYS_READ, Input().u32(0x10), 4).status(), ResultAddressNotMapped);
  // The real plain window still answers normally.
  EXPECT_EQ(send(reader, IOCTL_PHYS_READ, Input().u32(address(kPlainWindow, 0)), 4).status(), nt::kSuccess);
}

}  // namespace
}  // namespace zyn::sys::test
