// Firmware blocks: written by a worker thread while the request is pending,
// completed exactly once by whoever takes the request out of its slot.
#include <chrono>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

#include "flash_fixture.h"

namespace zyn::sys::test {
namespace {

using namespace std::chrono_literals;

// PrintTo lets gtest print a case by its name instead of dumping every byte of `data`; `address`
// is the flash address the block goes to, and `data` is both what is sent and what the flash must
// hold afterwards.
struct BlockCase {
  std::string name;
  friend void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }
  std::uint32_t address;
  std::vector<std::uint8_t> data;
};

class FlashBlock : public FlashTest, public ::testing::WithParamInterface<BlockCase> {};

// An accepted block completes with ResultOk, an output exactly the size of FlashWriteBlockOutput,
// and a first output word of 1. The mailbox length register must hold the byte count, and the
// board's flash must hold the same bytes.
TEST_P(FlashBlock, IsWrittenAndAccepted) {
  const BlockCase& c = GetParam();
  const kf::SentRequest sent = write_block(c.address, c.data);
  ASSERT_TRUE(sent.wait());
  EXPECT_EQ(sent.status(), ResultOk);
  EXPECT_EQ(sent.information(), sizeof(FlashWriteBlockOutput));
  EXPECT_EQ(word_at(sent.output(), 0), 1u);
  // For the Empty case, this expects 0, so a zero-length block still goes through the mailbox and
  // is accepted.
  EXPECT_EQ(mailbox(flash::kLength), c.data.size());
  EXPECT_EQ(board_->flash_contents(c.address, static_cast<std::uint32_t>(c.data.size())), c.data);
}

// The cases cover a full 4096-byte block, a 100-byte block at 0x3000, a single byte, and an empty
// block. The lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Blocks, FlashBlock,
                         ::testing::Values(BlockCase{"FullBlock", flash::kFirmwareImage1, pattern(4096, 3)},
                                           BlockCase{"ShortLastBlock", 0x3000, pattern(100, 9)},
                                           BlockCase{"OneByte", flash::kFirmwareImage0, pattern(1, 0x80)},
                                           BlockCase{"Empty", flash::kFirmwareImage1, {}}),
                         [](const auto& test_case) { return test_case.param.name; });

// 4096 bytes of 0xFF sum to 4096 × 255 = 0xFF000. That is larger than 16 bits, so a checksum cut
// to 8 or 16 bits would not match.
TEST_F(FlashTest, ChecksumIsTheFullSumOfTheBytes) {
  const kf::SentRequest sent = write_block(flash::kFirmwareImage1, std::vector<std::uint8_t>(4096, 0xFF));
  ASSERT_TRUE(sent.wait());
  EXPECT_EQ(mailbox(flash::kChecksum), 0xFF000u);
  EXPECT_EQ(word_at(sent.output(), 0), 1u);
}

// Each block is waited for before the next is sent, because a second block sent while one is
// pending is refused (see SecondBlockWhileOneIsPendingFailsAtOnce).
TEST_F(FlashTest, BlocksSentOneAfterAnotherAreAllAccepted) {
  const std::vector<std::uint8_t> image = pattern(8 * 4096, 1);
  // The offset takes the values 0, 4096, … 28672, giving eight blocks that together make one 32
  // KiB image.
  for (std::uint32_t offset = 0; offset < image.size(); offset += 4096) {
    const kf::SentRequest sent =
        write_block(flash::kFirmwareImage1 + offset, {image.begin() + offset, image.begin() + offset + 4096});
    ASSERT_TRUE(sent.wait());
    ASSERT_EQ(sent.status(), ResultOk) << "block at " << offset;
    ASSERT_EQ(word_at(sent.output(), 0), 1u) << "block at " << offset;
  }
  // The comparison covers all 32 KiB in one go, so a block written at the wrong offset also fails
  // here.
  EXPECT_EQ(board_->flash_contents(flash::kFirmwareImage1, static_cast<std::uint32_t>(image.size())), image);
}

// A block the board refuses still completes with ResultOk and a full output; only the first output
// word (0) reports the refusal, and the flash keeps its earlier bytes.
TEST_F(FlashTest, BlockTheBoardRefusesSucceedsWithResultZero) {
  const std::vector<std::uint8_t> before = board_->flash_contents(flash::kFirmwareImage1, 64);
  // The fault refuses one write, so the retry below with the same block is accepted.
  board_->inject(board::Fault::flash_fail_writes(1));
  const kf::SentRequest refused = write_block(flash::kFirmwareImage1, pattern(64, 5));
  ASSERT_TRUE(refused.wait());
  EXPECT_EQ(refused.status(), ResultOk);
  EXPECT_EQ(refused.information(), sizeof(FlashWriteBlockOutput));
  EXPECT_EQ(word_at(refused.output(), 0), 0u);
  EXPECT_EQ(board_->flash_contents(flash::kFirmwareImage1, 64), before);

  const kf::SentRequest retried = write_block(flash::kFirmwareImage1, pattern(64, 5));
  ASSERT_TRUE(retried.wait());
  EXPECT_EQ(word_at(retried.output(), 0), 1u);
}

// ---------------------------------------------------------------------------
// A board that never gets ready: the request waits until it is withdrawn.

TEST_F(FlashTest, CloseOfTheHolderEndsAWaitOnANeverReadyBoard) {
  // With the board never ready, the worker keeps the request pending until it is withdrawn.
  board_->inject(board::Fault::flash_never_ready());
  const kf::SentRequest sent = write_block(flash::kFirmwareImage1, pattern(4096, 2));
  // A false result after 50 ms shows the request is still pending.
  EXPECT_FALSE(sent.wait(50ms)) << "the block waits for the board";
  bench.close(control);
  ASSERT_TRUE(sent.completed());
  EXPECT_EQ(sent.status(), ResultOk);
  // Withdrawal by close completes with ResultOk and no output bytes. This differs from a queue
  // stop, which returns a full output.
  EXPECT_EQ(sent.information(), 0u);
  EXPECT_TRUE(bench.settle()) << "the worker ends once the request is withdrawn";
  // After withdrawal, the pending slot must be empty again.
  EXPECT_EQ(extension().PendingFlashRequest.load(), nullptr);
}

// Stopping the device withdraws the pending block. Unlike close, it returns the full output with a
// first word of 0.
TEST_F(FlashTest, QueueStopEndsAWaitOnANeverReadyBoard) {
  board_->inject(board::Fault::flash_never_ready());
  const kf::SentRequest sent = write_block(flash::kFirmwareImage1, pattern(4096, 2));
  EXPECT_FALSE(sent.wait(50ms));
  bench.stop_device(*device_);
  ASSERT_TRUE(sent.completed());
  EXPECT_EQ(sent.status(), ResultOk);
  EXPECT_EQ(sent.information(), sizeof(FlashWriteBlockOutput));
  EXPECT_EQ(word_at(sent.output(), 0), 0u) << "a withdrawn block was not written";
  EXPECT_TRUE(bench.settle());
}

// Close races the worker's own completion: whichever takes the request
// completes it, once (a second completion would stop the test). A block
// withdrawn while the board writes it keeps the mailbox until the board is
// done, so each round waits for that before its block.
TEST_F(FlashTest, CloseRacingTheWorkerCompletesEachBlockOnce) {
  // Odd rounds sleep 50 × round µs before the close (50 µs in round 1, up to 2450 µs in round 49),
  // and even rounds close at once. This moves the close to different points of the worker's
  // progress.
  for (int round = 0; round < 50; ++round) {
    const kf::SentRequest sent = write_block(flash::kFirmwareImage1, pattern(64, static_cast<std::uint8_t>(round)));
    if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
    bench.close(control);
    ASSERT_TRUE(sent.wait()) << "round " << round;
    EXPECT_EQ(sent.status(), ResultOk);
    ASSERT_TRUE(bench.settle());
    EXPECT_EQ(extension().PendingFlashRequest.load(), nullptr);
    // Waiting for the mailbox to go idle keeps this round's withdrawn block from refusing the next
    // round's block.
    ASSERT_TRUE(mailbox_idle_soon());
    // The close above ended the control handle, so each round opens a new one for the next
    // write_block.
    control = bench.open(*device_, kf::kGenericRead | kf::kGenericWrite);
  }
}

// Closing the read-only handle does not withdraw the block; it stays pending until the fault is
// cleared, and then it is accepted.
TEST_F(FlashTest, CloseOfAReadOnlyHandleLeavesTheBlockPending) {
  board_->inject(board::Fault::flash_never_ready());
  const kf::SentRequest sent = write_block(flash::kFirmwareImage1, pattern(16, 2));
  bench.close(reader);
  EXPECT_FALSE(sent.wait(50ms));
  board_->clear_fault(board::FaultKind::FlashNeverReady);
  ASSERT_TRUE(sent.wait());
  EXPECT_EQ(word_at(sent.output(), 0), 1u);
}

// ---------------------------------------------------------------------------
// One command on the mailbox at a time.

TEST_F(FlashTest, SecondBlockWhileOneIsPendingFailsAtOnce) {
  // A second block sent while the first holds the mailbox fails at once with
  // ResultBoardCommandFailed, and the mailbox address register keeps the first block's address.
  board_->inject(board::Fault::flash_never_ready());
  const std::vector<std::uint8_t> first = pattern(256, 4);
  const kf::SentRequest pending = write_block(flash::kFirmwareImage1, first);
  // This waits for the first block's command to reach the mailbox, so the second block is sent
  // only after the mailbox is busy.
  ASSERT_TRUE(mailbox_busy_soon());
  const kf::SentRequest second = write_block(flash::kFirmwareImage1 + 0x1000, pattern(256, 8));
  ASSERT_TRUE(second.wait());
  EXPECT_EQ(second.status(), ResultBoardCommandFailed);
  EXPECT_EQ(mailbox(flash::kAddress), flash::kFirmwareImage1) << "the first block's command stays on the mailbox";

  board_->clear_fault(board::FaultKind::FlashNeverReady);
  ASSERT_TRUE(pending.wait());
  EXPECT_EQ(pending.status(), ResultOk);
  EXPECT_EQ(word_at(pending.output(), 0), 1u);
  EXPECT_EQ(board_->flash_contents(flash::kFirmwareImage1, 256), first);
}

// User-area writes and reads on either handle fail while a block holds the mailbox. The address
// and length registers keep the block's values (256 bytes).
TEST_F(FlashTest, UserAreaRequestsWhileABlockOwnsTheMailboxFail) {
  board_->inject(board::Fault::flash_never_ready());
  const kf::SentRequest pending = write_block(flash::kFirmwareImage1, pattern(256, 4));
  ASSERT_TRUE(mailbox_busy_soon());
  std::vector<std::byte> tag;
  append_u32(tag, 0x5A5A0001);
  EXPECT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag).status(), ResultBoardCommandFailed);
  EXPECT_EQ(finished(reader, IOCTL_USER_AREA_READ, tag, 28).status(), ResultBoardCommandFailed);
  EXPECT_EQ(mailbox(flash::kAddress), flash::kFirmwareImage1);
  EXPECT_EQ(mailbox(flash::kLength), 256u);

  board_->clear_fault(board::FaultKind::FlashNeverReady);
  ASSERT_TRUE(pending.wait());
  ASSERT_TRUE(bench.settle());
  EXPECT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag).status(), ResultOk) << "the mailbox is free again";
}

// ---------------------------------------------------------------------------
// Requests refused before anything is pended or written.

struct RefusedCase {
  // `input` is the raw request bytes and `output_length` the output buffer size; `expected` is the
  // status the request must finish with.
  std::string name;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
  std::vector<std::byte> input;
  std::size_t output_length;
  nt::Status expected;
};

class RefusedBlock : public FlashTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused request finishes with no output bytes and leaves the mailbox registers at 0 and the
// pending slot empty. The next valid block is still accepted, so a refusal does not leave the
// mailbox claimed.
TEST_P(RefusedBlock, TouchesNothing) {
  const RefusedCase& c = GetParam();
  const kf::SentRequest sent = finished(control, IOCTL_FLASH_WRITE_BLOCK, c.input, c.output_length);
  EXPECT_EQ(sent.status(), c.expected);
  EXPECT_EQ(sent.information(), 0u);
  EXPECT_EQ(mailbox(flash::kAddress), 0u);
  EXPECT_EQ(mailbox(flash::kLength), 0u);
  EXPECT_EQ(extension().PendingFlashRequest.load(), nullptr);
  const kf::SentRequest next = write_block(flash::kFirmwareImage1, pattern(8, 1));
  ASSERT_TRUE(next.wait());
  EXPECT_EQ(word_at(next.output(), 0), 1u) << "the mailbox stays free";
}

// block_input builds an 8-byte header (address, then length) followed by the data. A declared
// length of 11 with 10 data bytes, 4097 bytes, an all-ones length, and a length of 1 with no data
// are all out of range. A 7-byte input is shorter than the header, and an output of 3 bytes is
// shorter than the 4-byte result.
INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedBlock,
    ::testing::Values(
        RefusedCase{"LongerThanTheInput", block_input(0x1000, 11, pattern(10, 0)), 4, ResultOutOfRange},
        RefusedCase{"LongerThanABlock", block_input(0x1000, 4097, pattern(4097, 0)), 4, ResultOutOfRange},
        RefusedCase{"AllOnesLength", block_input(0x1000, 0xFFFFFFFF, pattern(4096, 0)), 4, ResultOutOfRange},
        RefusedCase{"HeaderOnlyWithLength", block_input(0x1000, 1, {}), 4, ResultOutOfRange},
        RefusedCase{"InputShorterThanTheHeader", std::vector<std::byte>(7), 4, nt::kBufferTooSmall},
        RefusedCase{"OutputShorterThanTheResult", block_input(0x1000, 4, pattern(4, 0)), 3, nt::kBufferTooSmall}),
    [](const auto& test_case) { return test_case.param.name; });

// The writer handle lacks control access, so the block is refused before the mailbox length
// register is touched.
TEST_F(FlashTest, BlockNeedsControlAccess) {
  const std::vector<std::uint8_t> data = pattern(8, 1);
  const kf::SentRequest sent = finished(writer, IOCTL_FLASH_WRITE_BLOCK, block_input(0x1000, 8, data), 4);
  EXPECT_EQ(sent.status(), ResultNoControlAccess);
  EXPECT_EQ(mailbox(flash::kLength), 0u);
}

struct ResourceCase {
  std::string name;
  friend void PrintTo(const ResourceCase& c, std::ostream* os) { *os << c.name; }
  kf::FaultPoint point;
};

class BlockWithoutResources : public FlashTest, public ::testing::WithParamInterface<ResourceCase> {};

// The injected failure is cleared as soon as the send returns, so the follow-up request below runs
// without it.
TEST_P(BlockWithoutResources, FailsAndLeavesTheSlotEmpty) {
  kf::inject_failures(GetParam().point, 1);
  const kf::SentRequest sent = write_block(flash::kFirmwareImage1, pattern(8, 1));
  kf::clear_injected_failures();
  ASSERT_TRUE(sent.wait());
  // A failure at any of the three points ends the request with kInsufficientResources and no
  // output, leaves the pending slot empty, and lets the next block succeed.
  EXPECT_EQ(sent.status(), nt::kInsufficientResources);
  EXPECT_EQ(sent.information(), 0u);
  EXPECT_EQ(extension().PendingFlashRequest.load(), nullptr);
  const kf::SentRequest next = write_block(flash::kFirmwareImage1, pattern(8, 1));
  ASSERT_TRUE(next.wait());
  EXPECT_EQ(word_at(next.output(), 0), 1u);
}

// The cases make pool allocation, work-item creation, and system thread creation fail in turn.
INSTANTIATE_TEST_SUITE_P(Services, BlockWithoutResources,
                         ::testing::Values(ResourceCase{"Pool", kf::FaultPoint::PoolAllocate},
                                           ResourceCase{"WorkItem", kf::FaultPoint::WorkItemCreate},
                                           ResourceCase{"Thread", kf::FaultPoint::SystemThreadCreate}),
                         [](const auto& test_case) { return test_case.param.name; });

}  // namespace
}  // namespace zyn::sys::test
