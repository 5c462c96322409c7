#include "platform/kernel/host/request_ring.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace zyn::host_protocol {
namespace {

using namespace std::chrono_literals;

std::vector<std::byte> counting_bytes(std::size_t length, unsigned first = 1) {
  std::vector<std::byte> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::byte>(first + i);
  return bytes;
}

// A host ring, the client's mapping of it, and a third mapping through which
// a test writes the page as a hostile client would.
class RequestRing : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = HostRing::create(memfd_);
    ASSERT_NE(host_, nullptr);
    client_ = ClientRing::map(memfd_);
    ASSERT_NE(client_, nullptr);
    void* raw = ::mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0);
    ASSERT_NE(raw, MAP_FAILED);
    raw_ = static_cast<RingLayout*>(raw);
  }
  void TearDown() override {
    if (raw_ != nullptr) ::munmap(raw_, kRingBytes);
    if (memfd_ >= 0) ::close(memfd_);
  }

  RingRequest take() {
    RingRequest request;
    EXPECT_EQ(host_->next(request), RingRead::Request);
    return request;
  }

  int memfd_ = -1;
  std::unique_ptr<HostRing> host_;
  std::unique_ptr<ClientRing> client_;
  RingLayout* raw_ = nullptr;
};

// A call goes in with its input and comes back with its output, for buffers
// from empty to the whole data area; the client gets no more output than it
// asked for, than the host gave, or than the information says.
TEST_F(RequestRing, CarriesCallsAndAnswersWithTheirBuffers) {
  struct Case {
    std::size_t input, output_asked, output_given;
    std::uint64_t information;
    std::size_t copied;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {4, 4, 4, 4, 4},
      {kRingDataCapacity, kRingDataCapacity, kRingDataCapacity, kRingDataCapacity, kRingDataCapacity},
      {8, 16, 32, 32, 16},  // the host gave more than asked
      {8, 16, 8, 8, 8},     // less
      {8, 16, 16, 3, 3},    // the information says fewer
      {8, 16, 16, std::numeric_limits<std::uint64_t>::max(), 16},
  };
  std::uint64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " in, " << c.output_asked << " asked, " << c.output_given
                                    << " given, information " << c.information);
    const std::vector<std::byte> input = counting_bytes(c.input);
    ASSERT_TRUE(client_->fits(c.input, c.output_asked));
    EXPECT_FALSE(client_->post({++id, 7, 9, 0x222004}, input, c.output_asked));
    EXPECT_FALSE(client_->answered());

    const RingRequest request = take();
    EXPECT_EQ(request.id, id);
    EXPECT_EQ(request.file, 7u);
    EXPECT_EQ(request.event, 9u);
    EXPECT_EQ(request.code, 0x222004u);
    EXPECT_EQ(request.output_length, c.output_asked);
    EXPECT_TRUE(request.lengths_fit);
    std::vector<std::byte> copy(kRingDataCapacity);
    const auto copied_input = host_->copy_input(request, copy);
    EXPECT_TRUE(std::equal(copied_input.begin(), copied_input.end(), input.begin(), input.end()));
    RingRequest none;
    EXPECT_EQ(host_->next(none), RingRead::Nothing);

    const std::vector<std::byte> output = counting_bytes(c.output_given, 0x80);
    host_->answer(MessageType::Completed, 0x12345678, c.information, output, 0);
    ASSERT_TRUE(client_->answered());
    std::vector<std::byte> received(c.output_asked + 8, std::byte{0xEE});
    const ClientRing::Answer answer = client_->take_answer(std::span(received).first(c.output_asked));
    EXPECT_EQ(answer.type, MessageType::Completed);
    EXPECT_EQ(answer.status, 0x12345678u);
    EXPECT_EQ(answer.information, c.copied);
    EXPECT_TRUE(std::equal(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(c.copied), output.begin()));
    EXPECT_EQ(received[c.output_asked], std::byte{0xEE});
  }
}

TEST_F(RequestRing, ASequenceThatJumpsOrGoesBackBreaksTheRing) {
  for (const std::uint32_t written : {2u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(written);
    raw_->request.sequence = written;
    RingRequest request;
    EXPECT_EQ(read_request(*raw_, 0, request), RingRead::Broken);
  }
  // One on is the next request, wrapping included; the same is nothing new.
  raw_->request.sequence = 0;
  RingRequest request;
  EXPECT_EQ(read_request(*raw_, 0xFFFFFFFFu, request), RingRead::Request);
  EXPECT_EQ(read_request(*raw_, 0, request), RingRead::Nothing);
  raw_->request.sequence = 5;
  EXPECT_EQ(read_request(*raw_, 5, request), RingRead::Nothing);
  EXPECT_EQ(read_request(*raw_, 6, request), RingRead::Broken);  // back by one
}

// Lengths beyond the data area are caught when the request is taken; its
// answer then copies no output, however much the host would give.
TEST_F(RequestRing, LengthsBeyondTheDataAreaDoNotFit) {
  struct Case {
    std::uint32_t input, output;
    bool fit;
  };
  const Case cases[] = {
      {static_cast<std::uint32_t>(kRingDataCapacity), 0, true},
      {static_cast<std::uint32_t>(kRingDataCapacity) + 1, 0, false},
      {0, static_cast<std::uint32_t>(kRingDataCapacity) + 1, false},
      {0xFFFFFFFFu, 0xFFFFFFFFu, false},
  };
  std::uint32_t sequence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " in, " << c.output << " out");
    raw_->request.input_length = c.input;
    raw_->request.output_length = c.output;
    raw_->request.sequence = ++sequence;
    const RingRequest request = take();
    EXPECT_EQ(request.lengths_fit, c.fit);
    raw_->answer.output_length = 0;
    host_->answer(MessageType::Completed, 0xC000000D, 0, counting_bytes(kRingDataCapacity), 0);
    EXPECT_EQ(raw_->answer.output_length, c.fit ? c.output : 0u);
  }
}

// What the host took is its own: a client that rewrites the request, its
// input or its lengths after the host took them changes nothing the host holds.
TEST_F(RequestRing, TheHostKeepsItsOwnCopyOfATakenRequest) {
  const std::vector<std::byte> input = counting_bytes(16);
  client_->post({1, 2, 3, 4}, input, 8);
  const RingRequest request = take();
  std::vector<std::byte> copy(kRingDataCapacity);
  const auto taken = host_->copy_input(request, copy);
  raw_->request.input_length = 0xFFFFFFFFu;
  raw_->request.output_length = 0xFFFFFFFFu;
  raw_->request.file = 99;
  std::memset(raw_->data, 0, 16);
  EXPECT_EQ(request.input_length, 16u);
  EXPECT_EQ(request.file, 2u);
  EXPECT_TRUE(std::equal(taken.begin(), taken.end(), input.begin(), input.end()));
  host_->answer(MessageType::Completed, 0, 64, counting_bytes(64), 0);
  EXPECT_EQ(raw_->answer.output_length, 8u);  // the length taken, not the one written since
}

// The doorbell is needed exactly when the host said it waits on its socket.
TEST_F(RequestRing, PostSaysWhetherTheHostWaits) {
  EXPECT_FALSE(client_->post({1, 0, 0, 0}, {}, 0));
  take();
  host_->answer(MessageType::Completed, 0, 0, {}, 0);
  host_->set_waiting(true);
  EXPECT_TRUE(client_->post({2, 0, 0, 0}, {}, 0));
  host_->set_waiting(false);
  take();
  host_->answer(MessageType::Pending, 0x103, 0, {}, 0);
  std::array<std::byte, 4> none{};
  EXPECT_EQ(client_->take_answer(none).type, MessageType::Pending);
}

// A client blocked on its answer wakes when the host answers from another
// thread; one whose answer does not come returns after its timeout.
TEST_F(RequestRing, ABlockedClientWakesOnTheAnswer) {
  client_->post({1, 0, 0, 0}, {}, 0);
  EXPECT_FALSE(client_->wait_answer(1ms));
  std::thread host([&] {
    RingRequest request;
    while (host_->next(request) == RingRead::Nothing) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);  // the client is asleep by now, most likely
    host_->answer(MessageType::Completed, 0, 0, {}, 0);
  });
  bool answered = false;
  for (int look = 0; look < 600 && !answered; ++look) answered = client_->wait_answer(100ms);
  host.join();
  EXPECT_TRUE(answered);
}

// Only an answer to the call posted last is an answer: a sequence left from
// before or written anywhere else is not.
TEST_F(RequestRing, AnAnswerCountsOnlyForTheCallPostedLast) {
  client_->post({1, 0, 0, 0}, {}, 0);
  take();
  raw_->answer.sequence = 0;
  EXPECT_FALSE(client_->answered());
  host_->answer(MessageType::Completed, 0, 0, {}, 0);
  EXPECT_TRUE(client_->answered());
  raw_->answer.sequence = 7;
  EXPECT_FALSE(client_->answered());
}

// The memfd is sealed at its size: the client can neither shrink it under the
// host's mapping nor grow it.
TEST_F(RequestRing, TheMemoryCannotBeResized) {
  EXPECT_EQ(::ftruncate(memfd_, 0), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(::ftruncate(memfd_, 2 * kRingBytes), -1);
  EXPECT_EQ(errno, EPERM);
}

// A client maps only a ring of its own version and layout.
TEST(ClientRingMap, RefusesWhatIsNoRingOfThisVersion) {
  struct Case {
    const char* name;
    std::size_t size;
    RingLayout::Identity identity;
  };
  const RingLayout::Identity good{kRingMagic, kRingVersion, static_cast<std::uint32_t>(kRingBytes),
                                  static_cast<std::uint32_t>(kRingDataCapacity)};
  const Case cases[] = {
      {"a ring", kRingBytes, good},
      {"another version", kRingBytes, {kRingMagic, kRingVersion + 1, good.size, good.data_capacity}},
      {"no magic", kRingBytes, {0, kRingVersion, good.size, good.data_capacity}},
      {"another data area", kRingBytes, {kRingMagic, kRingVersion, good.size, good.data_capacity - 64}},
      {"too short", kRingBytes / 2, good},
      {"too long", 2 * kRingBytes, good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int memfd = ::memfd_create("ring-test", MFD_CLOEXEC);
    ASSERT_GE(memfd, 0);
    ASSERT_EQ(::ftruncate(memfd, static_cast<off_t>(c.size)), 0);
    ASSERT_EQ(::pwrite(memfd, &c.identity, sizeof c.identity, 0), static_cast<ssize_t>(sizeof c.identity));
    EXPECT_EQ(ClientRing::map(memfd) != nullptr, c.identity.version == good.version && c.identity.magic == good.magic &&
                                                     c.identity.data_capacity == good.data_capacity &&
                                                     c.size == kRingBytes);
    ::close(memfd);
  }
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  EXPECT_EQ(ClientRing::map(null), nullptr);
  ::close(null);
}

}  // namespace
}  // namespace zyn::host_protocol
