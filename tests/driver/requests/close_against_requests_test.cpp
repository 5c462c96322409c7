// The control holder's close while threads of its process keep sending the
// requests that leave something behind on the handle or the board: events
// attached, snapshots armed, counters started, a firmware block pended. The
// close comes after every request already in the driver and none enters
// after it, so whatever the timing, the board ends up quiet and nothing of
// the handle lives on.
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/board_registers.h"
#include "common/counter_state.h"
#include "common/event_ids.h"
#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "support/started_board_fixture.h"

namespace zyn::sys::test {
namespace {

namespace io = board_regs::io;

std::vector<std::byte> words(std::initializer_list<std::uint32_t> values) {
  // Packs the words in native byte order, 4 bytes each.
  std::vector<std::byte> bytes(values.size() * sizeof(std::uint32_t));
  std::memcpy(bytes.data(), std::data(values), bytes.size());
  return bytes;
}

class CloseAgainstRequests : public StartedBoardFixture<board::VirtualClock> {
 protected:
  CloseAgainstRequests() : StartedBoardFixture("close-races") {}

  void SetUp() override {
    StartedBoardFixture::SetUp();
    // Inserted into the process's handle table so the attach record can name the event by handle.
    // The test keeps one reference and the table holds the other.
    event_ = std::make_shared<kf::KernelEvent>(kf::EventType::Synchronization, false);
    const kf::ObjectHandle handle = bench.process().handles().insert(event_);
    EventRecord record{kEventDiInterruptBase, 0, handle};
    std::vector<std::byte> attach(sizeof record);
    std::memcpy(attach.data(), &record, sizeof record);
    const std::uint32_t counters = extension().Model.CntrChannelCount;
    std::vector<std::byte> block{words({0x1000, 16})};
    block.resize(block.size() + 16, std::byte{0x11});
    // Each request leaves something behind if not undone: an attached event, armed DI snapshots,
    // all counters from 0 started, and a pended flash block.
    requests_ = {{IOCTL_EVENT_ATTACH, attach, 0},
                 {IOCTL_DI_SNAP_START, words({kEventDiInterruptBase, 0, 1}), 0},
                 {IOCTL_COUNTER_START, words({kCounterEventCount, 0, counters}), 0},
                 {IOCTL_FLASH_WRITE_BLOCK, block, sizeof(FlashWriteBlockOutput)}};
  }

  DEVICE_EXTENSION& extension() { return device_extension(*device_); }
  void* io_window() { return extension().Windows[board_regs::kIoWindow].Va; }

  struct Sent {
    std::uint32_t code;
    std::vector<std::byte> input;
    std::size_t output_length;
  };

  std::shared_ptr<kf::KernelEvent> event_;
  std::vector<Sent> requests_;
};

TEST_F(CloseAgainstRequests, HolderClosingUnderItsOwnRequestsLeavesNothingRunning) {
  // Repeated so that the close lands at different points among the four request streams.
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::atomic<unsigned> sending{0};
    std::vector<kf::SentRequest> sent[4];
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < requests_.size(); ++t) {
      // The handle is copied when the thread is created, so each thread keeps sending on it after
      // the close.
      threads.emplace_back([&, t, handle = control] {
        const Sent& request = requests_[t];
        ++sending;
        for (;;) {
          sent[t].push_back(bench.send(handle, request.code, request.input, request.output_length));
          // A completed kInvalidHandle shows the close is seen, and that thread stops.
          if (sent[t].back().completed() && sent[t].back().status() == nt::kInvalidHandle) return;
        }
      });
    }
    while (sending.load() < requests_.size()) std::this_thread::yield();
    bench.close(control);
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(bench.settle());

    for (const auto& of_thread : sent)
      for (const kf::SentRequest& request : of_thread) EXPECT_TRUE(request.wait()) << "no request stays pending";
    EXPECT_EQ(extension().PendingFlashRequest.load(), nullptr);
    // A count of 2 means the driver holds no reference to the event after the close.
    EXPECT_EQ(event_.use_count(), 2) << "only the test and the handle table reference the event";
    for (std::uint32_t p = 0; p < extension().Model.DiPortCount; ++p)
      EXPECT_EQ(kf::read_register_u32(io_window(), io::int_block(p) + io::kIntControl) & io::kCtrlDiInterruptEnable,
                0u)
          << "DI port " << p;
    for (std::uint32_t n = 0; n < extension().Model.CntrChannelCount; ++n) {
      EXPECT_EQ(extension().CounterRun[n].RunningSet, 0u) << "counter " << n;
      EXPECT_EQ(extension().Shared->CntrState[n].RunningSet, 0u) << "counter " << n;
      EXPECT_NE(kf::read_register_u32(io_window(), io::counter_block(n) + io::kCntCommand), io::kCmdStart)
          << "counter " << n;
    }
    // Reopened so the next round again has a control holder to close.
    control = bench.open(*device_, kf::kGenericRead | kf::kGenericWrite);
  }
}

}  // namespace
}  // namespace zyn::sys::test
