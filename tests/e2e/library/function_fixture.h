/*
 * Opens board 0 twice, once for control and once read-only, and takes a digital-I/O and a counter
 * function handle from each open. FunctionCalls resolves the function entry points, most from the
 * host table's slots and a few by exported name. restart_board and set_counter_property_directly
 * close both opens, act on the board, then open everything again, so every handle field holds a
 * new value after either call. store_setting writes a value under board 0's key in the system
 * database, and the driver loads it at the next board start.
 */
#pragma once
// A board opened twice (with control and read-only) with the function handles
// of both opens, the entry points of the digital-I/O and counter functions,
// and the kernel host's stimulus channel to drive the simulated board.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "library_calls.h"
#include "platform/registry/database.h"
#include "platform/user/device_file.h"

namespace zyn::test {

// Typed pointers to the digital-I/O and counter entry points of the loaded library.
struct FunctionCalls {
  // Seventeen entries come from host-table slots. The four timer-pulse, event-count and snap-read
  // entries are looked up by exported name. Each pointer is reinterpret_cast to the type given
  // here, so a wrong signature goes unnoticed at compile time.
  explicit FunctionCalls(const HostLibrary& host)
      : di_read(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, uint8_t*)>(ZYN_SLOT_DI_READ_PORTS)),
        do_write(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, const uint8_t*)>(ZYN_SLOT_DO_WRITE_PORTS)),
        do_read_back(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, uint8_t*)>(ZYN_SLOT_DO_READ_BACK_PORTS)),
        do_bit(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, uint32_t)>(ZYN_SLOT_DIO_WRITE_DO_BIT)),
        snap_start(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, uint32_t, const uint8_t**)>(
            ZYN_SLOT_DI_SNAP_START)),
        snap_stop(host.slot<ZynResult(ZynHandle, uint32_t)>(ZYN_SLOT_DI_SNAP_STOP)),
        last_status(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t*, uint32_t*)>(ZYN_SLOT_EVENT_GET_LAST_STATUS)),
        clear_flag(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, uint32_t)>(ZYN_SLOT_EVENT_CLEAR_FLAG)),
        counter_reset(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t)>(ZYN_SLOT_COUNTER_RESET)),
        counter_start(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t)>(ZYN_SLOT_COUNTER_START)),
        counter_read(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, uint32_t*, uint32_t*)>(ZYN_SLOT_COUNTER_READ)),
        event_count_start(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t)>(ZYN_SLOT_EVENT_COUNT_START)),
        event_count_read(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, uint32_t*)>(ZYN_SLOT_EVENT_COUNT_READ)),
        frequency_start(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t)>(ZYN_SLOT_FREQUENCY_MEASURE_START)),
        frequency_read(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, double*)>(ZYN_SLOT_FREQUENCY_MEASURE_READ)),
        pwm_start(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t)>(ZYN_SLOT_PWM_IN_START)),
        pwm_read(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, double*, double*)>(ZYN_SLOT_PWM_IN_READ)),
        timer_pulse_start(host.exported<ZynResult(ZynHandle, uint32_t, uint32_t)>("ZynTimerPulseStart")),
        timer_pulse_set_period(
            host.exported<ZynResult(ZynHandle, uint32_t, uint32_t, const uint32_t*)>("ZynTimerPulseSetPeriod")),
        event_counts(host.exported<ZynResult(ZynHandle, uint32_t, uint64_t*, uint64_t*)>("ZynEventGetCounts")),
        snap_read(host.exported<ZynResult(ZynHandle, uint32_t, uint32_t, uint8_t*)>("ZynDiSnapRead")) {}

  // The members follow the initialiser order above, so each one is set from the matching lookup.
  ZynResult (*di_read)(ZynHandle, uint32_t, uint32_t, uint8_t*);
  ZynResult (*do_write)(ZynHandle, uint32_t, uint32_t, const uint8_t*);
  ZynResult (*do_read_back)(ZynHandle, uint32_t, uint32_t, uint8_t*);
  ZynResult (*do_bit)(ZynHandle, uint32_t, uint32_t, uint32_t);
  ZynResult (*snap_start)(ZynHandle, uint32_t, uint32_t, uint32_t, const uint8_t**);
  ZynResult (*snap_stop)(ZynHandle, uint32_t);
  ZynResult (*last_status)(ZynHandle, uint32_t, uint32_t*, uint32_t*);
  ZynResult (*clear_flag)(ZynHandle, uint32_t, uint32_t, uint32_t);
  ZynResult (*counter_reset)(ZynHandle, uint32_t, uint32_t);
  ZynResult (*counter_start)(ZynHandle, uint32_t, uint32_t);
  ZynResult (*counter_read)(ZynHandle, uint32_t, uint32_t, uint32_t*, uint32_t*);
  ZynResult (*event_count_start)(ZynHandle, uint32_t, uint32_t);
  ZynResult (*event_count_read)(ZynHandle, uint32_t, uint32_t, uint32_t*);
  ZynResult (*frequency_start)(ZynHandle, uint32_t, uint32_t);
  ZynResult (*frequency_read)(ZynHandle, uint32_t, uint32_t, double*);
  ZynResult (*pwm_start)(ZynHandle, uint32_t, uint32_t);
  ZynResult (*pwm_read)(ZynHandle, uint32_t, uint32_t, double*, double*);
  ZynResult (*timer_pulse_start)(ZynHandle, uint32_t, uint32_t);
  ZynResult (*timer_pulse_set_period)(ZynHandle, uint32_t, uint32_t, const uint32_t*);
  ZynResult (*event_counts)(ZynHandle, uint32_t, uint64_t*, uint64_t*);
  ZynResult (*snap_read)(ZynHandle, uint32_t, uint32_t, uint8_t*);
};

// The key of board 0 in the system database.
inline constexpr std::u16string_view kBoardKey =
    u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device000";

// Stores a setting of board 0 as the driver keeps it.
inline void store_setting(std::u16string_view name, std::span<const std::byte> data) {
  // Opening uses kOpenExisting, so the board key must already exist. A failed ASSERT returns from
  // this void function before anything is written.
  reg::Database database;
  reg::Key key;
  ASSERT_EQ(database.open_key(kBoardKey, reg::Disposition::kOpenExisting, key), 0u);
  // The value is stored with the raw-bytes type, byte for byte as passed. The stored-read tests
  // then interpret those bytes themselves.
  ASSERT_EQ(database.set_value(key, name, reg::kBytes, data), 0u);
}

// Fixture for the function tests: the opens are made in SetUp and released in TearDown.
class BoardFunctions : public KernelHostTest {
 public:
  void SetUp() override { open_both(); }
  void TearDown() override { close_both(); }

  // If an ASSERT fails, the remaining handles stay null. close_both copes with that because it
  // closes only non-null opens.
  void open_both() {
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &controller), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &reader), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.get_func(controller, ZYN_KIND_DIO, 0, &dio), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.get_func(reader, ZYN_KIND_DIO, 0, &reader_dio), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.get_func(controller, ZYN_KIND_COUNTER, 0, &counter), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.get_func(reader, ZYN_KIND_COUNTER, 0, &reader_counter), ZYN_RESULT_OK);
  }
  // Only the two device opens are closed. The function handles taken from them are just cleared,
  // so they are not used after this call.
  void close_both() {
    if (reader != nullptr) zyn.close(reader);
    if (controller != nullptr) zyn.close(controller);
    reader = controller = dio = reader_dio = counter = reader_counter = nullptr;
  }

  // Stops and starts the board again with both opens closed meanwhile: the
  // driver loads the stored settings anew.
  void restart_board() {
    // Both opens are closed first so that no handle spans the restart. The handles after it are
    // new ones.
    close_both();
    kernel_host.admin()->restart_board(kBoardAddress);
    open_both();
  }

  // Sets counter property words on the board as another client does, past
  // the library: the library's control open steps aside meanwhile.
  void set_counter_property_directly(std::uint32_t id, std::span<const std::uint32_t> words) {
    // The direct open below shares only reading, so the library's control open is closed first and
    // reopened at the end.
    close_both();
    {
      // The device path is read from the "0" value under MapEntry. If that value is missing, the
      // path comes back empty and the open fails.
      const std::u16string path = registry_text(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry", u"0");
      std::unique_ptr<user::DeviceFile> file;
      ASSERT_EQ(user::DeviceFile::open(path, user::kGenericRead | user::kGenericWrite, user::kShareRead, file), 0u);
      CounterSetPropertyInput input{id, 0, static_cast<std::uint32_t>(words.size()), {}};
      // Values must have room for words.size() words.
      std::ranges::copy(words, input.Values.begin());
      std::uint32_t returned = 0;
      user::Overlapped overlapped;
      // Only the fixed part and the words actually used are sent: for two words that is
      // offsetof(CounterSetPropertyInput, Values) + 8 bytes.
      ASSERT_EQ(file->control(IOCTL_COUNTER_SET_PROPERTY,
                              std::as_bytes(std::span(&input, 1)).first(offsetof(CounterSetPropertyInput, Values) +
                                                                        words.size_bytes()),
                              {}, returned, overlapped),
                0u);
    }
    // The library opens come back after the direct open has been released by the end of the block
    // above.
    open_both();
  }

  // Sends one command of the kernel host's admin channel for the board.
  std::string stimulate(const std::string& verb, const std::string& arguments) {
    // For example, stimulate("set", "x") sends "set 2:5 x".
    return kernel_host.admin()->command(verb + " " + kBoardAddress + " " + arguments);
  }

  LibraryCalls zyn{host};
  // Resolved from `host`, which the base class has loaded before this member is initialised.
  FunctionCalls fn{host};
  // The handles stay null until SetUp, and between close_both and open_both.
  ZynHandle controller = nullptr;
  ZynHandle reader = nullptr;
  ZynHandle dio = nullptr;
  ZynHandle reader_dio = nullptr;
  ZynHandle counter = nullptr;
  ZynHandle reader_counter = nullptr;
};

}  // namespace zyn::test
