// The firmware the board runs after power-up and after a cold reset: the image
// its flash holds when that image is whole, its default firmware otherwise.
#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "board_fixture.h"
#include "common/firmware_package.h"
#include "platform/board/firmware_image.h"
#include "platform/board/flash_store.h"

namespace zyn::board::test {
namespace {

namespace flash = regs::flash;
using firmware::make_image;

// The high image offset; the rejection texts below print it as 0x200000, the 2 MiB named in the
// layout names.
constexpr std::uint32_t kHigh = firmware::kHighImageOffset;
// The version expected whenever the board runs its default firmware, including before any cold
// reset has loaded a download.
constexpr std::uint32_t kDefault = 0x01000300;

// Deterministic body whose bytes are i*7+3 cut to 8 bits (3, 10, 17, ..., and byte 37 wraps 262 to
// 6), so it is neither erased 0xFF nor uniform and a flipped bit changes its sum.
std::vector<std::uint8_t> body_of(std::size_t length) {
  std::vector<std::uint8_t> body(length);
  for (std::size_t i = 0; i < length; ++i) body[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return body;
}

class FirmwareBoot : public BoardTest {
 protected:
  std::uint32_t firmware_version() { return read32(regs::kIdentificationWindow, regs::ident::kFirmwareVersion); }
  // The flash as another power-up finds it: written into the board's flash file.
  void put(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    FlashStore store(state.path() / "flash-2-7.bin");
    ASSERT_TRUE(store.write(address, bytes));
  }
};

TEST_F(FirmwareBoot, PowerUpRunsTheWholeImageItFindsAndTheDefaultOtherwise) {
  const auto small = make_image(0x02010000, body_of(5000));
  auto cut = small;
  cut.resize(cut.size() - 1);  // the last byte never arrived: it stays erased
  auto corrupt = small;
  corrupt[100] ^= 0x01;
  auto too_long = make_image(0x02010000, body_of(16));
  // Overwrites header bytes 8 to 11; per the layout that uses it, they make the image claim a
  // length running past the end of the flash.
  too_long[8] = 0xFF, too_long[9] = 0xFF, too_long[10] = 0xFF, too_long[11] = 0x7F;
  // A body of kHigh + 10 bytes makes an image at offset 0 reach past the 2 MiB offset.
  const auto large = make_image(0x03000001, body_of(kHigh + 10));
  auto large_with_user_area = large;
  // The large image spans the user area's offset, and the expected reason blames the user area
  // lying inside the image.
  large_with_user_area[flash::kUserArea] ^= 0x40;
  struct Layout {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> writes;
    std::uint32_t expected;
    const char* rejected;  // a part of the reason, "" when nothing is rejected
  };
  // Each layout lists direct flash writes in order, the version a fresh power-up must report and a
  // fragment the reason must contain; a broken image at 2 MiB forces the default even over a whole
  // image at 0.
  const Layout layouts[] = {
      {"erased flash", {}, kDefault, ""},
      {"whole image at 2 MiB", {{kHigh, small}}, 0x02010000, ""},
      {"whole image at 0", {{0, large}}, 0x03000001, ""},
      {"image cut short", {{kHigh, cut}}, kDefault,
       "the image at 0x200000 (version 2.1.0.0, 5000 bytes) fails its checksum"},
      {"image with a changed byte", {{kHigh, corrupt}}, kDefault, "a download cut short or a damaged image"},
      {"length beyond the flash", {{kHigh, too_long}}, kDefault, "runs past the end of the flash"},
      {"cut image at 2 MiB hides a whole one at 0", {{0, make_image(0x03000001, body_of(100))}, {kHigh, cut}},
       kDefault, "the image at 0x200000"},
      {"user area written into a large image", {{0, large_with_user_area}}, kDefault,
       "the user area at 0x001000 lies inside it"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Deletes the flash file so every layout starts from erased flash, not from the previous
    // layout's writes.
    std::filesystem::remove(state.path() / "flash-2-7.bin");
    for (const auto& [address, bytes] : layout.writes) put(address, bytes);
    // Built only after the writes, since power-up is when the board reads the flash and picks its
    // firmware.
    make_board();
    EXPECT_EQ(firmware_version(), layout.expected);
    const std::string rejected = board->firmware_rejected();
    // An empty fragment demands no reason at all; otherwise the fragment only has to occur
    // somewhere in the reason.
    if (std::string(layout.rejected).empty()) {
      EXPECT_EQ(rejected, "");
    } else {
      EXPECT_NE(rejected.find(layout.rejected), std::string::npos) << rejected;
    }
  }
}

// The write that finishes an image is the one the board makes durable before
// it reports it done; the blocks before it, only in the flash file.
TEST_F(FirmwareBoot, TheWriteThatHoldsAnImagesLastByteFinishesIt) {
  const auto image = make_image(0x02010000, body_of(3 * flash::kDataSize));  // its last byte ends a 4th block
  const auto end = static_cast<std::uint32_t>(image.size());
  // Slice of the image from `from`, clamped at its end, so block(3 * kDataSize, 4096) yields only
  // the tail bytes in the 4th block.
  const auto block = [&](std::uint32_t from, std::uint32_t length) {
    return std::span(image).subspan(from, std::min<std::size_t>(length, image.size() - from));
  };
  const std::vector<std::uint8_t> tiny = make_image(0x02010000, body_of(16));
  std::vector<std::uint8_t> not_an_image(64, 0x5A);
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> before;  // already in the flash
    std::uint32_t address;
    std::span<const std::uint8_t> data;
    bool finished;
  };
  // The first block a download writes; placed before a case, it gives image_finished the header
  // from which it learns where the image ends.
  const std::vector<std::uint8_t> header(image.begin(), image.begin() + flash::kDataSize);
  // A write finishes the image only when it covers the last byte: a middle block or one starting
  // right at the end does not, a lone last byte does, and data with no image header or below the
  // offset never does.
  const Case cases[] = {
      {"the first block", {}, kHigh, block(0, flash::kDataSize), false},
      {"a middle block", {{kHigh, header}}, kHigh + flash::kDataSize, block(flash::kDataSize, flash::kDataSize), false},
      {"the last block", {{kHigh, header}}, kHigh + 3 * flash::kDataSize, block(3 * flash::kDataSize, 4096), true},
      {"the last byte alone", {{kHigh, header}}, kHigh + end - 1, block(end - 1, 1), true},
      {"a block past the end", {{kHigh, header}}, kHigh + end, block(0, 16), false},
      {"the same image at 0", {{0, header}}, 3 * flash::kDataSize, block(3 * flash::kDataSize, 4096), true},
      {"an image in one block, header and all", {}, kHigh, tiny, true},
      {"no image there", {}, kHigh, not_an_image, false},
      {"below the image offset", {{kHigh, header}}, kHigh - 64, not_an_image, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh file holding only its `before` writes.
    std::filesystem::remove(state.path() / "flash-2-7.bin");
    FlashStore store(state.path() / "flash-2-7.bin");
    for (const auto& [address, bytes] : c.before) ASSERT_TRUE(store.write(address, bytes));
    EXPECT_EQ(image_finished(store, c.address, c.data), c.finished);
  }
}

class FirmwareDownloads : public FirmwareBoot {
 protected:
  // Writes `image` through the mailbox block by block from `address`, as a download does.
  void download(std::uint32_t address, const std::vector<std::uint8_t>& image) {
    // Walks the image in kDataSize steps; the final step carries only the remainder, so the last
    // block may be short.
    for (std::size_t done = 0; done < image.size(); done += flash::kDataSize) {
      const std::size_t length = std::min<std::size_t>(flash::kDataSize, image.size() - done);
      write32(regs::kFlashWindow, flash::kAddress, address + static_cast<std::uint32_t>(done));
      write32(regs::kFlashWindow, flash::kLength, static_cast<std::uint32_t>(length));
      std::uint32_t sum = 0;
      for (std::size_t i = 0; i < length; ++i) {
        write8(regs::kFlashWindow, flash::kData + i, image[done + i]);
        sum += image[done + i];
      }
      write32(regs::kFlashWindow, flash::kChecksum, sum);
      write32(regs::kFlashWindow, flash::kCommand, flash::kCmdWrite);
      // Waits out the busy time before reading the status; the assertion stops the download at the
      // first block the board did not report done.
      clock.advance(default_config().flash_write_busy);
      ASSERT_EQ(read32(regs::kFlashWindow, flash::kStatus), flash::kStatusWriteOk);
    }
  }
};

TEST_F(FirmwareDownloads, ColdResetLoadsTheImageWrittenThroughTheMailbox) {
  download(kHigh, make_image(0x01020304, body_of(300)));
  EXPECT_EQ(firmware_version(), kDefault) << "new firmware waits for a cold reset";
  EXPECT_EQ(board->cold_reset(), "");
  EXPECT_EQ(firmware_version(), 0x01020304u);
}

// Whatever an earlier download left at the other offset, the last one runs.
TEST_F(FirmwareDownloads, TheLastDownloadRunsWhereverTheEarlierOneLies) {
  const auto small = make_image(0x01010000, body_of(20000));
  // Header plus body makes this image exactly kHigh bytes long, so it fills offset 0 up to the
  // high offset without covering it.
  const auto large = make_image(0x01020000, body_of(kHigh - firmware::kImageHeaderBytes));
  download(kHigh, small);
  // Each cold reset switches the running firmware; the expectation is that the most recently
  // finished download runs, whichever offset it used.
  board->cold_reset();
  ASSERT_EQ(firmware_version(), 0x01010000u);
  download(0, large);
  EXPECT_EQ(board->cold_reset(), "");
  EXPECT_EQ(firmware_version(), 0x01020000u) << "the large image at 0 after the small one at 2 MiB";
  download(kHigh, make_image(0x01030000, body_of(100)));
  EXPECT_EQ(board->cold_reset(), "");
  EXPECT_EQ(firmware_version(), 0x01030000u) << "and a small one after the large one";
}

// A block the board reported done survives a crash of the host: it is in the
// flash file, where the next power-up reads it, before the image is finished.
TEST_F(FirmwareDownloads, EveryBlockReportedDoneIsInTheFlashFileAtOnce) {
  const auto image = make_image(0x01020304, body_of(5 * flash::kDataSize));
  std::vector<std::uint8_t> first_blocks(image.begin(), image.begin() + 2 * flash::kDataSize);
  download(kHigh, first_blocks);
  // A new FlashStore on the same file reads what the next power-up would see; only two blocks were
  // written, so the image is still unfinished.
  const FlashStore after_a_crash(state.path() / "flash-2-7.bin");
  std::vector<std::uint8_t> found(first_blocks.size());
  after_a_crash.read(kHigh, found);
  EXPECT_EQ(found, first_blocks);
}

TEST_F(FirmwareDownloads, ADownloadCutShortIsRejectedAndNotReplacedByTheOlderImage) {
  download(kHigh, make_image(0x01010000, body_of(20000)));
  board->cold_reset();
  auto large = make_image(0x01020000, body_of(kHigh - firmware::kImageHeaderBytes));
  // Keeps only the first three blocks, so the image at 0 has its header but ends short of its
  // stated length.
  large.resize(3 * flash::kDataSize);
  download(0, large);
  const std::string rejected = board->cold_reset();
  // The reason names the cut image at 0, the older whole image at 2 MiB does not run instead, and
  // firmware_rejected keeps the same text.
  EXPECT_NE(rejected.find("the image at 0x000000 (version 1.2.0.0"), std::string::npos) << rejected;
  EXPECT_EQ(firmware_version(), kDefault);
  EXPECT_EQ(board->firmware_rejected(), rejected);
}

}  // namespace
}  // namespace zyn::board::test
