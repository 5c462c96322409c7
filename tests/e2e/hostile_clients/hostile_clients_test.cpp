// The kernel host running the driver against clients that misbehave: each
// tries to crash it, deafen it, stall it or make it grow, and afterwards
// another client must still list and drive the board.
#include "hostile_clients.h"

namespace zyn {
namespace {

using namespace hostile;

// Every memfd a client receives is sealed at its size: the shared block and
// both register windows can be neither shrunk nor grown. A control open gets
// writable descriptors, refused by the seals; an open without control access
// gets read-only ones, which cannot be resized at all.
TEST_F(HostileClients, MappedMemoryCannotBeResizedByTheClient) {
  for (const std::uint32_t access : {user::kGenericRead | user::kGenericWrite, user::kGenericRead}) {
    SCOPED_TRACE(access);
    const bool control = (access & user::kGenericWrite) != 0;
    RawClient client(host_.state_directory());
    ASSERT_TRUE(client.create(wide_path(), access));
    std::array<std::byte, 256> message{};
    std::vector<int> descriptors;
    // The mappings come in one message before the reply.
    ASSERT_TRUE(client.next(message, descriptors));
    ASSERT_EQ(message_as<hp::Header>(message).type, hp::MessageType::Map);
    const auto map = message_as<hp::Map>(message);
    ASSERT_EQ(map.count, 3u);  // register windows 1 and 2, the shared block
    ASSERT_EQ(descriptors.size(), 3u);
    std::vector<std::pair<int, int>> resizes;  // errno of shrinking, of growing
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
      const hp::MapEntry& entry = map.entries[i];
      EXPECT_GE(entry.address, RawClient::kArea);
      EXPECT_LE(entry.address + entry.length, RawClient::kArea + RawClient::kAreaLength);
      struct stat status {};
      ASSERT_EQ(::fstat(descriptors[i], &status), 0);
      const int shrink = ::ftruncate(descriptors[i], 0) == 0 ? 0 : errno;
      const int grow = ::ftruncate(descriptors[i], status.st_size + 4096) == 0 ? 0 : errno;
      resizes.emplace_back(shrink, grow);
      // A read-only open's descriptors give no writable mapping, and its
      // entries say read-only.
      EXPECT_EQ(entry.writable, control ? 1u : 0u);
      void* writable_mapping = ::mmap(nullptr, entry.length, PROT_READ | PROT_WRITE, MAP_SHARED, descriptors[i],
                                      static_cast<off_t>(entry.offset));
      EXPECT_EQ(writable_mapping != MAP_FAILED, control);
      if (writable_mapping != MAP_FAILED) ::munmap(writable_mapping, entry.length);
      ::close(descriptors[i]);
    }
    ASSERT_TRUE(client.next(message, descriptors));
    const auto reply = message_as<hp::Reply>(message);
    ASSERT_EQ(reply.header.type, hp::MessageType::Reply);
    EXPECT_EQ(reply.header.status, nt::kSuccess);
    for (const auto& [shrink, grow] : resizes) {
      if (control) {
        EXPECT_EQ(shrink, EPERM);
        EXPECT_EQ(grow, EPERM);
      } else {
        EXPECT_NE(shrink, 0);
        EXPECT_NE(grow, 0);
      }
    }
    client.disconnect();
    // The host closes what the client left open once it sees the client go; the
    // next control open (the fixture's, at the end) waits for that.
    ASSERT_TRUE(e2e::eventually([&] { return host_.admin()->counts().files == 0; }));
  }
}

// The mappings a close ends are removed in one message before its reply,
// naming every place the open's mappings took; those places are handed out
// again once the client sent its next message (the next open gets them).
TEST_F(HostileClients, AClosesUnmappingsComeInOneMessageBeforeItsReply) {
  using Place = std::pair<std::uint64_t, std::uint64_t>;  // address, length
  RawClient client(host_.state_directory());
  std::array<std::byte, 256> message{};
  std::vector<int> descriptors;
  // The places of an open's mappings, and its handle.
  const auto open = [&](std::vector<Place>& places) -> std::uint64_t {
    places.clear();
    if (!client.create(wide_path(), user::kGenericRead | user::kGenericWrite) || !client.next(message, descriptors)) {
      return 0;
    }
    const auto map = message_as<hp::Map>(message);
    EXPECT_EQ(map.header.type, hp::MessageType::Map);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(map.count, hp::kMaxMapEntries); ++i) {
      places.emplace_back(map.entries[i].address, map.entries[i].length);
    }
    for (int fd : descriptors) ::close(fd);
    if (!client.next(message, descriptors)) return 0;
    const auto reply = message_as<hp::Reply>(message);
    EXPECT_EQ(reply.header.type, hp::MessageType::Reply);
    return reply.header.status == nt::kSuccess ? reply.value : 0;
  };
  std::vector<Place> opened_places;
  const std::uint64_t handle = open(opened_places);
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(opened_places.size(), 3u);

  ASSERT_TRUE(client.close(handle));
  ASSERT_TRUE(client.next(message, descriptors));
  const auto unmap = message_as<hp::Unmap>(message);
  ASSERT_EQ(unmap.header.type, hp::MessageType::Unmap);
  EXPECT_TRUE(descriptors.empty());
  ASSERT_EQ(unmap.count, 3u);
  std::vector<Place> removed;
  for (std::uint32_t i = 0; i < unmap.count; ++i) {
    removed.emplace_back(unmap.entries[i].address, unmap.entries[i].length);
  }
  std::sort(removed.begin(), removed.end());
  std::sort(opened_places.begin(), opened_places.end());
  EXPECT_EQ(removed, opened_places);
  ASSERT_TRUE(client.next(message, descriptors));
  const auto reply = message_as<hp::Reply>(message);
  EXPECT_EQ(reply.header.type, hp::MessageType::Reply);
  EXPECT_EQ(reply.header.status, nt::kSuccess);

  std::vector<Place> reopened_places;
  ASSERT_NE(open(reopened_places), 0u);
  std::sort(reopened_places.begin(), reopened_places.end());
  EXPECT_EQ(reopened_places, opened_places);
}

// One client creates and never reads what the host sends it; every other
// client opens the board meanwhile, and the control access that client's
// create claimed is refused to others until that client goes.
TEST_F(HostileClients, AClientThatNeverReadsStallsNoOtherOpen) {
  RawClient silent(host_.state_directory());
  ASSERT_TRUE(silent.create(wide_path(), user::kGenericRead | user::kGenericWrite));
  ASSERT_TRUE(silent.answered());

  EXPECT_EQ(open_elsewhere(), opened(win::kSuccess));
  std::unique_ptr<DeviceFile> control_file;
  EXPECT_EQ(DeviceFile::open(wide_path(), user::kGenericRead | user::kGenericWrite, kShareAll, control_file),
            0xE0000010u);

  silent.disconnect();
  // The host learns that the client left, and its claim goes with it.
  EXPECT_TRUE(e2e::eventually([&] {
    return DeviceFile::open(wide_path(), user::kGenericRead | user::kGenericWrite, kShareAll, control_file) == 0;
  }));
}

// A host with few descriptors, so that one client can take them all.
class HostWithFewDescriptors : public HostileClients {
 protected:
  HostWithFewDescriptors() : HostileClients({}, {.descriptors = 64}) {}
};

// A client takes every descriptor the host has: clients that come meanwhile
// fail at once instead of hanging, the host says so once, and when the
// descriptors are free again it takes clients as before.
TEST_F(HostWithFewDescriptors, RunningOutOfDescriptorsRefusesClientsUntilTheyAreFree) {
  // Clients served from start to end first: an event made and closed, an
  // open in another process. In the sanitizer build this also lets the
  // undefined-behaviour sanitizer check the host's types once while it can:
  // its runtime opens a pipe to check a type it meets for the first time, and
  // without a descriptor to spare it calls the object invalid and ends the
  // process.
  {
    std::unique_ptr<user::Event> event;
    ASSERT_EQ(user::Event::create(event), win::kSuccess);
  }
  ASSERT_EQ(open_elsewhere(), opened(win::kSuccess));
  Helper hoarder({"events"});
  ASSERT_TRUE(hoarder.says("events ")) << hoarder.output();
  EXPECT_NE(hoarder.output().find("error " + std::to_string(win::kNoSystemResources)), std::string::npos)
      << hoarder.output();

  EXPECT_EQ(open_elsewhere(), opened(win::kDeviceGone));
  hoarder.kill();
  EXPECT_TRUE(e2e::eventually([&] { return open_elsewhere() == opened(win::kSuccess); }));
  EXPECT_EQ(occurrences(host_.log(), "out of descriptors"), 1u) << host_.log();
}

// Events, files and connections: each client process gets its share and no
// more, refused with the quota status; what it gave back it can have again.
TEST_F(HostileClients, EventsBeyondTheProcessQuotaAreRefused) {
  std::vector<std::unique_ptr<user::Event>> events;
  win::ErrorCode error = win::kSuccess;
  while (error == win::kSuccess && events.size() <= khost::ClientProcess::kMaxEvents) {
    std::unique_ptr<user::Event> event;
    error = user::Event::create(event);
    if (event) events.push_back(std::move(event));
  }
  EXPECT_EQ(events.size(), khost::ClientProcess::kMaxEvents);
  EXPECT_EQ(error, win::kNotEnoughQuota);
  EXPECT_EQ(open_elsewhere(), opened(win::kSuccess));  // others are not held to this process's share
  events.pop_back();
  std::unique_ptr<user::Event> again;
  EXPECT_EQ(user::Event::create(again), win::kSuccess);
}

TEST_F(HostileClients, OpenFilesBeyondTheProcessQuotaAreRefused) {
  std::vector<std::unique_ptr<DeviceFile>> files;
  win::ErrorCode error = win::kSuccess;
  while (error == win::kSuccess && files.size() <= khost::ClientProcess::kMaxFiles) {
    std::unique_ptr<DeviceFile> file;
    error = DeviceFile::open(wide_path(), user::kGenericRead, kShareAll, file);
    if (file) files.push_back(std::move(file));
  }
  EXPECT_EQ(files.size(), khost::ClientProcess::kMaxFiles);
  EXPECT_EQ(error, win::kNotEnoughQuota);
  EXPECT_EQ(open_elsewhere(), opened(win::kSuccess));
  files.pop_back();
  std::unique_ptr<DeviceFile> again;
  EXPECT_EQ(DeviceFile::open(wide_path(), user::kGenericRead, kShareAll, again), win::kSuccess);
}

TEST_F(HostileClients, ThreadConnectionsBeyondTheProcessQuotaAreRefused) {
  // This thread's connection counts too.
  std::unique_ptr<user::Event> own;
  ASSERT_EQ(user::Event::create(own), win::kSuccess);
  constexpr std::size_t kThreads = khost::ClientProcess::kMaxConnections;
  std::vector<win::ErrorCode> results(kThreads, win::kSuccess);
  std::latch all_tried(static_cast<std::ptrdiff_t>(kThreads));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::unique_ptr<user::Event> event;
      results[t] = user::Event::create(event);
      // Each keeps its connection until every thread has tried.
      all_tried.arrive_and_wait();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::count(results.begin(), results.end(), win::kSuccess), static_cast<std::ptrdiff_t>(kThreads - 1));
  EXPECT_EQ(std::count(results.begin(), results.end(), win::kNotEnoughQuota), 1);
}

TEST_F(HostileClients, ProcessConnectionsBeyondTheQuotaAreRefused) {
  std::vector<int> links;
  hp::Reply reply{};
  while (links.size() <= khost::IoServer::kMaxProcessLinks) {
    const int link = hp::connect_seqpacket(hp::io_socket_path(host_.state_directory()));
    ASSERT_GE(link, 0);
    links.push_back(link);
    hp::ReceivedMessage received;
    ASSERT_TRUE(hp::send_message(link, hp::bytes_of(hp::Hello{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, 0, 0, 0})));
    ASSERT_TRUE(hp::receive_message(link, writable(reply), received));
    if (reply.header.status != nt::kSuccess) break;
  }
  EXPECT_EQ(reply.header.status, nt::kQuotaExceeded);
  EXPECT_EQ(links.size(), khost::IoServer::kMaxProcessLinks + 1);
  for (int link : links) ::close(link);
  // Ended links give their places back.
  EXPECT_TRUE(e2e::eventually([&] { return host_.admin()->counts().processes == 0; }));
}

// The host forgets a client process when its last connection closes, whether
// it closed its handles, left them open or was killed holding them.
TEST_F(HostileClients, EndedClientProcessesAreForgotten) {
  const std::size_t baseline = host_.admin()->counts().records;
  {
    Helper holder({"hold", path_});
    ASSERT_TRUE(holder.says("holding")) << holder.output();
    EXPECT_EQ(host_.admin()->counts().records, baseline + 1);
  }
  EXPECT_TRUE(e2e::eventually([&] { return host_.admin()->counts().records == baseline; }));
  for (int session = 0; session < 20; ++session) ASSERT_EQ(open_elsewhere(), opened(win::kSuccess));
  EXPECT_TRUE(e2e::eventually([&] { return host_.admin()->counts().records == baseline; }))
      << host_.admin()->counts().records;
}

// Unclaimed interrupts do not stop the host; a storm of them disables the
// line once, with one line in the log, until the board is restarted.
TEST_F(HostileClients, UnclaimedInterruptsDisableTheLineUntilTheBoardRestarts) {
  auto admin = host_.admin();
  admin->inject_fault(kAddress, "spurious-interrupt");
  EXPECT_EQ(admin->command("status"), "ready\n");
  EXPECT_FALSE(admin->devices().at(0).interrupt_line_disabled);

  // Interrupts raised before the last one was serviced count once: raise more
  // than the limit, until the line goes.
  for (std::size_t i = 0; i < 20 * kf::ThreadedInterruptController::kUnclaimedLimit; ++i) {
    admin->inject_fault(kAddress, "spurious-interrupt");
    if (admin->devices().at(0).interrupt_line_disabled) break;
  }
  EXPECT_TRUE(admin->devices().at(0).interrupt_line_disabled);
  for (int i = 0; i < 10; ++i) admin->inject_fault(kAddress, "spurious-interrupt");
  EXPECT_EQ(occurrences(host_.log(), "interrupt line disabled"), 1u) << host_.log();

  admin->restart_board(kAddress);
  EXPECT_FALSE(admin->devices().at(0).interrupt_line_disabled);
}

// A kernel host that does not answer (stopped here) makes a new client fail
// after the connect timeout instead of hanging; once it runs again it serves.
TEST_F(HostileClients, AKernelHostThatDoesNotAnswerFailsTheConnectInsteadOfHanging) {
  ::kill(host_.pid(), SIGSTOP);
  const std::string stalled = open_elsewhere();
  ::kill(host_.pid(), SIGCONT);
  EXPECT_EQ(stalled, opened(win::kDeviceGone));
}


// A ring is given once per connection, for its own version only, and its
// memory is sealed at its size like every memfd the host hands out.
TEST_F(HostileClients, RingsAreGivenOnceAndInTheirOwnVersionOnly) {
  RingClient client(host_.state_directory());
  ASSERT_EQ(client.open_ring(), nt::kSuccess);
  ASSERT_TRUE(client.has_ring());
  EXPECT_EQ(client.memfd_size_errors(), std::make_pair(EPERM, EPERM));
  EXPECT_EQ(client.open_ring(), nt::kInvalidParameter);  // a second one

  struct Case {
    const char* name;
    std::vector<std::byte> message;
  };
  const auto message_of = [](const auto& value) {
    const auto bytes = hp::bytes_of(value);
    return std::vector<std::byte>(bytes.begin(), bytes.end());
  };
  const Case refused[] = {
      {"another version", message_of(hp::OpenRing{{hp::MessageType::OpenRing, 0, 0}, hp::kRingVersion + 1, 0})},
      {"no version", message_of(hp::Header{hp::MessageType::OpenRing, 0, 0})},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    RingClient other(host_.state_directory());
    EXPECT_EQ(other.open_ring(c.message), nt::kInvalidParameter);
    EXPECT_FALSE(other.has_ring());
  }
}

// Lengths beyond the ring's data are answered with an error and reach no
// driver; the connection serves the next call as before.
TEST_F(HostileClients, RingRequestsThatLieAboutTheirLengthsAreRefused) {
  RingClient client(host_.state_directory());
  const std::uint64_t file = client.create(wide_path(), user::kGenericRead);
  ASSERT_NE(file, 0u);
  ASSERT_EQ(client.open_ring(), nt::kSuccess);
  SharedBlockAddress shared{};
  std::optional<hp::ClientRing::Answer> answer = client.call({1, file, 0, IOCTL_GET_SHARED_BLOCK}, {}, writable(shared));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, nt::kSuccess);
  EXPECT_EQ(answer->information, sizeof shared);

  struct Call {
    std::uint32_t input, output, status, output_length;
  };
  const Call calls[] = {
      {0xFFFFFFFFu, 8, nt::kInvalidParameter, 0},
      {0, 0xFFFFFFFFu, nt::kInvalidParameter, 0},
      {hp::kRingDataCapacity + 1, 8, nt::kInvalidParameter, 0},
      {0, sizeof shared, nt::kSuccess, sizeof shared},  // and the next honest call is served
  };
  hp::RingLayout& ring = client.raw();
  std::uint32_t sequence = ring.request.sequence;
  for (const Call& call : calls) {
    SCOPED_TRACE(testing::Message() << call.input << " in, " << call.output << " out");
    ring.request.file = file;
    ring.request.code = IOCTL_GET_SHARED_BLOCK;
    ring.request.input_length = call.input;
    ring.request.output_length = call.output;
    std::atomic_ref(ring.request.sequence).store(++sequence);
    client.ring_doorbell();
    EXPECT_TRUE(e2e::eventually([&] { return std::atomic_ref(ring.answer.sequence).load() == sequence; }));
    EXPECT_EQ(ring.answer.status, call.status);
    EXPECT_EQ(ring.answer.output_length, call.output_length);
  }
}

// A request whose sequence is out of turn ends that thread's connection, and
// only that one.
TEST_F(HostileClients, ARingSequenceOutOfTurnEndsThatConnection) {
  RingClient client(host_.state_directory());
  ASSERT_EQ(client.open_ring(), nt::kSuccess);
  std::atomic_ref(client.raw().request.sequence).store(5);
  client.ring_doorbell();
  EXPECT_TRUE(client.closed_by_host());
}

// A client posts garbage through its ring as fast as it can, while a second
// thread of it scribbles the request and its data under the host's feet and
// rings the doorbell: every call is answered, and afterwards the connection
// still serves a proper request. (Every other client is served meanwhile and
// after, which the fixture checks.)
TEST_F(HostileClients, ARingScribbledWhileTheHostServesItHurtsNoOne) {
  RingClient client(host_.state_directory());
  const std::uint64_t file = client.create(wide_path(), user::kGenericRead);
  ASSERT_NE(file, 0u);
  ASSERT_EQ(client.open_ring(), nt::kSuccess);
  hp::RingLayout& ring = client.raw();
  std::atomic<bool> done{false};
  std::thread scribbler([&] {
    std::mt19937 random(7);
    while (!done.load()) {
      std::atomic_ref(ring.request.input_length).store(static_cast<std::uint32_t>(random() % (hp::kRingDataCapacity + 64)));
      std::atomic_ref(ring.request.output_length).store(static_cast<std::uint32_t>(random() % (hp::kRingDataCapacity + 64)));
      std::atomic_ref(ring.request.code).store(static_cast<std::uint32_t>(random()));
      std::atomic_ref(ring.data[random() % hp::kRingDataCapacity]).store(static_cast<std::byte>(random()));
      if (random() % 64 == 0) client.ring_doorbell();
    }
  });
  const std::array<std::uint32_t, 6> codes{IOCTL_GET_SHARED_BLOCK, IOCTL_REG_VALUE_READ, IOCTL_PHYS_READ,
                                           IOCTL_DI_READ_PORTS,    IOCTL_COUNTER_READ,   IOCTL_GET_EVENT_COUNTS};
  std::mt19937_64 random(11);
  std::vector<std::byte> input(hp::kRingDataCapacity);
  std::vector<std::byte> output(hp::kRingDataCapacity);
  std::size_t answered = 0;
  constexpr std::size_t kCalls = 400;
  for (std::size_t i = 0; i < kCalls; ++i) {
    for (std::byte& b : input) b = static_cast<std::byte>(random());
    const std::uint64_t handle = random() % 4 == 0 ? random() : file;
    const std::uint32_t code = random() % 4 == 0 ? static_cast<std::uint32_t>(random()) : codes[random() % codes.size()];
    const std::size_t in = random() % (hp::kRingDataCapacity + 1);
    const std::size_t out = random() % (hp::kRingDataCapacity + 1);
    if (client.call({i + 1, handle, random() % 8, code}, std::span(input).first(in), std::span(output).first(out))) {
      ++answered;
    }
  }
  done.store(true);
  scribbler.join();
  EXPECT_EQ(answered, kCalls);
  SharedBlockAddress shared{};
  const auto answer = client.call({kCalls + 1, file, 0, IOCTL_GET_SHARED_BLOCK}, {}, writable(shared));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, nt::kSuccess);
  EXPECT_EQ(answer->information, sizeof shared);
}

// A client that leaves a call in its ring and goes, or rings the doorbell
// without a call, leaves nothing waiting in the host.
TEST_F(HostileClients, RingCallsLeftBehindAndEmptyDoorbellsAreHarmless) {
  {
    RingClient client(host_.state_directory());
    const std::uint64_t file = client.create(wide_path(), user::kGenericRead);
    ASSERT_EQ(client.open_ring(), nt::kSuccess);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(client.ring_doorbell());
    SharedBlockAddress shared{};
    const auto answer = client.call({1, file, 0, IOCTL_GET_SHARED_BLOCK}, {}, writable(shared));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, nt::kSuccess);
    std::atomic_ref(client.raw().request.sequence).store(2);
    client.ring_doorbell();
  }
  EXPECT_TRUE(e2e::eventually([&] { return host_.admin()->counts().files == 0; }));
}

// A client whose kernel host goes away learns that the device is gone, on a
// request and on an open, and no later call hangs.
TEST(LostKernelHost, IsADeviceThatIsGone) {
  e2e::KernelHostProcess host({.boards = {kBoard}, .driver = {}, .arguments = {}});
  const std::string path = host.admin()->devices().at(0).interface_path;
  const std::u16string wide(path.begin(), path.end());
  std::unique_ptr<DeviceFile> file;
  ASSERT_EQ(DeviceFile::open(wide, user::kGenericRead, kShareAll, file), 0u);
  SharedBlockAddress shared{};
  std::uint32_t returned = 0;
  user::Overlapped overlapped;
  ASSERT_EQ(file->control(IOCTL_GET_SHARED_BLOCK, {}, writable(shared), returned, overlapped), 0u);
  std::unique_ptr<user::Event> event;
  ASSERT_EQ(user::Event::create(event), 0u);

  ::kill(host.pid(), SIGKILL);
  EXPECT_TRUE(e2e::eventually([&] { return !host.running(); }));
  EXPECT_EQ(file->control(IOCTL_GET_SHARED_BLOCK, {}, writable(shared), returned, overlapped), win::kDeviceGone);
  // No kernel host listens any more: there is no such device to open.
  std::unique_ptr<DeviceFile> another;
  EXPECT_EQ(DeviceFile::open(wide, user::kGenericRead, kShareAll, another), win::kFileNotFound);
}

}  // namespace
}  // namespace zyn
