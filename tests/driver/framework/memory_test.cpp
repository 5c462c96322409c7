// Memory that user mappings reach: shared pool and register windows, mapped
// into the calling process; register accesses routed to the board.
#include <cstring>
#include <thread>

#include "bench_fixture.h"

namespace zyn::kf::testing {
namespace {

using MemoryTest = SampleBench;

// Asks the driver for the user address of this open's shared mapping and copies the address out of
// the output bytes.
UserAddress shared_address(TestBench& bench, const FileHandle& file) {
  SentRequest answer = bench.send(file, sample::kSharedAddress, {}, sizeof(UserAddress));
  EXPECT_EQ(answer.status(), nt::kSuccess);
  UserAddress address = 0;
  std::memcpy(&address, answer.output().data(), sizeof address);
  return address;
}

TEST_F(MemoryTest, UserMappingShowsTheSamePageAsTheKernelAddress) {
  FileHandle file = bench.open(*device, kGenericRead);
  auto* user = reinterpret_cast<std::uint8_t*>(shared_address(bench, file));
  ASSERT_NE(user, nullptr);
  // The user address differs from the kernel pointer, so the matching bytes below show two
  // mappings of one page rather than one pointer.
  ASSERT_NE(user, ext().shared);

  std::uint32_t block_size = 0;
  std::memcpy(&block_size, user, sizeof block_size);
  // The driver keeps the block size in the first four bytes of the shared page.
  EXPECT_EQ(block_size, sample::kSharedBytes);
  ext().shared[100] = 0x5A;  // kernel writes, user reads
  EXPECT_EQ(user[100], 0x5A);
  user[200] = 0xA5;  // and back
  EXPECT_EQ(ext().shared[200], 0xA5);
}

TEST_F(MemoryTest, EachOpenGetsAMappingOfItsOwnThatCloseRemoves) {
  Process& other = bench.new_process();
  FileHandle first = bench.open(*device, kGenericRead);
  FileHandle second;
  ASSERT_EQ(bench.open(other, *device, kGenericRead, second), nt::kSuccess);

  const UserAddress a = shared_address(bench, first);
  const UserAddress b = shared_address(bench, second);
  // Opens from two processes get different addresses, yet a byte written through one is seen
  // through the other, so both map the same pages.
  EXPECT_NE(a, b);
  reinterpret_cast<std::uint8_t*>(a)[8] = 7;
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(b)[8], 7);

  // Created before the closes so that any report raised while the mappings are removed is caught.
  VerifierRecorder recorder;
  bench.close(first);
  bench.close(second);
  EXPECT_TRUE(recorder.reports().empty());
}

TEST_F(MemoryTest, SharedPoolSitsOnPagesOfItsOwn) {
  const auto address = reinterpret_cast<std::uintptr_t>(ext().shared);
  // Shared pool starts on a page boundary, and a second allocation lands on another page, so
  // mapping one block for a user exposes nothing beside it.
  EXPECT_EQ(address % 4096, 0u);
  void* other = allocate_pool(PoolType::Shared, 16, PoolTag("TEST"));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(other) % 4096, 0u);
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(other) / 4096, address / 4096);
  free_pool(other);
}

TEST_F(MemoryTest, RegisterWindowMappedIntoUserSpaceIsTheBoardsLiveImage) {
  // Describes the driver's register window itself, which the board's memfd backs, rather than pool
  // memory.
  MemoryDescriptor* descriptor = MemoryDescriptor::allocate(ext().window, ext().window_length);
  ASSERT_NE(descriptor, nullptr);
  descriptor->build_for_non_paged_pool();
  UserAddress user = 0;
  ASSERT_EQ(map_into_user(*descriptor, CacheType::NonCached, UserAccess::ReadWrite, user), nt::kSuccess);

  // A byte written into the board's image shows through the user mapping, so that mapping is the
  // live page, not a copy.
  board.image(0)[0x40] = 0x33;
  EXPECT_EQ(reinterpret_cast<volatile std::uint8_t*>(user)[0x40], 0x33);

  unmap_from_user(user, *descriptor);
  MemoryDescriptor::free(descriptor);
}

TEST_F(MemoryTest, DescriptorOverOrdinaryPoolCannotReachUserSpace) {
  void* ordinary = allocate_pool(PoolType::NonPaged, 64, PoolTag("TEST"));
  MemoryDescriptor* descriptor = MemoryDescriptor::allocate(ordinary, 64);
  VerifierRecorder recorder;

  descriptor->build_for_non_paged_pool();
  UserAddress user = 0;
  // Ordinary non-paged pool can't be mapped for a user: the call fails with insufficient resources
  // and the verifier records one unmappable-memory violation.
  EXPECT_EQ(map_into_user(*descriptor, CacheType::Cached, UserAccess::ReadWrite, user), nt::kInsufficientResources);

  EXPECT_EQ(recorder.count(Violation::UnmappableMemory), 1u);
  MemoryDescriptor::free(descriptor);
  free_pool(ordinary);
}

TEST_F(MemoryTest, RegisterAccessesReachTheBoardWithTheirWidthAndWindowOffset) {
  board.image(0)[0x21] = 0xAB;
  board.image(0)[0x22] = 0x34;
  board.image(0)[0x23] = 0x12;

  // Bytes 0x22 and 0x23 hold 34 and 12, so the 16-bit read at 0x22 gives 0x1234, low byte first.
  EXPECT_EQ(read_register_u8(ext().window, 0x21), 0xAB);
  EXPECT_EQ(read_register_u16(ext().window, 0x22), 0x1234);
  write_register_u16(ext().window, 0x30, 0xBEEF);
  write_register_u8(ext().window, 0x33, 0x01);

  // Each access is logged in call order, with its width in bytes and its offset within window 0.
  EXPECT_EQ(board.log(), (std::vector<Access>{{0, 0x21, 1, false, 0xAB},
                                              {0, 0x22, 2, false, 0x1234},
                                              {0, 0x30, 2, true, 0xBEEF},
                                              {0, 0x33, 1, true, 0x01}}));
}

TEST_F(MemoryTest, MappingInsideAWindowKeepsItsWindowOffset) {
  // Maps 0x20 bytes starting 0x10 into window 1; offsets through this pointer count from that
  // start.
  void* part = map_io_space(FakeBusDevice::kWindow1 + 0x10, 0x20, CacheType::NonCached);
  ASSERT_NE(part, nullptr);
  write_register_u32(part, 4, 0x11223344);
  // Offset 4 in the mapping is 0x10 + 4 = 0x14 within window 1.
  EXPECT_EQ(board.log(), (std::vector<Access>{{1, 0x14, 4, true, 0x11223344}}));
  unmap_io_space(part, 0x20);

  // 0xF0 + 0x20 = 0x110, which is beyond the 0x100-byte window.
  EXPECT_EQ(map_io_space(FakeBusDevice::kWindow1 + 0xF0, 0x20, CacheType::NonCached), nullptr);  // runs past the end
  EXPECT_EQ(map_io_space(0x1000, 4, CacheType::NonCached), nullptr);  // no window there
}

TEST_F(MemoryTest, RegisterAccessOutsideEveryWindowIsReportedAndReadsAllOnes) {
  VerifierRecorder recorder;

  // Offset 0xFE at width 4 runs to 0x101, beyond the 0x100 window, so the read returns all ones
  // and nothing reaches the board.
  EXPECT_EQ(read_register_u32(ext().window, FakeBusDevice::kWindowLength - 2), 0xFFFFFFFFu);  // straddles the end
  // Offset 0x100 is the first byte past the window.
  write_register_u8(ext().window, FakeBusDevice::kWindowLength, 1);

  EXPECT_EQ(recorder.count(Violation::RegisterOutsideWindow), 2u);
  EXPECT_TRUE(board.log().empty());
}

// A thread keeps the window it reached last; an access that leaves that
// window, or comes after the window was unmapped (by any thread), is still
// looked up, reported and kept from the board.
TEST_F(MemoryTest, AccessPastTheWindowJustReachedIsReported) {
  void* part = map_io_space(FakeBusDevice::kWindow1 + 0x10, 0x20, CacheType::NonCached);
  ASSERT_NE(part, nullptr);
  // A read inside the 0x20-byte mapping makes window 1 this thread's last window; it is logged at
  // 0x10 + 0x1C = 0x2C.
  read_register_u8(part, 0x1C);
  VerifierRecorder recorder;

  EXPECT_EQ(read_register_u32(part, 0x1E), 0xFFFFFFFFu);  // straddles the mapping's end
  write_register_u16(part, 0x20, 1);                        // just past it

  EXPECT_EQ(recorder.count(Violation::RegisterOutsideWindow), 2u);
  // Only the first, in-range read reaches the board; it returns 0 because nothing was written at
  // 0x2C.
  EXPECT_EQ(board.log(), (std::vector<Access>{{1, 0x2C, 1, false, 0}}));
  unmap_io_space(part, 0x20);
}

TEST_F(MemoryTest, AccessThroughAWindowAnotherThreadUnmappedIsReported) {
  void* part = map_io_space(FakeBusDevice::kWindow1 + 0x10, 0x20, CacheType::NonCached);
  ASSERT_NE(part, nullptr);
  write_register_u8(part, 4, 0x5A);
  // Unmapped on another thread, so the read below can't count on this thread's remembered window.
  std::thread([part] { unmap_io_space(part, 0x20); }).join();
  VerifierRecorder recorder;

  // A read through the unmapped pointer returns all ones and adds nothing to the log, which keeps
  // only the earlier write.
  EXPECT_EQ(read_register_u8(part, 4), 0xFFu);

  EXPECT_EQ(recorder.count(Violation::RegisterOutsideWindow), 1u);
  EXPECT_EQ(board.log(), (std::vector<Access>{{1, 0x14, 1, true, 0x5A}}));
}

TEST_F(MemoryTest, EventIsReferencedThroughTheCallersHandleTable) {
  Process& other = bench.new_process();
  auto event = std::make_shared<KernelEvent>(EventType::Synchronization, false);
  const ObjectHandle mine = bench.process().handles().insert(event);
  other.handles().insert(std::make_shared<KernelEvent>(EventType::Synchronization, false));
  const ObjectHandle foreign = other.handles().insert(std::make_shared<KernelEvent>(EventType::Synchronization, false));
  FileHandle file = bench.open(*device, kGenericRead);

  // foreign is valid only in the other process's table; sending it on a file the bench process
  // opened gives invalid handle, which shows the lookup uses the caller's table.
  EXPECT_EQ(bench.send(file, sample::kAttachEvent, bytes_of(foreign)).status(), nt::kInvalidHandle);
  EXPECT_EQ(bench.send(file, sample::kAttachEvent, bytes_of(mine)).status(), nt::kSuccess);
  EXPECT_EQ(bench.send(file, sample::kSignalEvents).status(), nt::kSuccess);

  EXPECT_EQ(event->wait(std::chrono::seconds(30)), nt::kSuccess);
  EXPECT_FALSE(event->is_signaled());  // auto-reset: the wait took the signal
  // A zero timeout checks only once: the signal was already taken, so it times out.
  EXPECT_EQ(event->wait(std::chrono::milliseconds(0)), nt::kTimeout);
}

}  // namespace
}  // namespace zyn::kf::testing
