// The firmware the board runs after power-up and after a cold reset: the image
// its flash holds when that image is whole, its default firmware otherwise.
#include <numeric>

#include "board_fixture.h"
#include "common/firmware_header.h"
#include "platform/board/firmware_image.h"
#include "platform/board/flash_store.h"

namespace zyn::board::test {
namespace {

namespace flash = regs::flash;

constexpr std::uint32_t kHigh = firmware::kHighImageOffset;
constexpr std::uint32_t kDefault = 0x01000300;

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
  too_long[8] = 0xFF, too_long[9] = 0xFF, too_long[10] = 0xFF, too_long[11] = 0x7F;
  struct Layout {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> writes;
    std::uint32_t expected;
  };
  const Layout layouts[] = {
      {"erased flash", {}, kDefault},
      {"whole image at 2 MiB", {{kHigh, small}}, 0x02010000},
      {"whole image at 0", {{0, make_image(0x03000001, body_of(kHigh + 10))}}, 0x03000001},
      {"image cut short", {{kHigh, cut}}, kDefault},
      {"image with a changed byte", {{kHigh, corrupt}}, kDefault},
      {"length beyond the flash", {{kHigh, too_long}}, kDefault},
      {"cut image at 2 MiB hides a whole one at 0", {{0, make_image(0x03000001, body_of(100))}, {kHigh, cut}},
       kDefault},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::filesystem::remove(state.path() / "flash-2-7.bin");
    for (const auto& [address, bytes] : layout.writes) put(address, bytes);
    make_board();
    EXPECT_EQ(firmware_version(), layout.expected);
  }
}

TEST_F(FirmwareBoot, ColdResetLoadsTheImageWrittenThroughTheMailbox) {
  const auto image = make_image(0x01020304, body_of(300));
  write32(regs::kFlashWindow, flash::kAddress, kHigh);
  write32(regs::kFlashWindow, flash::kLength, static_cast<std::uint32_t>(image.size()));
  for (std::size_t i = 0; i < image.size(); ++i) write8(regs::kFlashWindow, flash::kData + i, image[i]);
  write32(regs::kFlashWindow, flash::kChecksum, std::accumulate(image.begin(), image.end(), std::uint32_t{0}));
  write32(regs::kFlashWindow, flash::kCommand, flash::kCmdWrite);
  clock.advance(default_config().flash_write_busy);
  ASSERT_EQ(read32(regs::kFlashWindow, flash::kStatus), flash::kStatusWriteOk);

  EXPECT_EQ(firmware_version(), kDefault) << "new firmware waits for a cold reset";
  board->cold_reset();
  EXPECT_EQ(firmware_version(), 0x01020304u);
}

}  // namespace
}  // namespace zyn::board::test
