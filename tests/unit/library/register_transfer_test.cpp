// The cutting of raw register transfers into aligned units, against a fake
// channel that answers each request from a byte image of the registers.
#include "wnt_dll/register_transfer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/request_buffers.h"

namespace zyn::dll {
namespace {

// The address of registers[0] in the fake channel's image.
constexpr std::uint32_t kBase = 0x1000;

// Each request's first four input bytes are read as the address. A read copies from the register
// image into the output, and a write copies the input from kPhysWriteDataOffset on into the image.
class FakeChannel final : public RequestChannel {
 public:
  using RequestChannel::send;

  struct Sent {
    IoctlCode code;
    std::uint32_t address;
    std::size_t length;  // output bytes of a read, data bytes of a write
    friend bool operator==(const Sent&, const Sent&) = default;
  };

  FakeChannel() {
    for (std::size_t i = 0; i < registers.size(); ++i) registers[i] = static_cast<std::byte>(0xA0 + i);
  }

  ResultCode send(IoctlCode code, std::span<const std::byte> input, std::span<std::byte> output,
                  std::uint32_t& returned) override {
    std::uint32_t address = 0;
    std::memcpy(&address, input.data(), sizeof address);
    const auto data = input.subspan(kPhysWriteDataOffset);
    // A request is recorded before it can fail, so sent.size() includes the failing one.
    sent.push_back({code, address, code == IOCTL_PHYS_READ ? output.size() : data.size()});
    // A failing request leaves the image and the output untouched.
    if (sent.size() == fail_at) return ResultAddressNotMapped;
    if (code == IOCTL_PHYS_READ) {
      std::memcpy(output.data(), &registers[address - kBase], output.size());
      returned = static_cast<std::uint32_t>(output.size());
    } else {
      std::memcpy(&registers[address - kBase], data.data(), data.size());
    }
    return ResultOk;
  }

  std::array<std::byte, 64> registers{};
  std::vector<Sent> sent;
  std::size_t fail_at = 0;  // 1-based request that fails; 0 for none
};

// A buffer whose start is placed at a chosen remainder modulo 4.
struct PlacedBuffer {
  // data starts `remainder` bytes into 4-aligned storage, so its address modulo 4 equals
  // remainder. 0xEE marks every byte not yet written.
  explicit PlacedBuffer(std::size_t remainder) : data(storage.data() + remainder) { storage.fill(std::byte{0xEE}); }
  alignas(4) std::array<std::byte, 80> storage{};
  std::byte* data;
};

std::vector<FakeChannel::Sent> units(IoctlCode code, std::initializer_list<std::pair<std::uint32_t, std::size_t>> list) {
  std::vector<FakeChannel::Sent> sent;
  for (auto [address, length] : list) sent.push_back({code, address, length});
  return sent;
}

// The cases show the rule: an address at 0 mod 4 takes up to 4 bytes (3 when only 3 remain), 2 mod
// 4 takes 2 (1 if only 1 remains), and an odd address takes 1.
TEST(RegisterTransfer, UnitFollowsTheAddressAndTheRemainder) {
  struct Case {
    std::uint32_t address, remaining, unit;
  };
  for (const auto& [address, remaining, unit] :
       {Case{0x1000, 7, 4}, Case{0x1000, 3, 3}, Case{0x1002, 7, 2}, Case{0x1002, 1, 1}, Case{0x1001, 7, 1},
        Case{0x1003, 7, 1}})
    EXPECT_EQ(transfer_unit(address, remaining), unit) << std::hex << address << " " << remaining;
}

TEST(RegisterTransfer, SevenBytesAtOneModFourGoAsUnitsOfOneTwoAndFour) {
  // Placement 1 matches the address 0x1001 modulo 4, while placement 0 does not and goes through a
  // bounce buffer; both must give the same units and bytes.
  for (const std::size_t placement : {std::size_t{1}, std::size_t{0}}) {  // same placement, then a bounce buffer
    FakeChannel channel;
    PlacedBuffer buffer(placement);
    ASSERT_EQ(read_registers(channel, kBase + 1, 7, buffer.data), ResultOk);
    // 1 byte brings the address to 0x1002, 2 bytes to 0x1004, then 4 bytes finish the 7.
    EXPECT_EQ(channel.sent, units(IOCTL_PHYS_READ, {{0x1001, 1}, {0x1002, 2}, {0x1004, 4}}));
    // registers[1] is address kBase + 1.
    EXPECT_EQ(std::memcmp(buffer.data, &channel.registers[1], 7), 0) << "placement " << placement;
  }
}

TEST(RegisterTransfer, WritesCarryTheAddressAndOneUnitEach) {
  for (const std::size_t placement : {std::size_t{1}, std::size_t{3}}) {
    FakeChannel channel;
    PlacedBuffer buffer(placement);
    for (std::size_t i = 0; i < 7; ++i) buffer.data[i] = static_cast<std::byte>(i + 1);
    ASSERT_EQ(write_registers(channel, kBase + 1, 7, buffer.data), ResultOk);
    EXPECT_EQ(channel.sent, units(IOCTL_PHYS_WRITE, {{0x1001, 1}, {0x1002, 2}, {0x1004, 4}}));
    EXPECT_EQ(std::memcmp(&channel.registers[1], buffer.data, 7), 0) << "placement " << placement;
  }
}

TEST(RegisterTransfer, AFailingThirdUnitEndsTheReadAndKeepsABouncedCallerBufferUntouched) {
  FakeChannel channel;
  channel.fail_at = 3;
  PlacedBuffer bounced(0);
  // With a bounced buffer, a failure copies nothing back, so all seven caller bytes keep their
  // 0xEE.
  EXPECT_EQ(read_registers(channel, kBase + 1, 7, bounced.data), ResultAddressNotMapped);
  EXPECT_EQ(channel.sent.size(), 3u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(bounced.data[i], std::byte{0xEE}) << i;

  // Read straight into a buffer placed like the address: the first two units landed.
  FakeChannel direct_channel;
  direct_channel.fail_at = 3;
  PlacedBuffer direct(1);
  EXPECT_EQ(read_registers(direct_channel, kBase + 1, 7, direct.data), ResultAddressNotMapped);
  // The two units that succeeded are 1 + 2 = 3 bytes; byte 3 was never reached.
  EXPECT_EQ(std::memcmp(direct.data, &direct_channel.registers[1], 3), 0);
  EXPECT_EQ(direct.data[3], std::byte{0xEE});
}

TEST(RegisterTransfer, AFailingThirdUnitLeavesTheFirstTwoWritten) {
  FakeChannel channel;
  channel.fail_at = 3;
  const auto before = channel.registers;
  // Placement 2 does not match address 0x1001 modulo 4.
  PlacedBuffer buffer(2);
  for (std::size_t i = 0; i < 7; ++i) buffer.data[i] = std::byte{0x11};
  EXPECT_EQ(write_registers(channel, kBase + 1, 7, buffer.data), ResultAddressNotMapped);
  // The first two units cover registers 1 through 3. Register 4 belongs to the failed third unit
  // and keeps its old value.
  EXPECT_EQ(channel.registers[1], std::byte{0x11});
  EXPECT_EQ(channel.registers[3], std::byte{0x11});
  EXPECT_EQ(channel.registers[4], before[4]);
}

TEST(RegisterTransfer, LongRangesBounceThroughTheHeap) {
  FakeChannel channel;
  PlacedBuffer buffer(3);
  ASSERT_EQ(read_registers(channel, kBase, 40, buffer.data), ResultOk);
  // 40 bytes from the aligned kBase go as ten 4-byte units.
  EXPECT_EQ(channel.sent.size(), 10u);
  EXPECT_EQ(std::memcmp(buffer.data, channel.registers.data(), 40), 0);
  // Byte 40 keeps 0xEE, so no more than the 40 requested bytes were copied back.
  EXPECT_EQ(buffer.data[40], std::byte{0xEE});
}

}  // namespace
}  // namespace zyn::dll
