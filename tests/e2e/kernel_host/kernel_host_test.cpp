// The kernel host serving the sample driver to real client processes: this
// test process reaches it through the user platform, helper processes are
// started and killed around it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel_host_process.h"
#include "platform/kernel/host/mapping_area.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/request_ring.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/nt_status.h"
#include "platform/user/device_file.h"
#include "platform/user/event.h"
#include "sample_driver.h"

namespace zyn {
namespace {

namespace sample = kf::sample;
namespace hp = host_protocol;
using user::DeviceFile;
using user::Overlapped;

// The one board every fixture host starts with. The admin test expects it listed as address
// "1:4.0" with switch value 3.
constexpr const char* kBoard = "switch=3,bus=1,slot=4";

// Copies each char into a char16_t, which holds for the ASCII interface paths the admin reports.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Views one object as a byte span of its own size, for use as a control input buffer. The writable
// form below does the same for output buffers.
template <class T>
std::span<const std::byte> bytes(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}
template <class T>
std::span<std::byte> writable(T& value) {
  return std::as_writable_bytes(std::span(&value, 1));
}

// Every test gets a fresh kernel host process running the sample driver with the one board. The
// constructor argument adds extra host arguments.
class KernelHostTest : public ::testing::Test {
 protected:
  explicit KernelHostTest(std::vector<std::string> arguments = {})
      : host_({.boards = {kBoard}, .driver = SAMPLE_DRIVER_MODULE, .arguments = std::move(arguments)}) {}

  // Expects exactly one device. With none, it returns an empty path, so the open that follows
  // fails instead of throwing out of range.
  std::u16string device_path() {
    const auto devices = host_.admin()->devices();
    EXPECT_EQ(devices.size(), 1u);
    return devices.empty() ? std::u16string() : widen(devices.front().interface_path);
  }

  // Opens with both share flags, so a test can hold several handles at once. A failed open is
  // recorded as a test failure and comes back as null, which callers check with ASSERT_TRUE.
  std::unique_ptr<DeviceFile> open(user::AccessMask access) {
    std::unique_ptr<DeviceFile> file;
    EXPECT_EQ(DeviceFile::open(device_path(), access, user::kShareRead | user::kShareWrite, file), 0u);
    return file;
  }

  // Counts of host objects, taken before and after a step so leaks and cleanup show as
  // differences.
  khost::AdminCounts counts() { return host_.admin()->counts(); }

  e2e::KernelHostProcess host_;
};

TEST_F(KernelHostTest, EchoRoundTripReturnsTheInputAndItsLength) {
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  const std::array<char, 6> input{'a', 'b', 'c', 'd', 'e', 'f'};
  std::array<char, 16> output{};
  std::uint32_t returned = 0;
  Overlapped overlapped;
  EXPECT_EQ(file->control(sample::kEcho, std::as_bytes(std::span(input)), std::as_writable_bytes(std::span(output)),
                          returned, overlapped),
            0u);
  // The byte count returned is the input's 6, not the 16-byte output buffer's size.
  EXPECT_EQ(returned, input.size());
  EXPECT_EQ(std::memcmp(output.data(), input.data(), input.size()), 0);
}

// Requests whose buffers fit the thread's request ring travel through it, the
// others through the socket: each comes back whole, whichever way it went.
TEST_F(KernelHostTest, EchoesOfEverySizeComeBackWholeThroughTheRingOrTheSocket) {
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  struct Case {
    std::size_t input, output;
  };
  constexpr std::size_t kRing = hp::kRingDataCapacity;
  // The sizes bracket the ring's capacity at one below, at and one above. One case has small input
  // and large output, so the output size alone decides the path, and one case uses the largest
  // transfer.
  const Case cases[] = {{4, 4},        {kRing - 1, kRing - 1}, {kRing, kRing},
                        {kRing + 1, kRing + 1}, {4, kRing + 1}, {user::kMaxTransfer, user::kMaxTransfer}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " in, " << c.output << " out");
    std::vector<std::byte> input(c.input);
    // The pattern depends on both the index and the size: for the 4-byte case it is 4, 11, 18, 25.
    // Bytes shifted, or left over from an earlier case, would not match.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::byte>(i * 7 + c.input);
    // One guard byte of 0xEE lies past the span given to the driver. The last check of each case
    // proves no reply wrote beyond the output length.
    std::vector<std::byte> output(c.output + 1, std::byte{0xEE});
    std::uint32_t returned = 0;
    Overlapped overlapped;
    ASSERT_EQ(file->control(sample::kEcho, input, std::span(output).first(c.output), returned, overlapped), 0u);
    // The count is the input length even when the output is larger. For example, 4 in and kRing +
    // 1 out returns 4.
    EXPECT_EQ(returned, c.input);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin()));
    EXPECT_EQ(output[c.output], std::byte{0xEE});
  }
  // The small ones went through the ring: this thread's connection has one.
  std::ifstream maps("/proc/self/maps");
  bool ring_mapped = false;
  // Looks for the ring's named mapping among this process's mappings and stops at the first match.
  for (std::string line; !ring_mapped && std::getline(maps, line);) {
    ring_mapped = line.find("zyn-request-ring") != std::string::npos;
  }
  EXPECT_TRUE(ring_mapped);
}

TEST_F(KernelHostTest, PathsThatNameNoEnabledInterfaceAreNotFound) {
  // Three paths that must fail: a device that is not enumerated, one without the prefix, and a
  // real path plus one character. The last shows matching is exact, not by prefix.
  for (const std::u16string& path : {std::u16string(u"\\\\.\\NoSuchDevice"), std::u16string(u"NoPrefix"),
                                     device_path() + u"x"}) {
    std::unique_ptr<DeviceFile> file;
    EXPECT_EQ(DeviceFile::open(path, user::kGenericRead, user::kShareRead, file), win::kFileNotFound);
    EXPECT_FALSE(file);
  }
}

TEST_F(KernelHostTest, DriverStatusesArriveAsErrorCodes) {
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  std::uint32_t returned = 0;
  Overlapped overlapped;
  // An unknown code: the driver's invalid-device-request status.
  EXPECT_EQ(file->control(0x80002FFC, {}, {}, returned, overlapped), win::kInvalidFunction);
  // Echo needs 4 input bytes: buffer too small.
  const std::uint16_t short_input = 1;
  // A 2-byte input where echo needs 4.
  EXPECT_EQ(file->control(sample::kEcho, bytes(short_input), {}, returned, overlapped), win::kInsufficientBuffer);
}

TEST_F(KernelHostTest, PendedRequestCompletesLaterFromADriverThreadAndSignalsItsEvent) {
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  std::unique_ptr<user::Event> event;
  ASSERT_EQ(user::Event::create(event), 0u);
  Overlapped overlapped;
  overlapped.event = event.get();
  std::array<std::byte, 16> output{};
  std::uint32_t returned = 99;
  // The 99 shows that pending leaves returned unset until the request completes.
  ASSERT_EQ(file->control(sample::kPendUntilRelease, {}, output, returned, overlapped), win::kIoPending);
  // Called with wait set to false, so it reports the request incomplete instead of blocking.
  EXPECT_EQ(file->overlapped_result(overlapped, returned, false), user::kIoIncomplete);

  // The release goes out from another thread with its own Overlapped, showing that completion is
  // not tied to the thread that pended the request.
  std::thread releaser([&] {
    Overlapped other;
    std::uint32_t ignored = 0;
    EXPECT_EQ(file->control(sample::kRelease, {}, {}, ignored, other), 0u);
  });
  releaser.join();
  EXPECT_EQ(event->wait(std::chrono::seconds(60)), user::kWaitSignaled);
  EXPECT_EQ(file->overlapped_result(overlapped, returned, true), 0u);
  // The 7 bytes are the count the driver gives when it completes the released request.
  EXPECT_EQ(returned, 7u);
}

TEST_F(KernelHostTest, ManyThreadsOnOneHandleGetTheirOwnReplies) {
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  constexpr int kThreads = 8;
  constexpr int kRequests = 1000;
  std::atomic<int> mixed{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread tags its input with its own index and request number. Over 8000 requests, an
    // answer delivered to the wrong thread or for an earlier request shows as a mismatch, counted
    // apart from outright failures.
    threads.emplace_back([&, t] {
      Overlapped overlapped;
      for (int i = 0; i < kRequests; ++i) {
        const std::array<std::uint32_t, 2> input{static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(i)};
        std::array<std::uint32_t, 2> output{};
        std::uint32_t returned = 0;
        if (file->control(sample::kEcho, std::as_bytes(std::span(input)), std::as_writable_bytes(std::span(output)),
                          returned, overlapped) != 0) {
          ++failed;
        } else if (output != input || returned != sizeof input) {
          ++mixed;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(mixed.load(), 0);
}

TEST_F(KernelHostTest, WriteAccessCodeOnReadOnlyHandleIsRefusedBeforeTheDriver) {
  const std::array<std::uint32_t, 2> write{0x10, 0};
  std::uint32_t returned = 0;
  Overlapped overlapped;
  auto read_only = open(user::kGenericRead);
  ASSERT_TRUE(read_only);
  // The read-only handle is refused write-register with access denied. The writable handle,
  // sending the same input {0x10, 0}, succeeds, so the refusal comes from the access and not from
  // the input.
  EXPECT_EQ(read_only->control(sample::kWriteRegister, std::as_bytes(std::span(write)), {}, returned, overlapped),
            win::kAccessDenied);
  auto writable_file = open(user::kGenericRead | user::kGenericWrite);
  ASSERT_TRUE(writable_file);
  EXPECT_EQ(writable_file->control(sample::kWriteRegister, std::as_bytes(std::span(write)), {}, returned, overlapped),
            0u);
}

TEST_F(KernelHostTest, EventSetByTheDriverWakesAWaitingClientAndPollsReadable) {
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  std::unique_ptr<user::Event> event;
  ASSERT_EQ(user::Event::create(event), 0u);
  // A short wait that times out shows the new event starts unsignaled.
  EXPECT_EQ(event->wait(std::chrono::milliseconds(20)), user::kWaitTimedOut);
  std::uint32_t returned = 0;
  Overlapped overlapped;
  const std::uint64_t handle = event->handle();
  ASSERT_EQ(file->control(sample::kAttachEvent, bytes(handle), {}, returned, overlapped), 0u);

  // Starts at ~0u, so a waiter that never stored a result cannot pass for a signaled one.
  std::atomic<win::ErrorCode> woke{~0u};
  std::thread waiter([&] { woke = event->wait(std::chrono::seconds(60)); });
  ASSERT_EQ(file->control(sample::kSignalEvents, {}, {}, returned, overlapped), 0u);
  waiter.join();
  EXPECT_EQ(woke.load(), user::kWaitSignaled);

  // Auto-reset: the wait consumed it; a new signal makes the descriptor readable.
  pollfd entry{event->descriptor(), POLLIN, 0};
  // With no timeout, poll returns 0: the wait above consumed the signal, so nothing is readable.
  EXPECT_EQ(::poll(&entry, 1, 0), 0);
  ASSERT_EQ(file->control(sample::kSignalEvents, {}, {}, returned, overlapped), 0u);
  EXPECT_EQ(::poll(&entry, 1, 60000), 1);
  // Poll did not consume the new signal, so a wait with zero timeout still finds it.
  EXPECT_EQ(event->wait(std::chrono::milliseconds(0)), user::kWaitSignaled);
}

TEST_F(KernelHostTest, SharedMappingIsSeenBothWays) {
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  kf::UserAddress address = 0;
  std::uint32_t returned = 0;
  Overlapped overlapped;
  ASSERT_EQ(file->control(sample::kSharedAddress, {}, writable(address), returned, overlapped), 0u);
  ASSERT_NE(address, 0u);
  auto* shared = reinterpret_cast<std::uint8_t*>(address);
  std::uint32_t size = 0;
  // The driver wrote the block's size into the first 32-bit word, before the client ever touched
  // the mapping.
  std::memcpy(&size, shared, sizeof size);
  EXPECT_EQ(size, sample::kSharedBytes);  // written by the driver in the kernel host

  shared[100] = 0x5A;  // written here, read by the driver
  const std::uint32_t offset = 100;
  std::uint8_t seen = 0;
  // The offset 100 goes in as input, and the driver returns the byte it reads there through its
  // own view of the block.
  ASSERT_EQ(file->control(sample::kPeekShared, bytes(offset), writable(seen), returned, overlapped), 0u);
  EXPECT_EQ(seen, 0x5A);
}

TEST_F(KernelHostTest, HandlesOfAnotherProcessAreRefused) {
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  std::unique_ptr<user::Event> event;
  ASSERT_EQ(user::Event::create(event), 0u);
  const std::u16string path = device_path();
  // The helper gets this process's event and file handles as decimal numbers. Both belong to
  // another process, so it should be refused.
  const auto result = e2e::run_program(CLIENT_HELPER, {"foreign", std::string(path.begin(), path.end()),
                                                       std::to_string(event->handle()),
                                                       std::to_string(file->handle())});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  char expected[64];
  // The two results use different encodings: a Windows error code for the attach, and an NT status
  // in hex for the control, matching the helper's printf format.
  std::snprintf(expected, sizeof expected, "attach=%u control=0x%08X", win::kInvalidHandle, nt::kInvalidHandle);
  EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
}

TEST_F(KernelHostTest, KilledClientsHandlesMappingsAndPendingRequestAreCleanedUp) {
  const auto baseline = counts();
  const std::u16string wide_path = device_path();
  const std::string path(wide_path.begin(), wide_path.end());
  // The helper's output goes through a file, read until it says it holds everything.
  e2e::TemporaryDirectory scratch;
  const auto output = scratch.path() / "helper.out";
  // The child sends its stdout to a file in a fresh scratch directory, then execs the helper. If
  // the exec fails, it exits with 127.
  const pid_t helper = ::fork();
  if (helper == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::execl(CLIENT_HELPER, CLIENT_HELPER, "hold", path.c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_GT(helper, 0);
  // Each call reads up to 4096 bytes from the start of the file. A missing file or a failed read
  // gives an empty string, so polling before the helper writes is harmless.
  auto helper_output = [&] {
    std::string text(4096, '\0');
    const int fd = ::open(output.c_str(), O_RDONLY);
    const ssize_t length = fd < 0 ? 0 : ::read(fd, text.data(), text.size());
    if (fd >= 0) ::close(fd);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
  };
  ASSERT_TRUE(e2e::eventually([&] { return helper_output().find("holding") != std::string::npos; }))
      << helper_output();
  EXPECT_EQ(helper_output(), "holding " + std::to_string(sample::kSharedBytes) + "\n");
  const auto holding = counts();
  // The helper holds two files and one event more than the baseline, and the admin reports two
  // handles.
  EXPECT_EQ(holding.files, baseline.files + 2);
  EXPECT_EQ(holding.events, baseline.events + 1);
  EXPECT_EQ(host_.admin()->handles().size(), 2u);

  ::kill(helper, SIGKILL);
  ::waitpid(helper, nullptr, 0);
  // After the kill, files, events and processes must all return to the baseline. Waiting on the
  // child first ensures it is gone before counting.
  EXPECT_TRUE(e2e::eventually([&] {
    const auto now = counts();
    return now.files == baseline.files && now.events == baseline.events && now.processes == baseline.processes;
  }));
  EXPECT_TRUE(host_.admin()->handles().empty());

  // The host stays up: the pending request is released by another client and
  // its completion finds nobody to deliver to.
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  std::uint32_t returned = 0;
  Overlapped overlapped;
  // The request the dead helper left pending is released by a new client. Its completion has no
  // recipient, yet once this file closes, the pool allocations return to the baseline and the host
  // keeps running.
  EXPECT_EQ(file->control(sample::kRelease, {}, {}, returned, overlapped), 0u);
  file.reset();
  EXPECT_TRUE(e2e::eventually([&] { return counts().pool_allocations == baseline.pool_allocations; }));
  EXPECT_TRUE(host_.running());
}

// What a client says when it greets the host decides what it gets: another
// protocol version is refused; a mapping area the host cannot use leaves the
// client without mappings, so only its own creates fail (the sample driver
// maps its shared block at every open); a usable one gets the mapping placed
// in it, in one message before the create's reply. Other clients are served
// throughout.
TEST_F(KernelHostTest, AGreetingDecidesWhatTheClientGets) {
  // A fixed, page-aligned address for the client's proposed mapping area.
  constexpr std::uint64_t kArea = 0x7e0000000000;
  struct Case {
    const char* what;
    std::uint32_t version;
    std::uint64_t area;
    std::uint64_t area_length;
    nt::Status greeting;
    nt::Status create;
  };
  // The version case is refused at the greeting, so its create status is never checked. The wrap
  // case starts at the last page of the address space, so adding 1 MiB overflows 64 bits. The
  // over-the-largest case is the maximum length plus one page.
  const Case cases[] = {
      {"another version", hp::kVersion + 1, kArea, 1 << 20, hp::kVersionMismatch, 0},
      {"no mapping area", hp::kVersion, 0, 0, nt::kSuccess, nt::kInsufficientResources},
      {"an area not on a page", hp::kVersion, kArea + 1, 1 << 20, nt::kSuccess, nt::kInsufficientResources},
      {"an area that wraps", hp::kVersion, ~std::uint64_t{0xFFF}, 1 << 20, nt::kSuccess, nt::kInsufficientResources},
      {"an area over the largest", hp::kVersion, kArea, khost::MappingArea::kMaxLength + 0x1000, nt::kSuccess,
       nt::kInsufficientResources},
      {"a usable area", hp::kVersion, kArea, 1 << 20, nt::kSuccess, nt::kSuccess},
  };
  const auto socket = hp::io_socket_path(host_.state_directory());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int link = hp::connect_seqpacket(socket);
    ASSERT_GE(link, 0);
    hp::Reply reply{};
    hp::ReceivedMessage received;
    ASSERT_TRUE(hp::send_message(
        link, hp::bytes_of(hp::Hello{{hp::MessageType::Hello, 0, 0}, c.version, 0, 0, c.area, c.area_length})));
    ASSERT_TRUE(hp::receive_message(link, writable(reply), received));
    EXPECT_EQ(reply.header.status, c.greeting);
    // A refused greeting ends the case, and no thread connection is made.
    if (c.greeting != nt::kSuccess) {
      ::close(link);
      continue;
    }
    const int thread = hp::connect_seqpacket(socket);
    ASSERT_GE(thread, 0);
    ASSERT_TRUE(hp::send_message(
        thread, hp::bytes_of(hp::Hello{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, reply.value, 0, 0})));
    ASSERT_TRUE(hp::receive_message(thread, writable(reply), received));
    ASSERT_EQ(reply.header.status, nt::kSuccess);
    const std::u16string path = device_path();
    const hp::Create create{{hp::MessageType::Create, 0, 0}, 0x80000000u, 3};
    // The path follows the Create message as UTF-16 bytes.
    ASSERT_TRUE(hp::send_message(thread, hp::bytes_of(create), std::as_bytes(std::span(path))));

    std::array<std::byte, 256> message{};
    std::array<int, hp::kMaxDescriptors> descriptors{};
    std::size_t count = 0;
    // The 60-second bound turns a missing answer into a failure instead of a hang.
    ASSERT_TRUE(hp::wait_readable(thread, std::chrono::seconds(60)));
    ASSERT_TRUE(hp::receive_message(thread, message, received, descriptors, count));
    hp::Header header;
    std::memcpy(&header, message.data(), sizeof header);
    // Only the usable area yields a Map first. It has one entry and one descriptor, placed within
    // the area, and the create's Reply is the next message. In every other case the first message
    // is the Reply itself.
    if (header.type == hp::MessageType::Map) {
      hp::Map map;
      std::memcpy(&map, message.data(), sizeof map);
      ASSERT_EQ(map.count, 1u);
      EXPECT_EQ(count, 1u);
      EXPECT_GE(map.entries[0].address, c.area);
      EXPECT_LE(map.entries[0].address + map.entries[0].length, c.area + c.area_length);
      // The test never maps the descriptors, so it closes them at once.
      for (std::size_t i = 0; i < count; ++i) ::close(descriptors[i]);
      ASSERT_TRUE(hp::wait_readable(thread, std::chrono::seconds(60)));
      ASSERT_TRUE(hp::receive_message(thread, message, received));
    }
    std::memcpy(&reply, message.data(), sizeof reply);
    EXPECT_EQ(reply.header.type, hp::MessageType::Reply);
    EXPECT_EQ(reply.header.status, c.create);

    // A normal open through the user platform, made while this raw client is still connected,
    // shows other clients are still served.
    auto file = open(user::kGenericRead);
    EXPECT_TRUE(file);
    ::close(thread);
    ::close(link);
  }
  EXPECT_TRUE(host_.running());
}

TEST_F(KernelHostTest, AdminStopsRestartsRemovesAndAddsBoards) {
  auto admin = host_.admin();
  const auto devices = admin->devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].address, "1:4.0");
  EXPECT_EQ(devices[0].switch_value, 3u);
  EXPECT_EQ(devices[0].state, "started");
  const std::u16string path = widen(devices[0].interface_path);

  // A stopped board's path is not found. Restarting makes the same path openable again.
  admin->stop_board("1:4");
  std::unique_ptr<DeviceFile> file;
  EXPECT_EQ(DeviceFile::open(path, user::kGenericRead, user::kShareRead, file), win::kFileNotFound);
  admin->restart_board("1:4");
  EXPECT_EQ(DeviceFile::open(path, user::kGenericRead, user::kShareRead, file), 0u);

  admin->surprise_remove_board("1:4");
  std::uint32_t returned = 0;
  Overlapped overlapped;
  const std::uint32_t input = 1;
  // After surprise removal, the still-open handle's echo fails, and the board is listed as
  // removed.
  EXPECT_NE(file->control(sample::kEcho, bytes(input), {}, returned, overlapped), 0u);
  file.reset();
  EXPECT_EQ(admin->devices().at(0).state, "removed");

  // The added board starts with its own interface. Adding it again, stopping an unknown address,
  // and an unknown command each throw.
  admin->add_board("switch=5,bus=2,slot=7,order=1:0:2:3");
  const auto after = admin->devices();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].state, "started");
  EXPECT_EQ(DeviceFile::open(widen(after[1].interface_path), user::kGenericRead, user::kShareRead, file), 0u);
  EXPECT_THROW(admin->add_board("switch=5,bus=2,slot=7"), khost::AdminError);
  EXPECT_THROW(admin->command("stop 9:9"), khost::AdminError);
  EXPECT_THROW(admin->command("no-such-command"), khost::AdminError);
}

TEST_F(KernelHostTest, AdminCommandsSentAheadAreAnsweredInTheirOrder) {
  auto admin = host_.admin();
  admin->send("devices");
  admin->send("no-such-command");
  admin->send("stop 1:4");
  // The three commands are sent before any answer is read. The answers come back in order: the
  // device list, an error for the unknown command, then an empty answer for the stop, which did
  // take effect.
  EXPECT_NE(admin->answer().find("1:4.0"), std::string::npos) << "the first answer is the device list";
  EXPECT_THROW(admin->answer(), khost::AdminError);
  EXPECT_EQ(admin->answer(), "");
  EXPECT_EQ(admin->devices().at(0).state, "stopped");
}

TEST_F(KernelHostTest, SecondHostOnTheSameStateDirectoryRefusesToStart) {
  // The second host shares the fixture host's state directory and exits with 1, saying another
  // host is running, while the first keeps running.
  const auto result = e2e::run_program(e2e::kernel_host_program(), {"--driver", SAMPLE_DRIVER_MODULE});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.output.find("another kernel host"), std::string::npos) << result.output;
  EXPECT_TRUE(host_.running());
}

TEST_F(KernelHostTest, SigtermWithClientsConnectedShutsDownCleanly) {
  auto file = open(user::kGenericRead);
  ASSERT_TRUE(file);
  Overlapped pending;
  std::uint32_t returned = 0;
  // A request left pending while the host stops must fail when collected afterwards. The log must
  // say the host stopped and mention no leak, and the socket file must be gone.
  ASSERT_EQ(file->control(sample::kPendUntilRelease, {}, {}, returned, pending), win::kIoPending);
  EXPECT_EQ(host_.stop(), 0) << host_.log();
  const std::string log = host_.log();
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
  EXPECT_EQ(log.find("leak"), std::string::npos) << log;
  EXPECT_NE(file->overlapped_result(pending, returned, true), 0u);
  EXPECT_FALSE(std::filesystem::exists(hp::io_socket_path(host_.state_directory())));
}

}  // namespace
}  // namespace zyn
