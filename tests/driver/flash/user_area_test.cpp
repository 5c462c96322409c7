// The user area: a tag and up to 28 data bytes at flash address 0x1000,
// written and read through the mailbox with the request waiting.
#include <ostream>
#include <string>
#include <vector>

#include "common/firmware_package.h"
#include "flash_fixture.h"

namespace zyn::sys::test {
namespace {

// Other tags in these tests are derived from this one (kTag + 1, kTag + 5).
constexpr std::uint32_t kTag = 0x7A6E0001;

// Builds a user-area request input: the tag as four bytes, low byte first (append_u32 shifts by 0,
// 8, 16, 24), followed by the data bytes.
std::vector<std::byte> tag_and(std::uint32_t tag, const std::vector<std::uint8_t>& data) {
  std::vector<std::byte> input;
  append_u32(input, tag);
  for (std::uint8_t byte : data) input.push_back(std::byte(byte));
  return input;
}

// Converts bytes to uint8_t so they can be compared with flash_contents and request output.
std::vector<std::uint8_t> as_u8(const std::vector<std::byte>& bytes) {
  std::vector<std::uint8_t> values;
  for (std::byte b : bytes) values.push_back(std::to_integer<std::uint8_t>(b));
  return values;
}

// The input is 4 + 36 = 40 bytes, but only 32 go to the mailbox (the tag plus 28 data bytes). The
// 8 flash bytes after the user area keep their earlier values.
TEST_F(FlashTest, WriteOfFortyBytesStoresTheFirstThirtyTwo) {
  const std::vector<std::byte> input = tag_and(kTag, pattern(36, 1));
  const std::vector<std::uint8_t> beyond = board_->flash_contents(flash::kUserArea + 32, 8);
  ASSERT_EQ(finished(control, IOCTL_USER_AREA_WRITE, input).status(), ResultOk);
  EXPECT_EQ(mailbox(flash::kLength), 32u);
  EXPECT_EQ(mailbox(flash::kAddress), flash::kUserArea);
  EXPECT_EQ(board_->flash_contents(flash::kUserArea, 32), as_u8({input.begin(), input.begin() + 32}));
  EXPECT_EQ(board_->flash_contents(flash::kUserArea + 32, 8), beyond);
}

// `output_length` is the caller's buffer size, and `returned` is the number of data bytes the read
// gives back.
struct ReadCase {
  std::string name;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
  std::size_t output_length;
  std::uint32_t read_length;  // what the mailbox is asked for
  std::size_t returned;
};

class UserAreaRead : public FlashTest, public ::testing::WithParamInterface<ReadCase> {};

// The mailbox read length is 4 + min(output_length, 28): 0 → 4, 10 → 14, and 30 or 40 → 32. The
// output holds only data bytes, never the tag, and is capped at 28.
TEST_P(UserAreaRead, ReturnsAtMostTheDataBytes) {
  const std::vector<std::uint8_t> data = pattern(28, 11);
  ASSERT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag_and(kTag, data)).status(), ResultOk);
  const kf::SentRequest read = finished(reader, IOCTL_USER_AREA_READ, tag_and(kTag, {}), GetParam().output_length);
  ASSERT_EQ(read.status(), ResultOk);
  EXPECT_EQ(mailbox(flash::kLength), GetParam().read_length);
  ASSERT_EQ(read.information(), GetParam().returned);
  const std::vector<std::uint8_t> expected(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(GetParam().returned));
  EXPECT_EQ(as_u8(read.output()), expected);
}

INSTANTIATE_TEST_SUITE_P(OutputLengths, UserAreaRead,
                         ::testing::Values(ReadCase{"TagCheckOnly", 0, 4, 0}, ReadCase{"Part", 10, 14, 10},
                                           ReadCase{"All", 28, 32, 28}, ReadCase{"MoreThanThereIs", 30, 32, 28},
                                           ReadCase{"FortyBytes", 40, 32, 28}),
                         [](const auto& test_case) { return test_case.param.name; });

// A read whose tag differs from the stored one fails with ResultBoardReplyMismatch and returns no
// bytes.
TEST_F(FlashTest, ReadWithAnotherTagReturnsNothing) {
  ASSERT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag_and(kTag, pattern(28, 1))).status(), ResultOk);
  const kf::SentRequest read = finished(reader, IOCTL_USER_AREA_READ, tag_and(kTag + 1, {}), 28);
  EXPECT_EQ(read.status(), ResultBoardReplyMismatch);
  EXPECT_EQ(read.information(), 0u);
  EXPECT_TRUE(read.output().empty());
}

// A tag-only write puts 4 bytes on the mailbox, replacing only the tag. A read with the new tag
// then returns the 28 data bytes from the earlier write.
TEST_F(FlashTest, TagOnlyWriteKeepsTheOldDataBytes) {
  const std::vector<std::uint8_t> data = pattern(28, 21);
  ASSERT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag_and(kTag, data)).status(), ResultOk);
  ASSERT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag_and(kTag + 5, {})).status(), ResultOk);
  EXPECT_EQ(mailbox(flash::kLength), 4u);
  const kf::SentRequest read = finished(reader, IOCTL_USER_AREA_READ, tag_and(kTag + 5, {}), 28);
  ASSERT_EQ(read.status(), ResultOk);
  EXPECT_EQ(as_u8(read.output()), data);
}

struct FailureCase {
  std::string name;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
  // `control_handle` selects the control handle when true and the writer handle, which lacks
  // control access, when false.
  bool control_handle;
  std::uint32_t code;
  std::vector<std::byte> input;
  std::size_t output_length;
  nt::Status expected;
};

class UserAreaFailure : public FlashTest, public ::testing::WithParamInterface<FailureCase> {};

// Each check fails before anything reaches the mailbox, so the address register stays 0.
TEST_P(UserAreaFailure, TouchesNoMailboxRegister) {
  const FailureCase& c = GetParam();
  const kf::FileHandle& handle = !c.control_handle ? writer : control;
  const kf::SentRequest sent = finished(handle, c.code, c.input, c.output_length);
  EXPECT_EQ(sent.status(), c.expected);
  EXPECT_EQ(sent.information(), 0u);
  EXPECT_EQ(mailbox(flash::kAddress), 0u);
}

// A write shorter than the 4-byte tag, including an empty one, fails with kUnsuccessful. A 3-byte
// read input fails with kBufferTooSmall; that read case uses the writer handle.
INSTANTIATE_TEST_SUITE_P(
    Checks, UserAreaFailure,
    ::testing::Values(FailureCase{"WriteWithoutControl", false, IOCTL_USER_AREA_WRITE, tag_and(kTag, {}), 0,
                                  ResultNoControlAccess},
                      FailureCase{"WriteShorterThanTheTag", true, IOCTL_USER_AREA_WRITE, std::vector<std::byte>(3), 0,
                                  nt::kUnsuccessful},
                      FailureCase{"WriteEmpty", true, IOCTL_USER_AREA_WRITE, {}, 0, nt::kUnsuccessful},
                      FailureCase{"ReadShorterThanTheTag", false, IOCTL_USER_AREA_READ, std::vector<std::byte>(3), 28,
                                  nt::kBufferTooSmall}),
    [](const auto& test_case) { return test_case.param.name; });

// An image of 2 MiB or more is written from offset 0 and holds the user area:
// a user-area write would break the image the next cold reset boots, so it is
// refused and the flash keeps the image's bytes. The first block of a smaller
// image (written at 0x200000) makes the board forget the large one.
TEST_F(FlashTest, AUserAreaWriteIntoTheImageOfTheLastDownloadIsRefused) {
  // An image with a 0x200000-byte payload is at least 2 MiB. Writing just its first block at
  // kFirmwareImage0 is enough to make the board treat the user area as part of it.
  const std::vector<std::uint8_t> large = firmware::make_image(0x01020000, pattern(0x200000, 3));
  const kf::SentRequest first_block = write_block(flash::kFirmwareImage0, {large.begin(), large.begin() + 4096});
  ASSERT_TRUE(first_block.wait());
  ASSERT_EQ(word_at(first_block.output(), 0), 1u);
  // Keeps the 32 user-area bytes the image left there, so the check below can show that the
  // refused write changed none of them.
  const std::vector<std::uint8_t> image_bytes = board_->flash_contents(flash::kUserArea, 32);

  EXPECT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag_and(kTag, pattern(28, 1))).status(), ResultValueNotAllowed);
  EXPECT_EQ(board_->flash_contents(flash::kUserArea, 32), image_bytes);

  // The small image's first block goes to kFirmwareImage1. After it is accepted, the user-area
  // write succeeds and the flash holds the tag followed by the 28 data bytes.
  const std::vector<std::uint8_t> small = firmware::make_image(0x01030000, pattern(20000, 4));
  const kf::SentRequest small_block = write_block(flash::kFirmwareImage1, {small.begin(), small.begin() + 4096});
  ASSERT_TRUE(small_block.wait());
  ASSERT_EQ(word_at(small_block.output(), 0), 1u);
  EXPECT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag_and(kTag, pattern(28, 1))).status(), ResultOk);
  EXPECT_EQ(board_->flash_contents(flash::kUserArea, 32), as_u8(tag_and(kTag, pattern(28, 1))));
}

// The fault refuses one board write, so the first user-area write fails with
// ResultBoardCommandFailed and the same write succeeds right after.
TEST_F(FlashTest, WriteTheBoardRefusesFails) {
  board_->inject(board::Fault::flash_fail_writes(1));
  EXPECT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag_and(kTag, pattern(8, 1))).status(), ResultBoardCommandFailed);
  EXPECT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag_and(kTag, pattern(8, 1))).status(), ResultOk);
}

// With the board never ready, both the write and the read fail with ResultBoardCommandFailed once
// the wait runs out, and the read returns no bytes.
TEST_F(FlashTest, BoardStillBusyAfterTheDelayFailsBothRequests) {
  board_->inject(board::Fault::flash_never_ready());
  EXPECT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag_and(kTag, pattern(8, 1))).status(), ResultBoardCommandFailed);
  const kf::SentRequest read = finished(reader, IOCTL_USER_AREA_READ, tag_and(kTag, {}), 28);
  EXPECT_EQ(read.status(), ResultBoardCommandFailed);
  EXPECT_EQ(read.information(), 0u);
}

}  // namespace
}  // namespace zyn::sys::test
