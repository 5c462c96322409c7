// Interrupt sources end to end (stimulus -> status bit -> snapshot -> flag ->
// events), the enable and disable register interplay, snapshot arming checks,
// and attaching, detaching and notifying events.
#include <functional>

#include "requests_fixture.h"
#include "wnt_sys/interrupt_service.h"

namespace zyn::sys::test {
namespace {

namespace io = board_regs::io;

// Helpers shared by the event tests; configure and set_di are public because the source table's
// arm lambdas call them from outside the class.
class EventsTest : public RequestsTest {
 public:
  // For the source table: stores a setting and sets DI levels.
  void configure(std::uint32_t code, const Input& input) { send(control, code, input); }
  void set_di(std::size_t port, std::uint8_t value) { board->set_di(port, value); }

 protected:
  // A new event of the bench's process, attached through `file` for `id`.
  kf::EventReference attach(const kf::FileHandle& file, EventId id) {
    // A notification event that starts unsignalled; once set it stays set until reset, so a test
    // can inspect it after the interrupt has been serviced.
    auto event = std::make_shared<kf::KernelEvent>(kf::EventType::Notification, false);
    // The handle goes into the bench process's table, which keeps its own reference to the event.
    const kf::ObjectHandle handle = bench.process().handles().insert(event);
    // One attach record is 16 bytes: the event identifier, a zero word and the 64-bit handle.
    // EXPECT rather than ASSERT because ASSERT can only be used in functions returning void.
    EXPECT_EQ(send(file, IOCTL_EVENT_ATTACH, Input().u32(id).u32(0).u64(handle)).status(), nt::kSuccess);
    return event;
  }

  // Sends the identifier, the first port and the port count through the control handle.
  nt::Status snap_start(EventId id, std::uint32_t first, std::uint32_t count) {
    return send(control, IOCTL_DI_SNAP_START, Input().u32(id).u32(first).u32(count)).status();
  }
  nt::Status snap_stop(EventId id) { return send(control, IOCTL_DI_SNAP_STOP, Input().u32(id)).status(); }

  // Offset of the control register inside the port's interrupt register block.
  std::uint32_t control_register(std::uint32_t port) { return io_register(io::int_block(port) + io::kIntControl); }
  // References into the published block, so tests can read and overwrite flags and snapshots the
  // way a process could.
  std::uint32_t& flag(std::size_t index) { return block().EventFlags[index]; }
  SnapBytes& snapshot(std::size_t index) { return block().SnapData[index]; }

  // Runs the deferred routine on latched status bits, as the interrupt would.
  void run_deferred_routine(std::uint32_t status) {
    // OR rather than assign, so bits latched earlier stay pending, as they would between
    // interrupts.
    extension().IntStatusLatch[0] |= status;
    // The deferred routine is called directly with the device lock held, bypassing the board's
    // status register, so a test can feed bits the board model never raises.
    device->acquire_lock();
    dpc(*extension().InterruptObject, *device);
    device->release_lock();
  }
};

// One interrupt source: its event identifier, the flag and snapshot slot it uses, its DI port and
// its bit in status register 0, plus the three actions that drive it.
struct SourceCase {
  const char* name;
  EventId id;
  std::size_t index;
  std::uint32_t port;
  std::uint32_t status_bit;
  std::function<void(EventsTest&)> arm;    // stored settings before the start
  std::function<void(board::Board&)> fire;  // raises the source once from the present level
  std::function<void(board::Board&)> rest;  // brings the inputs back to where fire() raises again
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class Sources : public EventsTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(Sources, FireCaptureFlagAndSignalEveryAttachedHandleOncePerClearing) {
  const SourceCase& c = GetParam();
  // Two handles attach the same identifier, so one interrupt must signal both.
  kf::EventReference mine = attach(control, c.id);
  kf::EventReference theirs = attach(reader, c.id);
  // The snapshot covers ports 1 and 0 (the range wraps); the port that is
  // not the source's shows which snapshot was taken.
  const std::uint32_t other = c.port == 0 ? 1 : 0;
  // Example: a source on port 0 makes port 1 the other port; the snapshot starts at port 1, so
  // port 1 lands in byte 0 and other_at is 0.
  const std::size_t other_at = other == 1 ? 0 : 1;
  c.arm(*this);
  // 0x3C marks the other port, so this snapshot can be told apart from the later one taken with
  // 0x5A.
  board->set_di(other, 0x3C);
  // Starts at port 1 with two ports; on this two-port board the range wraps to port 0.
  ASSERT_EQ(snap_start(c.id, 1, 2), nt::kSuccess);
  EXPECT_EQ(flag(c.index), 0u);

  c.fire(*board);
  // Exactly the source's bit is latched before servicing.
  EXPECT_EQ(io_register(io::int_status(0)), 1u << c.status_bit) << "the board latched the source";
  EXPECT_EQ(bench.service_interrupts(), 1u);
  EXPECT_EQ(io_register(io::int_status(0)), 0u) << "acknowledged";
  EXPECT_EQ(flag(c.index), 1u);
  EXPECT_TRUE(mine->is_signaled());
  EXPECT_TRUE(theirs->is_signaled());
  EXPECT_EQ(snapshot(c.index)[0], board->di(1)) << "DI port 1 first";
  EXPECT_EQ(snapshot(c.index)[1], board->di(0)) << "then port 0";
  EXPECT_EQ(snapshot(c.index)[other_at], 0x3C);

  // Before the flag is cleared: the snapshot is taken again, nothing is signalled.
  mine->reset();
  theirs->reset();
  // rest() puts the inputs back where fire() raises the source again; servicing right after drains
  // anything rest() itself latched, so the next service sees only the second firing.
  c.rest(*board);
  bench.service_interrupts();
  board->set_di(other, 0x5A);
  c.fire(*board);
  bench.service_interrupts();
  // The snapshot was retaken with the new marker even though the flag is still 1.
  EXPECT_EQ(snapshot(c.index)[other_at], 0x5A);
  EXPECT_FALSE(mine->is_signaled());
  EXPECT_FALSE(theirs->is_signaled());

  // The library clears the flag: the next interrupt signals again.
  kf::interlocked_exchange(flag(c.index), std::uint32_t{0});
  c.rest(*board);
  bench.service_interrupts();
  c.fire(*board);
  bench.service_interrupts();
  // Clearing the flag re-armed signalling: the flag is 1 again and both events are set.
  EXPECT_EQ(flag(c.index), 1u);
  EXPECT_TRUE(mine->is_signaled());
  EXPECT_TRUE(theirs->is_signaled());
}

TEST_P(Sources, StopDisablesTheSource) {
  const SourceCase& c = GetParam();
  c.arm(*this);
  ASSERT_EQ(snap_start(c.id, 0, 1), nt::kSuccess);
  ASSERT_EQ(snap_stop(c.id), nt::kSuccess);
  // After a start and a stop, the source's enable bits and the block enable are both clear.
  EXPECT_EQ(control_register(c.port) & (io::kCtrlSourceEnables | io::kCtrlBlockEnable), 0u);
  c.fire(*board);
  // Firing now latches nothing: no interrupt is serviced and the flag stays 0.
  EXPECT_EQ(bench.service_interrupts(), 0u);
  EXPECT_EQ(flag(c.index), 0u);
}

// The arm action for sources that need no stored setting.
void no_settings(EventsTest&) {}

// Rows tie identifiers to slots: 12 uses flag 1 and bit 16 on port 0, 20 uses flag 4 and bit 20 on
// port 1, 268 uses flag 2 and bit 17, and 300 uses flag 3 and bit 18, both on port 0.
INSTANTIATE_TEST_SUITE_P(
    Events, Sources,
    ::testing::Values(
        SourceCase{"DiInterruptChannel0", 12, 1, 0, 16, no_settings,
                   [](board::Board& b) { b.set_di_bit(0, 0, true); },
                   [](board::Board& b) { b.set_di_bit(0, 0, false); }},
        SourceCase{"DiInterruptChannel1FallingEdge", 20, 4, 1, 20,
                   [](EventsTest& fixture) {
                     // Stores edge setting 2 for channel 1;
                     // DiInterruptEdgeFollowsTheStoredTriggerEdge shows that 2 sets the
                     // falling-edge bit.
                     fixture.configure(IOCTL_DIINT_SET_TRIG_EDGE, Input().u32(1).u32(1).u32(1).bytes({2}));
                     // Port 1 starts high, so fire() dropping it to 0 is a falling edge, and
                     // rest() raises it again.
                     fixture.set_di(1, 0x01);
                   },
                   [](board::Board& b) { b.set_di(1, 0x00); }, [](board::Board& b) { b.set_di(1, 0x01); }},
        SourceCase{"StatusChangePort0", 268, 2, 0, 17,
                   [](EventsTest& fixture) {
                     // Enables change detection on port 0 with mask 0x80; fire() and rest() toggle
                     // bit 7, the only bit in that mask.
                     fixture.configure(IOCTL_DI_SET_COS_ENABLED, Input().u32(0).u32(1).bytes({0x80}).zeros(4));
                   },
                   [](board::Board& b) { b.set_di_bit(0, 7, true); },
                   [](board::Board& b) { b.set_di_bit(0, 7, false); }},
        SourceCase{"PatternMatchPort0", 300, 3, 0, 18,
                   [](EventsTest& fixture) {
                     // Two pattern settings for port 0;
                     // CompareSourcesWriteTheirSettingsIntoTheConfigurationRegister shows they
                     // land in different bytes of the configuration register.
                     fixture.configure(IOCTL_DI_SET_PATTERN, Input().u32(1).u32(0).u32(1).bytes({0x05}));
                     fixture.configure(IOCTL_DI_SET_PATTERN, Input().u32(15).u32(0).u32(1).bytes({0x0F}));
                     // Port 0 starts at 0xF0, away from the 0x05 that fire() sets.
                     fixture.set_di(0, 0xF0);
                   },
                   [](board::Board& b) { b.set_di(0, 0x05); }, [](board::Board& b) { b.set_di(0, 0xF0); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(EventsTest, StatusBitsWithoutAnEventAreAcknowledgedAndIgnored) {
  kf::EventReference event = attach(control, 12);
  // Bit 19, bit 24, bit 31 and the low 16 bits each arrive with no event behind them.
  for (std::uint32_t status : {0x00080000u, 0x01000000u, 0x80000000u, 0x0000FFFFu}) {
    board->inject(board::Fault::interrupt_storm(status, 1));
    // Each status must still be serviced at least once, cleared, and the line dropped.
    EXPECT_GE(bench.service_interrupts(), 1u) << std::hex << status;
    EXPECT_EQ(io_register(io::int_status(0)), 0u);
    EXPECT_FALSE(board->interrupt_asserted());
  }
  // No flag is set by any of them, and the event on identifier 12 (bit 16) stays unsignalled.
  for (std::uint32_t f : block().EventFlags) EXPECT_EQ(f, 0u);
  EXPECT_FALSE(event->is_signaled());
}

TEST_F(EventsTest, AnInterruptWithZeroStatusIsNotClaimed) {
  // Created before the injection so that it records the report about the unclaimed line.
  kf::VerifierRecorder unclaimed_lines;  // the platform reports a line nobody claims
  board->inject(board::Fault::spurious_interrupt());
  // With zero status the routine does not claim the interrupt, so nothing counts as serviced.
  EXPECT_EQ(bench.service_interrupts(), 0u);
  EXPECT_EQ(unclaimed_lines.count(kf::Violation::InterruptStorm), 1u);
  EXPECT_FALSE(board->interrupt_asserted()) << "the status was read";
}

// Bits 24..31 and the low half of register 0 never raise an event, even when
// a status-to-event entry names one.
TEST_F(EventsTest, IgnoredBitRangesRaiseNothingWhateverTheTableSays) {
  // Entries 24 and 3 both name identifier 12, whose flag is slot 1.
  extension().Model.IntEventIds[24] = 12;
  extension().Model.IntEventIds[3] = 12;
  // 0x01000008 sets bits 24 and 3, both inside the ignored ranges, so flag 1 stays 0.
  run_deferred_routine(0x01000008);
  EXPECT_EQ(flag(1), 0u);
  // Bit 16 raises identifier 12 and sets flag 1, showing the path itself works.
  run_deferred_routine(0x00010000);
  EXPECT_EQ(flag(1), 1u);
}

// The snapshot range, status-register count and status table used by the
// routines are private: rewriting the published block changes nothing.
TEST_F(EventsTest, PublishedSnapshotRangeAndTableAreNotUsed) {
  // Identifier 12 captures one port, port 0.
  ASSERT_EQ(snap_start(12, 0, 1), nt::kSuccess);
  block().SnapRangeSlots.fill({0xFF, 0xFF});
  block().IntStatusRegCount = 0xFFFFFFFF;
  block().IntEventIds.fill(2);
  // 0xEE marks the byte that a two-port capture would overwrite.
  snapshot(1).fill(0xEE);
  // Raises DI bit 0 of port 0, the source of identifier 12.
  board->set_di(0, 0x01);
  bench.service_interrupts();
  EXPECT_EQ(snapshot(1)[0], 0x01);
  EXPECT_EQ(snapshot(1)[1], 0xEE) << "one port captured";
  // Flag 0 stays clear even though every published table entry names identifier 2.
  EXPECT_EQ(flag(0), 0u);
}

// Each snapshot the deferred routine writes, also one that overwrites a
// snapshot still flagged, raises the event's sequence word by 2 (odd while
// written) from the driver's own count: a value written into the block by a
// process does not steer it.
TEST_F(EventsTest, EachSnapshotWriteAdvancesItsSequenceWordByTwo) {
  // Identifier 12 uses slot 1, so its sequence word is SnapSequence[1].
  ASSERT_EQ(snap_start(12, 0, 2), nt::kSuccess);
  EXPECT_EQ(block().SnapSequence[1], 0u);
  run_deferred_routine(0x00010000);
  EXPECT_EQ(block().SnapSequence[1], 2u);
  run_deferred_routine(0x00010000);  // the flag is still set: the snapshot is overwritten
  EXPECT_EQ(block().SnapSequence[1], 4u);
  block().SnapSequence[1] = 1001;
  run_deferred_routine(0x00010000);
  // 6 follows from the driver's own count of 4, not 1003 from the value the block was given.
  EXPECT_EQ(block().SnapSequence[1], 6u);
  EXPECT_EQ(block().SnapSequence[2], 0u) << "other events keep theirs";
}

TEST_F(EventsTest, EnableAndDisableKeepTheBlockEnableWhileAnySourceIsOn) {
  ASSERT_EQ(snap_start(12, 0, 1), nt::kSuccess);
  EXPECT_EQ(control_register(0) & 0x30700u, io::kCtrlDiInterruptEnable | io::kCtrlBlockEnable);
  ASSERT_EQ(snap_start(268, 0, 1), nt::kSuccess);
  EXPECT_EQ(control_register(0) & 0x30700u,
            io::kCtrlDiInterruptEnable | io::kCtrlStatusChangeEnable | io::kCtrlBlockEnable);
  // Stopping identifier 12 drops its own enable but keeps the block enable, because 268 is still
  // on.
  ASSERT_EQ(snap_stop(12), nt::kSuccess);
  EXPECT_EQ(control_register(0) & 0x30700u, io::kCtrlStatusChangeEnable | io::kCtrlBlockEnable);
  // 300 starts before 268 stops, so the port never goes without a source between the two.
  ASSERT_EQ(snap_start(300, 0, 1), nt::kSuccess);
  ASSERT_EQ(snap_stop(268), nt::kSuccess);
  EXPECT_EQ(control_register(0) & 0x30700u, io::kCtrlPatternMatchEnable | io::kCtrlBlockEnable);
  ASSERT_EQ(snap_stop(300), nt::kSuccess);
  // With the last source stopped, the block enable is cleared too.
  EXPECT_EQ(control_register(0) & 0x30700u, 0u);
  // All three identifiers belong to port 0.
  EXPECT_EQ(control_register(1) & 0x30700u, 0u) << "the other port untouched";
}

TEST_F(EventsTest, DiInterruptEdgeFollowsTheStoredTriggerEdge) {
  // Starting at channel 0 with two entries: channel 0 stores 2 and channel 1 stores 1.
  send(control, IOCTL_DIINT_SET_TRIG_EDGE, Input().u32(1).u32(0).u32(2).bytes({2, 1}));
  ASSERT_EQ(snap_start(12, 0, 1), nt::kSuccess);
  ASSERT_EQ(snap_start(20, 0, 1), nt::kSuccess);
  // Port 0 (identifier 12, edge 2) gets the falling-edge bit; port 1 (identifier 20, edge 1) does
  // not.
  EXPECT_NE(control_register(0) & io::kCtrlFallingEdge, 0u);
  EXPECT_EQ(control_register(1) & io::kCtrlFallingEdge, 0u);
}

TEST_F(EventsTest, DiInterruptEnableWritesTheBlockByteThenTheEnableByte) {
  const std::uint32_t control_offset = io::int_block(1) + io::kIntControl;
  recorder->start_recording();
  ASSERT_EQ(snap_start(20, 0, 1), nt::kSuccess);
  // Entries are window, offset, width and write: one 4-byte read of the control register, then a
  // byte write at offset 2 and after it a byte write at offset 1. The order is part of the check.
  const std::vector<RegisterAccess> expected{{1, control_offset, 4, false},
                                             {1, control_offset + 2, 1, true},
                                             {1, control_offset + 1, 1, true}};
  EXPECT_EQ(recorder->stop_recording(), expected);
}

TEST_F(EventsTest, CompareSourcesWriteTheirSettingsIntoTheConfigurationRegister) {
  const std::uint32_t config = io::int_block(1) + io::kIntConfig;
  // A top byte that the start must keep, showing the register is updated by read-modify-write.
  set_io_register(config, 0xAB000000);
  send(control, IOCTL_DI_SET_COS_ENABLED, Input().u32(1).u32(1).bytes({0x3C}).zeros(4));
  send(control, IOCTL_DI_SET_PATTERN, Input().u32(1).u32(1).u32(1).bytes({0x12}));
  send(control, IOCTL_DI_SET_PATTERN, Input().u32(15).u32(1).u32(1).bytes({0x34}));
  // Identifier 269 is port 1's change-of-state source; starting it writes mask 0x3C into bits 16
  // to 23.
  ASSERT_EQ(snap_start(269, 0, 1), nt::kSuccess);
  EXPECT_EQ(io_register(config), 0xAB3C0000u);
  // Identifier 301 adds both pattern settings: 0x34 from setting 15 into bits 8 to 15 and 0x12
  // from setting 1 into bits 0 to 7.
  ASSERT_EQ(snap_start(301, 0, 1), nt::kSuccess);
  EXPECT_EQ(io_register(config), 0xAB3C3412u);
}

TEST_F(EventsTest, StartClearsTheFlagAndResetsTheEvents) {
  // Attached through the reader, so the start resets events on handles other than the one sending
  // it.
  kf::EventReference event = attach(reader, 268);
  event->set();
  // Identifier 268 uses flag 2.
  flag(2) = 1;
  ASSERT_EQ(snap_start(268, 0, 1), nt::kSuccess);
  EXPECT_EQ(flag(2), 0u);
  EXPECT_FALSE(event->is_signaled());
}

TEST_F(EventsTest, StartRecordsTheSnapshotRange) {
  ASSERT_EQ(snap_start(301, 1, 2), nt::kSuccess);
  // Identifier 301's range is recorded in slot 5.
  EXPECT_EQ(block().SnapRangeSlots[5].FirstPort, 1);
  EXPECT_EQ(block().SnapRangeSlots[5].PortCount, 2);
}

struct StartCase {
  const char* name;
  EventId id;
  std::uint32_t first;
  std::uint32_t count;
  nt::Status expected;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartChecks : public EventsTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartChecks, RefuseBeforeTouchingTheBoard) {
  const StartCase& c = GetParam();
  recorder->start_recording();
  EXPECT_EQ(snap_start(c.id, c.first, c.count), c.expected);
  // Any refusal must come before a register is read or written.
  EXPECT_TRUE(recorder->stop_recording().empty());
}

// The range check runs before the identifier check: 108 with three ports fails on range, and with
// one port fails on the identifier. First port 2 fails because the board has two ports, while
// first port 1 with two ports (wrapping) passes in Sources.
INSTANTIATE_TEST_SUITE_P(Events, StartChecks,
                         ::testing::Values(StartCase{"NoEventIndex", 108, 0, 1, ResultEventNotSupported},
                                           StartCase{"CountAbovePortsBeforeIdentifier", 108, 0, 3, ResultOutOfRange},
                                           StartCase{"FirstPastPorts", 12, 2, 1, ResultOutOfRange},
                                           StartCase{"PropertyChanged", 2, 0, 1, ResultEventNotSupported},
                                           StartCase{"ChannelNotOnBoard", 28, 0, 1, ResultEventNotSupported},
                                           StartCase{"StatusChangePortNotOnBoard", 270, 0, 1,
                                                     ResultEventNotSupported},
                                           StartCase{"PatternPortNotOnBoard", 315, 0, 1, ResultEventNotSupported},
                                           StartCase{"NotAnEventKind", 5, 0, 0, ResultEventNotSupported}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(EventsTest, StopRefusesIdentifiersNotOnTheBoard) {
  // The same kinds of identifier the start refuses: the property change, a non-event, and sources
  // not on this board.
  for (EventId id : {2u, 5u, 28u, 108u, 270u, 316u}) EXPECT_EQ(snap_stop(id), ResultEventNotSupported) << id;
}

TEST_F(EventsTest, AttachOfFifteenBytesAttachesNothing) {
  // Fifteen bytes hold no complete 16-byte record, so the request succeeds with nothing attached.
  EXPECT_EQ(send(reader, IOCTL_EVENT_ATTACH, Input().zeros(15)).status(), nt::kSuccess);
  for (const kf::EventReference& slot : file_context(*reader).EventObjects) EXPECT_EQ(slot, nullptr);
}

TEST_F(EventsTest, AttachSkipsRecordsWithoutAnIndexAndStopsAtABadHandle) {
  // A synchronization event this time; the slot holds it the same way.
  auto event = std::make_shared<kf::KernelEvent>(kf::EventType::Synchronization, false);
  const kf::ObjectHandle handle = bench.process().handles().insert(event);
  Input input;
  input.u32(5).u32(0).u64(0xDEAD);      // no index: skipped, its handle never looked at
  input.u32(2).u32(0).u64(handle);      // attached
  input.u32(12).u32(0).u64(0xBAD0);     // fails
  input.u32(268).u32(0).u64(handle);    // never reached
  const kf::SentRequest sent = send(reader, IOCTL_EVENT_ATTACH, input);
  // The bad handle ends the request with its status, but the record attached before it stays
  // attached.
  EXPECT_EQ(sent.status(), nt::kInvalidHandle);
  const FILE_CONTEXT& context = file_context(*reader);
  EXPECT_EQ(context.EventObjects[0], event);
  EXPECT_EQ(context.EventObjects[1], nullptr);
  EXPECT_EQ(context.EventObjects[2], nullptr);
}

TEST_F(EventsTest, AttachReplacesAndDetachReleases) {
  kf::EventReference first = attach(reader, 12);
  kf::EventReference second = attach(reader, 12);
  // A count of 2 shows the driver released the first event when it was replaced.
  EXPECT_EQ(first.use_count(), 2) << "the test and the process's handle table";
  EXPECT_EQ(file_context(*reader).EventObjects[1], second);
  attach(reader, 300);
  // Two 16-byte records, identifier 12 and identifier 7; only identifier 12's slot is emptied.
  EXPECT_EQ(send(reader, IOCTL_EVENT_DETACH, Input().u32(12).zeros(12).u32(7).zeros(12)).status(), nt::kSuccess);
  EXPECT_EQ(file_context(*reader).EventObjects[1], nullptr);
  // The identifier 300 event stays in slot 3.
  EXPECT_NE(file_context(*reader).EventObjects[3], nullptr);
  // A detach with no input releases every slot.
  EXPECT_EQ(send(reader, IOCTL_EVENT_DETACH).status(), nt::kSuccess);
  for (const kf::EventReference& slot : file_context(*reader).EventObjects) EXPECT_EQ(slot, nullptr);
}

TEST_F(EventsTest, NotifySignalsThePropertyChangedEventOfEveryHandle) {
  // Notify succeeds even with no event attached.
  EXPECT_EQ(send(reader, IOCTL_NOTIFY_PROPERTY_CHANGED).status(), nt::kSuccess) << "nobody attached";
  kf::EventReference mine = attach(control, 2);
  kf::EventReference theirs = attach(reader, 2);
  kf::EventReference other = attach(reader, 12);
  EXPECT_EQ(send(reader, IOCTL_NOTIFY_PROPERTY_CHANGED).status(), nt::kSuccess);
  EXPECT_TRUE(mine->is_signaled());
  EXPECT_TRUE(theirs->is_signaled());
  // Identifier 12's event is left alone: notify signals only identifier 2.
  EXPECT_FALSE(other->is_signaled());
}

TEST_F(EventsTest, ClosedHandlesAreNoLongerSignalled) {
  kf::EventReference event = attach(reader, 2);
  bench.close(reader);
  // The driver released its reference when the handle closed.
  EXPECT_EQ(event.use_count(), 2) << "the test and the process's handle table";
  send(control, IOCTL_NOTIFY_PROPERTY_CHANGED);
  EXPECT_FALSE(event->is_signaled());
}

}  // namespace
}  // namespace zyn::sys::test
