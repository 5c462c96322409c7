#pragma once
// A board opened twice (with control and read-only) with the function handles
// of both opens, the entry points of the digital-I/O and counter functions,
// and the kernel host's stimulus channel to drive the simulated board.
#include <array>
#include <cstdint>
#include <string>

#include "library_calls.h"

namespace zyn::test {

struct FunctionCalls {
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
        timer_pulse_start(host.exported<ZynResult(ZynHandle, uint32_t, uint32_t)>("ZynTimerPulseStart")) {}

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
};

class BoardFunctions : public KernelHostTest {
 public:
  void SetUp() override {
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &controller), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &reader), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.get_func(controller, ZYN_KIND_DIO, 0, &dio), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.get_func(reader, ZYN_KIND_DIO, 0, &reader_dio), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.get_func(controller, ZYN_KIND_COUNTER, 0, &counter), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.get_func(reader, ZYN_KIND_COUNTER, 0, &reader_counter), ZYN_RESULT_OK);
  }
  void TearDown() override {
    zyn.close(reader);
    zyn.close(controller);
  }

  // Sends one command of the kernel host's admin channel for the board.
  std::string stimulate(const std::string& verb, const std::string& arguments) {
    return kernel_host.admin()->command(verb + " " + kBoardAddress + " " + arguments);
  }

  LibraryCalls zyn{host};
  FunctionCalls fn{host};
  ZynHandle controller = nullptr;
  ZynHandle reader = nullptr;
  ZynHandle dio = nullptr;
  ZynHandle reader_dio = nullptr;
  ZynHandle counter = nullptr;
  ZynHandle reader_counter = nullptr;
};

}  // namespace zyn::test
