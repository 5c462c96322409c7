// Requests of a device handle: the transport from many threads, raw register
// transfers, the user area and the function handles.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "library_calls.h"

namespace zyn::test {
namespace {

// Fixture for device-level requests: it opens device 0 twice, once with control access and once
// read-only, so each test can compare what the two kinds of handle may do.
class DeviceRequests : public KernelHostTest {
 protected:
  // ASSERT here stops the test before its body runs if either open fails.
  void SetUp() override {
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &controller), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &reader), ZYN_RESULT_OK);
  }
  // Both handles are closed even when a test has failed, and the close results are not checked.
  void TearDown() override {
    zyn.close(reader);
    zyn.close(controller);
  }

  // Reads the base-address property into a five-entry array and returns the entry for the given
  // window. at() throws for a window above 4 rather than reading past the array. If the read
  // fails, the EXPECT records it and the zero entry is returned.
  std::uint64_t window_address(std::size_t window) {
    std::array<std::uint64_t, 5> addresses{};
    std::uint32_t length = 0;
    EXPECT_EQ(zyn.property_read(reader, ZYN_PROP_BASE_ADDRESSES, sizeof addresses, addresses.data(), &length,
                                nullptr),
              ZYN_RESULT_OK);
    return addresses.at(window);
  }

  // Every request in these tests goes through this wrapper bound to the fixture's host.
  LibraryCalls zyn{host};
  ZynHandle controller = nullptr;
  ZynHandle reader = nullptr;
};

// Eight threads each make 50 rounds of three property reads on the one read-only handle. A round
// counts as a failure when a reply is not OK or the device number is not 0, which shows a thread
// receiving another thread's reply. The location read fails the round only on INVALID_ARGUMENT.
TEST_F(DeviceRequests, EightThreadsSendAtOnceWithoutMixingReplies) {
  std::array<std::thread, 8> threads;
  std::array<int, 8> failures{};
  for (std::size_t t = 0; t < threads.size(); ++t) {
    threads[t] = std::thread([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Starting at -2 makes a read that returns OK without writing the number fail the number
        // != 0 check.
        std::int32_t number = -2;
        std::uint32_t length = 0;
        std::array<char16_t, 64> location{};
        std::uint32_t location_length = 0;
        if (zyn.property_read(reader, ZYN_PROP_DEVICE_NUMBER, 4, &number, &length, nullptr) != ZYN_RESULT_OK ||
            number != 0 ||
            zyn.property_read(reader, ZYN_PROP_LOCATION, sizeof location, location.data(), &location_length,
                              nullptr) == ZYN_RESULT_INVALID_ARGUMENT ||
            zyn.property_read(reader, ZYN_PROP_INIT_ON_LOAD, 4, &number, &length, nullptr) != ZYN_RESULT_OK)
          ++failures[t];
      }
    });
  }
  // Each thread writes only its own slot of failures, and all threads are joined before failures
  // is read.
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// Relative to the window base, seven bytes from 0x101 end at 0x107, so the transfer starts
// mid-unit and spans two 4-byte units. The cast keeps only 32 bits of the address.
TEST_F(DeviceRequests, RawTransfersOfSevenBytesAtOneModFour) {
  // Window 1 holds the DO port at 0x100; the bytes around it read back as written.
  const auto address = static_cast<std::uint32_t>(window_address(1) + 0x101);
  // The buffer is aligned to 4, so the first read has an aligned buffer against an unaligned
  // address, while data() + 1 has the address's own 1 mod 4 offset. Its 12 bytes leave room for 7
  // at either position.
  alignas(4) std::array<std::uint8_t, 12> buffer{};
  EXPECT_EQ(zyn.read_ports(reader, address, 7, buffer.data()), ZYN_RESULT_OK);           // bounce buffer
  EXPECT_EQ(zyn.read_ports(reader, address, 7, buffer.data() + 1), ZYN_RESULT_OK);       // placed like the address
  // A null buffer is refused only when bytes are asked for; a zero-length read with null succeeds.
  EXPECT_EQ(zyn.read_ports(reader, address, 0, nullptr), ZYN_RESULT_OK);
  EXPECT_EQ(zyn.read_ports(reader, address, 7, nullptr), ZYN_RESULT_INVALID_ARGUMENT);
  const std::uint8_t value = 0x5A;
  // The write targets 0x100 itself, the DO port. The read-only handle is refused with SYSTEM_ERROR
  // here, where user-area writes give NO_CONTROL_ACCESS.
  EXPECT_EQ(zyn.write_ports(reader, static_cast<std::uint32_t>(window_address(1) + 0x100), 1, &value),
            ZYN_RESULT_SYSTEM_ERROR);  // a read-only handle may not write
  EXPECT_EQ(zyn.write_ports(controller, static_cast<std::uint32_t>(window_address(1) + 0x100), 1, &value),
            ZYN_RESULT_OK);
  std::uint8_t back = 0;
  // Reading back through the read-only handle shows that the controller's byte reached the board.
  EXPECT_EQ(zyn.read_ports(reader, static_cast<std::uint32_t>(window_address(1) + 0x100), 1, &back), ZYN_RESULT_OK);
  EXPECT_EQ(back, value);
}

// Finds the length of window 1 by doubling from 0x100 up to 0x100000 until its last byte reads and
// the byte just past it is unmapped. It then reads 7 bytes from 3 before the end. With a length of
// 0x1000, the bytes 0xFFD..0xFFF lie inside the window and 0x1000..0x1003 lie outside.
TEST_F(DeviceRequests, ARawReadRunningOffTheWindowFailsOnItsThirdUnit) {
  std::array<std::uint8_t, 8> buffer{};
  // The 0xEE fill shows that the failed read copied nothing back, not even the bytes that lie
  // inside the window.
  buffer.fill(0xEE);
  std::uint32_t window_length = 0;
  // The last window byte sits at 1 mod 4 before the end; the third unit lies past it.
  for (std::uint32_t length = 0x100; length <= 0x100000; length *= 2) {
    const auto end = static_cast<std::uint32_t>(window_address(1) + length);
    std::uint8_t probe = 0;
    if (zyn.read_ports(reader, end - 1, 1, &probe) == ZYN_RESULT_OK &&
        zyn.read_ports(reader, end, 1, &probe) == ZYN_RESULT_ADDRESS_NOT_MAPPED) {
      window_length = length;
      break;
    }
  }
  // Zero means no doubling matched, so the address below would be meaningless; the test stops
  // here.
  ASSERT_NE(window_length, 0u);
  const auto address = static_cast<std::uint32_t>(window_address(1) + window_length - 3);
  EXPECT_EQ(zyn.read_ports(reader, address, 7, buffer.data()), ZYN_RESULT_ADDRESS_NOT_MAPPED);
  for (std::uint8_t byte : buffer) EXPECT_EQ(byte, 0xEE);
}

TEST_F(DeviceRequests, UserAreaGoesThroughTheDriver) {
  const std::array<std::uint8_t, 28> data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                          15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
  EXPECT_EQ(zyn.write_user_area(reader, 7, 4, data.data()), ZYN_RESULT_NO_CONTROL_ACCESS);
  // 29 is one past the 28 bytes the write accepts.
  EXPECT_EQ(zyn.write_user_area(controller, 7, 29, data.data()), ZYN_RESULT_DATA_TOO_LONG);
  ASSERT_EQ(zyn.write_user_area(controller, 7, 28, data.data()), ZYN_RESULT_OK);
  std::array<std::uint8_t, 40> read{};
  // Asking for 40 bytes succeeds even though only 28 were written. Because read starts zeroed, the
  // check on byte 28 also passes if the copy stopped at 28.
  EXPECT_EQ(zyn.read_user_area(reader, 7, 40, read.data()), ZYN_RESULT_OK);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), read.begin()));
  EXPECT_EQ(read[28], 0);
  EXPECT_EQ(zyn.read_user_area(reader, 7, 0, nullptr), ZYN_RESULT_OK);
  // Index 7 is OK but index 8 returns BOARD_REPLY_MISMATCH even with no bytes, so the index
  // reaches the board for a zero-length read.
  EXPECT_EQ(zyn.read_user_area(reader, 8, 0, nullptr), ZYN_RESULT_BOARD_REPLY_MISMATCH);
}

TEST_F(DeviceRequests, FunctionHandlesAndTheirBadArguments) {
  ZynHandle dio = nullptr;
  ZynHandle counter = nullptr;
  ZynHandle untouched = reinterpret_cast<ZynHandle>(0x1);
  // For index 1 the missing function is reported before the null out-pointer is; for index 0 the
  // null pointer itself is refused.
  EXPECT_EQ(zyn.get_func(controller, ZYN_KIND_DIO, 1, nullptr), ZYN_RESULT_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(zyn.get_func(controller, ZYN_KIND_DIO, 0, nullptr), ZYN_RESULT_INVALID_ARGUMENT);
  EXPECT_EQ(zyn.get_func(controller, ZYN_KIND_DEVICE, 0, &untouched), ZYN_RESULT_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(zyn.get_func(controller, 7, 0, &untouched), ZYN_RESULT_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(untouched, reinterpret_cast<ZynHandle>(0x1));
  ASSERT_EQ(zyn.get_func(controller, ZYN_KIND_DIO, 0, &dio), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.get_func(controller, ZYN_KIND_COUNTER, 0, &counter), ZYN_RESULT_OK);
  ZynHandle again = nullptr;
  // A second request for the same kind and index returns the same handle value as the first.
  EXPECT_EQ(zyn.get_func(controller, ZYN_KIND_DIO, 0, &again), ZYN_RESULT_OK);
  EXPECT_EQ(again, dio);
  // A function handle is no device handle.
  EXPECT_EQ(zyn.get_func(dio, ZYN_KIND_DIO, 0, &again), ZYN_RESULT_BAD_HANDLE);
  // close refuses a counter function handle with BAD_HANDLE.
  EXPECT_EQ(zyn.close(counter), ZYN_RESULT_BAD_HANDLE);
  EXPECT_EQ(zyn.reset(reader, 0), ZYN_RESULT_NO_CONTROL_ACCESS);
}

TEST_F(DeviceRequests, TheDeviceEventIsMadeOnceAndOnlyForPropertyChanges) {
  ZynEventHandle first = 0;
  ZynEventHandle second = 0;
  ASSERT_EQ(zyn.event_get_handle(reader, ZYN_EVENT_PROPERTY_CHANGED, &first), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.event_get_handle(reader, ZYN_EVENT_PROPERTY_CHANGED, &second), ZYN_RESULT_OK);
  // 0 is not a valid result, since descriptor 0 stands for no event.
  EXPECT_NE(first, 0);
  EXPECT_EQ(first, second);
  // The marker 5 shows that a refused event request writes 0 to the out-parameter, unlike
  // get_func, which leaves it untouched.
  ZynEventHandle none = 5;
  EXPECT_EQ(zyn.event_get_handle(reader, 12, &none), ZYN_RESULT_EVENT_NOT_SUPPORTED);
  EXPECT_EQ(none, 0);
}

}  // namespace
}  // namespace zyn::test
