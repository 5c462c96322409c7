// Opening and closing a board in-process: control access, the three user
// mappings, and the quieting of the board when the control holder closes.
#include <cstring>

#include "common/request_buffers.h"
#include "common/result_code.h"
#include "lifecycle_fixture.h"

namespace zyn::sys::test {
namespace {

namespace io = board_regs::io;

// Each test starts with one started board at slot 5 with switch 0, which is therefore device
// number 0.
class FileObjectTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    board_ = &add_board(config(0, 5));
    device_ = &add_started(*board_);
  }

  void* io_window() { return extension(*device_).Windows[board_regs::kIoWindow].Va; }
  // Reads the interrupt control word of the given port through the driver's kernel mapping of the
  // I/O window.
  std::uint32_t control_word(std::size_t port) { return kf::read_register_u32(io_window(), io::int_block(port)); }
  void set_control_word(std::size_t port, std::uint32_t value) {
    kf::write_register_u32(io_window(), io::int_block(port), value);
  }

  std::uintptr_t shared_address(const kf::FileHandle& file) {
    // Asks the driver where the block is mapped for this handle. The answer is copied out with
    // memcpy, which needs no alignment of the output buffer.
    const kf::SentRequest sent = request(file, IOCTL_GET_SHARED_BLOCK, {}, sizeof(SharedBlockAddress));
    EXPECT_EQ(sent.status(), nt::kSuccess);
    EXPECT_EQ(sent.information(), sizeof(SharedBlockAddress));
    SharedBlockAddress answer{};
    std::memcpy(&answer, sent.output().data(), sizeof(answer));
    return answer.Address;
  }

  board::Board* board_ = nullptr;
  kf::Device* device_ = nullptr;
};

TEST_F(FileObjectTest, OneWritableOpenHoldsControlAccess) {
  kf::FileHandle reader1 = bench.open(*device_, kReadOnly);
  kf::FileHandle reader2 = bench.open(*device_, kReadOnly);
  kf::FileHandle holder = bench.open(*device_, kReadWrite);
  kf::FileHandle refused;
  // A second read/write open is refused. So is read-data plus write-attributes, which shows that
  // the write-attributes right is what asks for control.
  EXPECT_EQ(bench.open(*device_, kReadWrite, refused), ResultControlAccessTaken);
  EXPECT_EQ(bench.open(*device_, kf::kFileReadData | kf::kFileWriteAttributes, refused), ResultControlAccessTaken);
  // Write access without the write-attributes right asks for no control.
  kf::FileHandle writer = bench.open(*device_, kf::kFileReadData | kf::kFileWriteData);
  EXPECT_EQ(file_context(*reader1).ControlAccess, 0);
  EXPECT_EQ(file_context(*holder).ControlAccess, 1);

  bench.close(reader1);
  // Closing a reader frees nothing. Only closing the holder frees control access, which the next
  // read/write open then takes.
  EXPECT_EQ(bench.open(*device_, kReadWrite, refused), ResultControlAccessTaken);
  bench.close(holder);
  kf::FileHandle next = bench.open(*device_, kReadWrite);
  EXPECT_EQ(file_context(*next).ControlAccess, 1);
}

TEST_F(FileObjectTest, MappingsShowTheBlockAndTheLiveWindows) {
  kf::FileHandle file = bench.open(*device_, kReadOnly);
  const auto* shared = reinterpret_cast<const DEVICE_SHARED_DATA*>(shared_address(file));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->BlockSize, 3624u);
  EXPECT_EQ(shared->ProductID, 2067u);
  EXPECT_EQ(shared->DeviceNumber, 0);

  const kf::SentRequest sent = request(file, IOCTL_GET_REGISTER_MAPPINGS, {}, sizeof(RegisterMappings));
  ASSERT_EQ(sent.status(), nt::kSuccess);
  // The answer carries two window addresses of 8 bytes each.
  EXPECT_EQ(sent.information(), 16u);
  RegisterMappings mappings{};
  std::memcpy(&mappings, sent.output().data(), sizeof(mappings));
  ASSERT_NE(mappings.Window1Address, 0u);
  ASSERT_NE(mappings.Window2Address, 0u);
  // The user mapping is live: a value placed on the simulated board's DI port 1 is read back at
  // once through window 1.
  board_->set_di(1, 0xA5);
  const auto* window1 = reinterpret_cast<const volatile std::uint8_t*>(mappings.Window1Address);
  EXPECT_EQ(window1[kDiRegOffset + 1], 0xA5);
}

// Register window 1 as this handle's process sees it.
TEST_F(FileObjectTest, OnlyTheControlHolderCanWriteThroughItsMappings) {
  kf::FileHandle reader = bench.open(*device_, kReadOnly);
  kf::FileHandle writer = bench.open(*device_, kf::kFileReadData | kf::kFileWriteData);
  kf::FileHandle holder = bench.open(*device_, kReadWrite);
  const std::uint8_t before = board_->do_output(0);
  // Each call sends a fresh request on the given handle and points at the DO register inside that
  // handle's window 1.
  const auto mapped_port = [&](const kf::FileHandle& file) {
    const kf::SentRequest sent = request(file, IOCTL_GET_REGISTER_MAPPINGS, {}, sizeof(RegisterMappings));
    RegisterMappings mappings{};
    std::memcpy(&mappings, sent.output().data(), sizeof(mappings));
    return reinterpret_cast<volatile std::uint8_t*>(mappings.Window1Address + kDoRegOffset);
  };
  for (const kf::FileHandle* file : {&reader, &writer}) {
    volatile std::uint8_t* port = mapped_port(*file);
    EXPECT_EQ(*port, before) << "a handle without control access still reads the port";
    // EXPECT_DEATH runs the write in a child process, so the expected fault does not end this
    // test.
    EXPECT_DEATH(*port = static_cast<std::uint8_t>(~before), "") << "the write through a read-only mapping faults";
    auto* shared = reinterpret_cast<volatile DEVICE_SHARED_DATA*>(shared_address(*file));
    EXPECT_DEATH(shared->BlockSize = 0, "");
  }
  // None of the faulting writes reached the board.
  EXPECT_EQ(board_->do_output(0), before);

  *mapped_port(holder) = static_cast<std::uint8_t>(~before);
  EXPECT_EQ(board_->do_output(0), static_cast<std::uint8_t>(~before)) << "the control holder's mapping writes";
}

// What any process may have written over the block's identity is written
// again from the driver's own copies when the next handle opens, so the
// library of that next open finds its board.
TEST_F(FileObjectTest, EachOpenRepublishesTheIdentityAProcessScribbledOver) {
  DEVICE_SHARED_DATA& shared = block(*device_);
  DEVICE_SHARED_DATA published;
  // Keeps a copy of the block as published, to compare with after the scribbling.
  std::memcpy(&published, &shared, sizeof published);
  kf::FileHandle holder = bench.open(*device_, kReadWrite);
  auto* scribbled = reinterpret_cast<DEVICE_SHARED_DATA*>(shared_address(holder));
  // The holder's mapping of the block is writable, so these writes land in the block the driver
  // itself reads. Everything before HwInfo is overwritten.
  std::memset(scribbled, 0xA5, offsetof(DEVICE_SHARED_DATA, HwInfo));
  scribbled->Interrupt = 0;
  scribbled->InitOnLoad = 7;
  scribbled->DoRegOffset = scribbled->DiRegOffset = scribbled->IntCtrlRegOffset = 0xFFFFFFFF;

  // Opening the next handle, even a read-only one, rewrites the identity part, Interrupt,
  // InitOnLoad and the three register offsets.
  kf::FileHandle next = bench.open(*device_, kReadOnly);
  EXPECT_EQ(shared.BlockSize, 3624u);
  EXPECT_EQ(shared.ProductID, 2067u);
  EXPECT_EQ(std::memcmp(&shared, &published, offsetof(DEVICE_SHARED_DATA, HwInfo)), 0)
      << "size, product, number, switch, location and the model table";
  EXPECT_EQ(shared.Interrupt, published.Interrupt);
  EXPECT_EQ(shared.InitOnLoad, published.InitOnLoad);
  EXPECT_EQ(shared.DoRegOffset, kDoRegOffset);
  EXPECT_EQ(shared.DiRegOffset, kDiRegOffset);
  EXPECT_EQ(shared.IntCtrlRegOffset, kIntCtrlRegOffset);
}

TEST_F(FileObjectTest, ShortAnswerBuffersAreRefused) {
  kf::FileHandle file = bench.open(*device_, kReadOnly);
  // The block request answers with the driver's own result code. The mappings request fails with
  // the system status at 15 bytes, one short of its 16-byte answer.
  EXPECT_EQ(request(file, IOCTL_GET_SHARED_BLOCK, {}, 4).status(), ResultBufferTooSmall);
  EXPECT_EQ(request(file, IOCTL_GET_REGISTER_MAPPINGS, {}, 15).status(), nt::kBufferTooSmall);
}

TEST_F(FileObjectTest, ClosingTheHolderClearsDiInterruptEnablesAndResetsCounters) {
  // The same word goes into ports 0 and 1, so the close can be checked on both.
  constexpr std::uint32_t kWord = io::kCtrlSourceEnables | io::kCtrlBlockEnable | io::kCtrlFallingEdge;
  kf::FileHandle holder = bench.open(*device_, kReadWrite);
  kf::FileHandle reader = bench.open(*device_, kReadOnly);
  set_control_word(0, kWord);
  set_control_word(1, kWord);
  // Every counter entry is marked as running an event count, including entries the board model has
  // no counter for.
  for (CntrState& state : block(*device_).CntrState) state = {kCounterEventCount, 0, 0, kRunningEventCount};

  bench.close(reader);
  // Closing the reader leaves both the register and the counter state as they were.
  EXPECT_EQ(control_word(0), kWord) << "a read-only close touches no register";
  EXPECT_EQ(block(*device_).CntrState[0].RunningSet, kRunningEventCount);

  bench.close(holder);
  // Closing the holder clears only the DI interrupt enable bit and keeps the other bits of kWord.
  // Counters 0 and 1 are reset, and index 2 is checked as left alone.
  EXPECT_EQ(control_word(0), kWord & ~io::kCtrlDiInterruptEnable);
  EXPECT_EQ(control_word(1), kWord & ~io::kCtrlDiInterruptEnable);
  EXPECT_EQ(block(*device_).CntrState[0].RunningSet, 0u);
  EXPECT_EQ(block(*device_).CntrState[1].Function, 0u);
  EXPECT_EQ(block(*device_).CntrState[2].RunningSet, kRunningEventCount) << "counters beyond the model are left";
}

TEST_F(FileObjectTest, CountsWrittenIntoTheBlockDoNotWidenTheQuieting) {
  kf::FileHandle holder = bench.open(*device_, kReadWrite);
  auto* shared = reinterpret_cast<DEVICE_SHARED_DATA*>(shared_address(holder));
  // Counts and offsets a process writes into the block must not set how far the close-time
  // quieting reaches.
  shared->DiPortCount = 0xFFFF;
  shared->CntrChannelCount = 0xFFFF;
  shared->IntCtrlRegOffset = 0x7FFFFFF0;
  for (CntrState& state : block(*device_).CntrState) state = {kCounterEventCount, 0, 0, kRunningEventCount};
  set_control_word(1, io::kCtrlDiInterruptEnable);
  // Any access outside the windows would be reported by the verifier and end the test.
  bench.close(holder);
  // Port 1 had only the DI interrupt enable bit set, so clearing that bit leaves 0. Counter 2 is
  // again left running.
  EXPECT_EQ(control_word(1), 0u);
  EXPECT_EQ(block(*device_).CntrState[2].RunningSet, kRunningEventCount);
}

TEST_F(FileObjectTest, CloseAfterStopReleasesMappingsWithoutTouchingTheBoard) {
  kf::FileHandle holder = bench.open(*device_, kReadWrite);
  kf::FileHandle reader = bench.open(*device_, kReadOnly);
  // The stop has already unmapped the windows, so the later closes find no register to touch.
  bench.stop_device(*device_);
  EXPECT_TRUE(no_window_mapped(*device_));
  bench.close(holder);
  bench.close(reader);
  EXPECT_TRUE(extension(*device_).OpenFileList.empty());
  // Both closes still drop their file entries, and the count of user mappings of the block returns
  // to 0.
  EXPECT_EQ(extension(*device_).SharedMappings, 0u);
}

TEST_F(FileObjectTest, HandleOutlivingTheDeviceKeepsTheBlockUntilItsClose) {
  kf::FileHandle reader = bench.open(*device_, kReadOnly);
  const auto* shared = reinterpret_cast<const DEVICE_SHARED_DATA*>(shared_address(reader));
  bench.surprise_remove(*device_);
  // The read goes through the reader's own user mapping of the block after surprise removal.
  EXPECT_EQ(shared->BlockSize, 3624u) << "the block stays mapped while the handle lives";
  bench.close(reader);
}

TEST_F(FileObjectTest, FailedMappingFailsTheOpenAndLeavesControlFree) {
  const kf::FaultPoint points[] = {kf::FaultPoint::UserMapping, kf::FaultPoint::DescriptorAllocate};
  for (const kf::FaultPoint point : points) {
    kf::FileHandle file;
    kf::inject_failures(point, 1);
    // One mapping or descriptor failure fails the whole open with ResultNoMemory, and no file
    // entry is left behind.
    const nt::Status status = bench.open(*device_, kReadWrite, file);
    kf::clear_injected_failures();
    EXPECT_EQ(status, ResultNoMemory);
    EXPECT_TRUE(extension(*device_).OpenFileList.empty());
  }
  // Control access was not kept by either failed open.
  kf::FileHandle holder = bench.open(*device_, kReadWrite);
  EXPECT_EQ(file_context(*holder).ControlAccess, 1);
}

}  // namespace
}  // namespace zyn::sys::test
