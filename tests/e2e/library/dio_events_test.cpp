// Board events end to end: armed with a snapshot range, raised by the
// simulated board, waited for on the event's descriptor as a host waits, the
// snapshot read through the returned address, the last status, its clearing,
// and no second signal before the status is cleared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <latch>
#include <ostream>
#include <thread>
#include <vector>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/shared_block.h"
#include "function_fixture.h"
#include "platform/user/device_file.h"

namespace zyn::test {
namespace {

// Waits for an event handle as a host does: poll with a timeout, then read
// its 8-byte signal count. False when the timeout passed.
bool wait_for(ZynEventHandle event, std::chrono::milliseconds timeout) {
  // poll returns 1 when the descriptor is readable, 0 on timeout and -1 on error, so anything but
  // 1 counts as no signal.
  pollfd entry{static_cast<int>(event), POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(timeout.count())) != 1) return false;
  std::uint64_t signals = 0;
  // The tests rely on this read clearing the readiness, so the next wait succeeds only for a new
  // signal. A short read also gives false.
  return ::read(static_cast<int>(event), &signals, sizeof signals) == static_cast<ssize_t>(sizeof signals);
}

// Thirty seconds is only a ceiling for a signal that should come; 300 ms is how long a wait must
// stay quiet to count as no signal, so each silence check costs at least that long.
constexpr auto kSignalled = std::chrono::seconds(30);
constexpr auto kQuiet = std::chrono::milliseconds(300);

class DioEvents : public BoardFunctions {
 public:
  // Channel bytes of the two DI ports with the given channels set.
  std::array<std::uint8_t, 16> channels(std::initializer_list<int> set) {
    std::array<std::uint8_t, 16> bytes{};
    // One byte per channel over the two ports' 16 channels; at() throws for a channel above 15.
    for (int channel : set) bytes.at(static_cast<std::size_t>(channel)) = 1;
    return bytes;
  }
};

// One row of the event table. what names the row for SCOPED_TRACE, and id is passed to every
// library call for that row.
struct EventCase {
  const char* what;
  uint32_t id;
  std::function<void(DioEvents&)> arm;     // settings the event needs
  std::function<void(DioEvents&)> raise;   // the stimulus that raises it once more
};

// For each kind the test arms the event, gets its handle and starts a snapshot of ports 0..1. It
// then raises the event, waits, and checks the status and the snapshot. A second raise must stay
// silent until a control handle clears the flag, and a third raise must signal again.
TEST_F(DioEvents, EachKindGoesFromTheBoardToTheHostsWait) {
  const EventCase cases[] = {
      {"DI interrupt of channel 0", ZYN_EVENT_DI_INTERRUPT(0), [](DioEvents&) {},
       [](DioEvents& t) {
         // Driving the bit low first makes each call of raise give a fresh edge, whatever level
         // the previous raise left.
         t.stimulate("di-bit", "0 0 0");
         t.stimulate("di-bit", "0 0 1");
       }},
      {"DI interrupt of channel 1", ZYN_EVENT_DI_INTERRUPT(1), [](DioEvents&) {},
       [](DioEvents& t) {
         t.stimulate("di-bit", "1 0 0");
         t.stimulate("di-bit", "1 0 1");
       }},
      {"status change of port 0", ZYN_EVENT_DI_STATUS_CHANGE(0),
       [](DioEvents& t) {
         const auto enables = t.channels({3});
         // Only channel 3 is enabled for change-of-state, byte 3 of the 16 set.
         ASSERT_EQ(t.zyn.property_write(t.dio, ZYN_PROP_DI_COS_CH_ENABLED, 16, enables.data(), 0), ZYN_RESULT_OK);
       },
       [](DioEvents& t) {
         std::uint8_t port = 0;
         t.fn.di_read(t.dio, 0, 1, &port);
         // Writing the opposite of bit 3 (0x08) as di_read reports it makes every raise a change
         // of channel 3.
         t.stimulate("di-bit", std::string("0 3 ") + ((port & 0x08) != 0 ? "0" : "1"));
       }},
      {"pattern match of port 1", ZYN_EVENT_DI_PATTERN_MATCH(1),
       [](DioEvents& t) {
         // Channels 8..15, all of port 1, are enabled for the pattern match.
         const auto enables = t.channels({8, 9, 10, 11, 12, 13, 14, 15});
         ASSERT_EQ(t.zyn.property_write(t.dio, ZYN_PROP_DI_PM_CH_ENABLED, 16, enables.data(), 0), ZYN_RESULT_OK);
         const std::array<std::uint8_t, 2> pattern{0x00, 0x3C};
         // The pattern byte for port 1 is 0x3C, which is 60; the raise sets port 1 to 0 and then
         // 60, so each raise enters the match afresh.
         ASSERT_EQ(t.zyn.property_write(t.dio, ZYN_PROP_DI_PM_PORTS_VAL, 2, pattern.data(), 0), ZYN_RESULT_OK);
       },
       [](DioEvents& t) {
         t.stimulate("di", "1 0");
         t.stimulate("di", "1 60");
       }},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An ASSERT inside an arm lambda returns only from that lambda, so the loop goes on to the
    // next steps after such a failure.
    c.arm(*this);
    ZynEventHandle event = 0;
    ASSERT_EQ(zyn.event_get_handle(dio, c.id, &event), ZYN_RESULT_OK);
    const std::uint8_t* snapshot = nullptr;
    // The snapshot covers ports 0 and 1, and the returned pointer is read directly after each
    // signal.
    ASSERT_EQ(fn.snap_start(dio, c.id, 0, 2, &snapshot), ZYN_RESULT_OK);
    ASSERT_NE(snapshot, nullptr);

    c.raise(*this);
    ASSERT_TRUE(wait_for(event, kSignalled));
    std::uint32_t status = 0, extra = 7;
    // The status is read through the read-only function handle; extra starts at 7, so its 0 proves
    // it was written.
    ASSERT_EQ(fn.last_status(reader_dio, c.id, &status, &extra), ZYN_RESULT_OK);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(extra, 0u);
    // The simulator's reply is text ending in a newline. The inputs do not change between the
    // signal and this read, so the snapshot must equal the board's current DI.
    EXPECT_EQ(std::to_string(snapshot[0]) + "\n", stimulate("read-di", "0"));
    EXPECT_EQ(std::to_string(snapshot[1]) + "\n", stimulate("read-di", "1"));

    c.raise(*this);
    // The wait costs kQuiet. A signal here would mean that a pending flag did not hold back a
    // second signal.
    EXPECT_FALSE(wait_for(event, kQuiet)) << "signalled again before the status was cleared";
    // Clearing needs control access, so the read-only function handle is refused.
    EXPECT_EQ(fn.clear_flag(reader_dio, c.id, 0, 0), ZYN_RESULT_NO_CONTROL_ACCESS);
    ASSERT_EQ(fn.clear_flag(dio, c.id, 0, 0), ZYN_RESULT_OK);
    ASSERT_EQ(fn.last_status(dio, c.id, &status, nullptr), ZYN_RESULT_OK);
    EXPECT_EQ(status, 0u);
    c.raise(*this);
    EXPECT_TRUE(wait_for(event, kSignalled)) << "no signal after the status was cleared";
    EXPECT_EQ(fn.snap_stop(dio, c.id), ZYN_RESULT_OK);
    // Clears the flag left by the third raise so that the next case starts unset; the result is
    // not checked.
    fn.clear_flag(dio, c.id, 0, 0);
  }
}

// Defaulted == compares both fields, and operator<< lets gtest print both sides of a mismatch.
struct Counts {
  std::uint64_t occurrences = 0;
  std::uint64_t signals = 0;
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& counts) {
  return out << counts.occurrences << " occurrences, " << counts.signals << " signals";
}

// The driver counts every occurrence of an event, also those that come while
// its signal is pending (merged into it), and signals once per clearing.
TEST_F(DioEvents, TheDriverCountsOccurrencesAndSignalsOfEachEvent) {
  const uint32_t id = ZYN_EVENT_DI_INTERRUPT(0);
  const auto counts = [&](ZynHandle handle, uint32_t event_id) {
    Counts c;
    EXPECT_EQ(fn.event_counts(handle, event_id, &c.occurrences, &c.signals), ZYN_RESULT_OK);
    return c;
  };
  // One rising edge of DI channel 0, taken by the driver before the next.
  const auto raise_once = [&] {
    // Taking the count before the edge lets the loop see when the driver has taken this edge.
    const std::uint64_t before = counts(reader_dio, id).occurrences;
    stimulate("di-bit", "0 0 0");
    stimulate("di-bit", "0 0 1");
    const auto deadline = std::chrono::steady_clock::now() + kSignalled;
    // Polls every 2 ms for up to 30 s. On timeout it returns silently, and the count checks that
    // follow fail.
    while (counts(reader_dio, id).occurrences == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  ZynEventHandle event = 0;
  ASSERT_EQ(zyn.event_get_handle(dio, id, &event), ZYN_RESULT_OK);
  // A null out-pointer is accepted when the snapshot address is not needed.
  ASSERT_EQ(fn.snap_start(dio, id, 0, 2, nullptr), ZYN_RESULT_OK);
  // Counts are cumulative over the board's life, so every check below is a difference from this
  // baseline.
  const Counts start = counts(reader_dio, id);

  for (int i = 0; i < 3; ++i) raise_once();
  ASSERT_TRUE(wait_for(event, kSignalled));
  // Three raises with no clearing between them give start plus 3 occurrences but start plus only 1
  // signal.
  EXPECT_EQ(counts(reader_dio, id), (Counts{start.occurrences + 3, start.signals + 1}))
      << "three occurrences merged into one signal";
  EXPECT_EQ(counts(dio, id), counts(reader_dio, id)) << "every open reads the board's counts";

  ASSERT_EQ(fn.clear_flag(dio, id, 0, 0), ZYN_RESULT_OK);
  raise_once();
  ASSERT_TRUE(wait_for(event, kSignalled));
  // After one clearing and one more raise, the totals are 4 occurrences and 2 signals over the
  // baseline.
  EXPECT_EQ(counts(reader_dio, id), (Counts{start.occurrences + 4, start.signals + 2}));
  EXPECT_EQ(fn.snap_stop(dio, id), ZYN_RESULT_OK);
  fn.clear_flag(dio, id, 0, 0);

  // Each property-changed notice is an occurrence and a signal.
  const Counts notices = counts(reader, ZYN_EVENT_PROPERTY_CHANGED);
  // Writing the counter's gate property raises a property-changed notice on the device. It is
  // checked right after the call returns, so the notice is counted by then.
  const std::array<std::uint32_t, 2> enabled{1, 0};
  ASSERT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_EC_GATE_ENABLED, sizeof enabled, enabled.data(), 1),
            ZYN_RESULT_OK);
  EXPECT_EQ(counts(reader, ZYN_EVENT_PROPERTY_CHANGED), (Counts{notices.occurrences + 1, notices.signals + 1}));
}

// ZynDiSnapRead copies an event's snapshot for any open of the board, and
// refuses what it cannot copy.
TEST_F(DioEvents, SnapshotsAreCopiedWholeByAnyOpen) {
  const uint32_t id = ZYN_EVENT_DI_INTERRUPT(0);
  ZynEventHandle event = 0;
  ASSERT_EQ(zyn.event_get_handle(dio, id, &event), ZYN_RESULT_OK);
  ASSERT_EQ(fn.snap_start(dio, id, 0, 2, nullptr), ZYN_RESULT_OK);
  // Setting port 1 to 165 (0xA5) before pulsing channel 0 gives the snapshot a known port 1 byte.
  stimulate("di", "1 165");
  stimulate("pulse-di", "0 0 1");
  ASSERT_TRUE(wait_for(event, kSignalled));
  std::array<std::uint8_t, 2> copy{};
  // Copying through the read-only open shows that any open of the board can read the snapshot.
  ASSERT_EQ(fn.snap_read(reader_dio, id, 2, copy.data()), ZYN_RESULT_OK);
  EXPECT_EQ(copy[1], 165);
  EXPECT_EQ(std::to_string(copy[0]) + "\n", stimulate("read-di", "0"));

  struct Refusal {
    const char* what;
    uint32_t id;
    uint32_t count;
    std::uint8_t* buffer;
    ZynResult result;
  };
  // There is room for 17 bytes, so in the count 17 row only the count is refused, not the buffer.
  std::array<std::uint8_t, 17> room{};
  const Refusal refusals[] = {
      {"property changed has no snapshot", ZYN_EVENT_PROPERTY_CHANGED, 2, room.data(), ZYN_RESULT_EVENT_NOT_SUPPORTED},
      {"no such event", 2000, 2, room.data(), ZYN_RESULT_EVENT_NOT_SUPPORTED},
      {"count 0", id, 0, room.data(), ZYN_RESULT_OUT_OF_RANGE},
      {"count above the record", id, 17, room.data(), ZYN_RESULT_OUT_OF_RANGE},
      {"null buffer", id, 2, nullptr, ZYN_RESULT_INVALID_ARGUMENT},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(fn.snap_read(dio, r.id, r.count, r.buffer), r.result);
  }
  // The null handle is checked outside the table because every row in it uses dio.
  EXPECT_EQ(fn.snap_read(nullptr, id, 2, copy.data()), ZYN_RESULT_BAD_HANDLE);
  EXPECT_EQ(fn.snap_stop(dio, id), ZYN_RESULT_OK);
  fn.clear_flag(dio, id, 0, 0);
}

TEST_F(DioEvents, EventCountsAnswerOnlyTheEventsOfTheHandle) {
  std::uint64_t occurrences = 7, signals = 7;
  // Null pointers are accepted for either output.
  EXPECT_EQ(fn.event_counts(reader_dio, ZYN_EVENT_DI_STATUS_CHANGE(1), nullptr, nullptr), ZYN_RESULT_OK);
  EXPECT_EQ(fn.event_counts(reader, ZYN_EVENT_PROPERTY_CHANGED, &occurrences, nullptr), ZYN_RESULT_OK);
  // Each row preloads both outputs with 7, so unchanged values prove that a refused call wrote
  // nothing. Property-changed is answered only on the device handle, and DI events only on the DIO
  // function handle.
  const struct {
    const char* what;
    ZynHandle handle;
    uint32_t id;
    ZynResult result;
  } refused[] = {
      {"a null handle", nullptr, ZYN_EVENT_PROPERTY_CHANGED, ZYN_RESULT_BAD_HANDLE},
      {"the device's DI event", reader, ZYN_EVENT_DI_INTERRUPT(0), ZYN_RESULT_EVENT_NOT_SUPPORTED},
      {"the DI function's property-changed event", reader_dio, ZYN_EVENT_PROPERTY_CHANGED,
       ZYN_RESULT_EVENT_NOT_SUPPORTED},
      {"a DI interrupt channel the board lacks", reader_dio, ZYN_EVENT_DI_INTERRUPT(2),
       ZYN_RESULT_EVENT_NOT_SUPPORTED},
      {"an identifier without an index", reader_dio, 108, ZYN_RESULT_EVENT_NOT_SUPPORTED},
      {"the counter function", reader_counter, ZYN_EVENT_PROPERTY_CHANGED, ZYN_RESULT_EVENT_NOT_SUPPORTED},
  };
  for (const auto& r : refused) {
    occurrences = signals = 7;
    EXPECT_EQ(fn.event_counts(r.handle, r.id, &occurrences, &signals), r.result) << r.what;
    EXPECT_EQ(occurrences, 7u) << r.what;
    EXPECT_EQ(signals, 7u) << r.what;
  }
}

TEST_F(DioEvents, HandlesAreMadeOncePerServedIdentifier) {
  ZynEventHandle first = 0, second = 0;
  ASSERT_EQ(zyn.event_get_handle(dio, ZYN_EVENT_DI_STATUS_CHANGE(0), &first), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.event_get_handle(dio, ZYN_EVENT_DI_STATUS_CHANGE(0), &second), ZYN_RESULT_OK);
  EXPECT_EQ(first, second);
  // Identifier 0, property-changed, DI channel 2 and 108 are all refused on dio, and each writes 0
  // over the marker 9.
  for (const uint32_t unserved : {0u, ZYN_EVENT_PROPERTY_CHANGED, ZYN_EVENT_DI_INTERRUPT(2), 108u}) {
    ZynEventHandle none = 9;
    EXPECT_EQ(zyn.event_get_handle(dio, unserved, &none), ZYN_RESULT_EVENT_NOT_SUPPORTED) << unserved;
    EXPECT_EQ(none, 0);
  }
  // 12 is served elsewhere in these tests, so here only the null out-pointer is refused.
  EXPECT_EQ(zyn.event_get_handle(dio, 12, nullptr), ZYN_RESULT_INVALID_ARGUMENT);
  // The counter function gives FUNCTION_NOT_SUPPORTED rather than EVENT_NOT_SUPPORTED.
  EXPECT_EQ(zyn.event_get_handle(counter, 12, &first), ZYN_RESULT_FUNCTION_NOT_SUPPORTED);
}

// Threads that ask for an event at the same moment, on a fresh open, all get
// the one event created, and its descriptor stays open.
TEST_F(DioEvents, ThreadsAskingAtOnceShareOneLiveEvent) {
  constexpr int kRounds = 40;
  constexpr std::size_t kThreads = 4;
  struct Asked {
    ZynResult result = 0;
    ZynEventHandle event = 0;
  };
  // Each round uses a fresh open, so the event is created during the race rather than before it.
  for (int round = 0; round < kRounds; ++round) {
    ZynHandle device = nullptr, functions = nullptr;
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &device), ZYN_RESULT_OK);
    ASSERT_EQ(zyn.get_func(device, ZYN_KIND_DIO, 0, &functions), ZYN_RESULT_OK);
    std::array<Asked, kThreads> device_events{}, dio_events{};
    {
      // The latch releases all four threads at once to widen the race on creating the event.
      std::latch together(kThreads);
      // The jthreads join when this block ends, so the results are read only after every thread
      // has finished.
      std::vector<std::jthread> threads;
      for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          together.arrive_and_wait();
          device_events[t].result = zyn.event_get_handle(device, ZYN_EVENT_PROPERTY_CHANGED, &device_events[t].event);
          dio_events[t].result = zyn.event_get_handle(functions, ZYN_EVENT_DI_INTERRUPT(0), &dio_events[t].event);
        });
      }
    }
    for (const auto* asked : {&device_events, &dio_events}) {
      for (const Asked& a : *asked) {
        EXPECT_EQ(a.result, ZYN_RESULT_OK) << "round " << round;
        EXPECT_EQ(a.event, asked->front().event) << "round " << round;
      }
      // F_GETFD returns -1 for a closed descriptor, so this checks that the shared event's
      // descriptor is still open.
      EXPECT_NE(::fcntl(static_cast<int>(asked->front().event), F_GETFD), -1) << "round " << round;
    }
    // Only the device handle is closed; its function handle is not closed separately.
    ASSERT_EQ(zyn.close(device), ZYN_RESULT_OK);
  }
}

// A host whose standard input is closed (a daemon) never receives descriptor
// 0, which means "no event", nor any other standard stream as an event.
TEST_F(DioEvents, EventHandlesStayClearOfTheStandardStreams) {
  // dup keeps standard input so that it can be restored after descriptor 0 has been closed.
  const int saved_input = ::dup(STDIN_FILENO);
  ASSERT_GE(saved_input, 0);
  ::close(STDIN_FILENO);
  ZynEventHandle device_event = 0, dio_event = 0;
  // With descriptor 0 free, a plain open would get 0 as the lowest free descriptor, so these calls
  // show where the library places its events.
  const ZynResult device_result = zyn.event_get_handle(reader, ZYN_EVENT_PROPERTY_CHANGED, &device_event);
  const ZynResult dio_result = zyn.event_get_handle(reader_dio, ZYN_EVENT_DI_STATUS_CHANGE(1), &dio_event);
  // The check is taken before the restore, because dup2 fills descriptor 0 again.
  const bool input_free = ::fcntl(STDIN_FILENO, F_GETFD) == -1;
  ::dup2(saved_input, STDIN_FILENO);
  ::close(saved_input);
  EXPECT_EQ(device_result, ZYN_RESULT_OK);
  EXPECT_EQ(dio_result, ZYN_RESULT_OK);
  // 3 and above keeps each event clear of standard input, output and error.
  EXPECT_GE(device_event, 3);
  EXPECT_GE(dio_event, 3);
  EXPECT_TRUE(input_free) << "no descriptor of the library took the place of standard input";
}

TEST_F(DioEvents, SnapshotStartsAdjustTheirRangeAndRefuseOtherEvents) {
  const std::uint8_t* snapshot = reinterpret_cast<const std::uint8_t*>(0x1);
  EXPECT_EQ(fn.snap_start(reader_dio, 12, 0, 2, &snapshot), ZYN_RESULT_NO_CONTROL_ACCESS);
  EXPECT_EQ(fn.snap_start(dio, ZYN_EVENT_PROPERTY_CHANGED, 0, 2, &snapshot), ZYN_RESULT_EVENT_NOT_SUPPORTED);
  EXPECT_EQ(snapshot, nullptr);
  // Start 3 with count 5 is adjusted, and a snapshot address is still returned.
  EXPECT_EQ(fn.snap_start(dio, 12, 3, 5, &snapshot), ZYN_RESULT_WARN_ADJUSTED);
  EXPECT_NE(snapshot, nullptr);
  // A second start on identifier 12 with no stop between them returns OK.
  EXPECT_EQ(fn.snap_start(dio, 12, 0, 1, nullptr), ZYN_RESULT_OK);
  EXPECT_EQ(fn.snap_start(dio, ZYN_EVENT_DI_INTERRUPT(2), 0, 1, nullptr), ZYN_RESULT_EVENT_NOT_SUPPORTED);
  EXPECT_EQ(fn.snap_stop(dio, 12), ZYN_RESULT_OK);
  EXPECT_EQ(fn.snap_stop(reader_dio, 12), ZYN_RESULT_NO_CONTROL_ACCESS);
}

TEST_F(DioEvents, LastStatusReadsTheFlagOfAnyIdentifierWithAnIndex) {
  // Identifier 28 (DI interrupt channel 2, which this board lacks) owns index 7.
  // Only an open with control access may write the block: the library's is
  // given up for one of this test's own while the flag is set.
  const std::u16string path = registry_text(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry", u"0");
  // Asks the driver through IOCTL_GET_SHARED_BLOCK for the shared block's address and uses it as
  // DEVICE_SHARED_DATA; control returns 0 on success.
  const auto block_of = [](user::DeviceFile& file) {
    SharedBlockAddress address{};
    std::uint32_t returned = 0;
    user::Overlapped overlapped;
    EXPECT_EQ(file.control(IOCTL_GET_SHARED_BLOCK, {}, std::as_writable_bytes(std::span(&address, 1)), returned,
                           overlapped),
              0u);
    return reinterpret_cast<DEVICE_SHARED_DATA*>(address.Address);
  };
  ASSERT_EQ(zyn.close(controller), ZYN_RESULT_OK);
  std::unique_ptr<user::DeviceFile> writer;
  ASSERT_EQ(user::DeviceFile::open(path, user::kGenericRead | user::kGenericWrite,
                                   user::kShareRead | user::kShareWrite, writer),
            0u);
  // Sets flag index 7 directly in the shared block, with no board event behind it.
  block_of(*writer)->EventFlags[7] = 1;
  std::uint32_t status = 0;
  EXPECT_EQ(fn.last_status(reader_dio, 28, &status, nullptr), ZYN_RESULT_OK);
  EXPECT_EQ(status, 1u);
  // A null status pointer is accepted.
  EXPECT_EQ(fn.last_status(reader_dio, 28, nullptr, nullptr), ZYN_RESULT_OK);
  // Identifier 5 has no index, so it is refused.
  EXPECT_EQ(fn.last_status(reader_dio, 5, &status, nullptr), ZYN_RESULT_EVENT_NOT_SUPPORTED);

  // The direct file is closed before control access is asked for again.
  writer.reset();
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &controller), ZYN_RESULT_OK);
  // The old dio belonged to the closed controller, so a new function handle is fetched.
  ASSERT_EQ(zyn.get_func(controller, ZYN_KIND_DIO, 0, &dio), ZYN_RESULT_OK);
  EXPECT_EQ(fn.clear_flag(dio, 28, 0, 0), ZYN_RESULT_OK);
  EXPECT_EQ(fn.last_status(reader_dio, 28, &status, nullptr), ZYN_RESULT_OK);
  EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace zyn::test
