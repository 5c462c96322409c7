// The outbox of a client connection over a socket pair: messages keep their
// order whether they went at once or waited, descriptors travel with the ones
// that waited, and a client that never reads is cut off, never waited for.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/kernel/host/outbox.h"
#include "platform/kernel/host/seqpacket.h"

namespace zyn::khost {
namespace {

namespace hp = host_protocol;

class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    host_ = pair[0];
    client_ = pair[1];
  }
  void TearDown() override {
    ::close(host_);
    ::close(client_);
  }

  // Sends message number n (its number in its bytes), with a descriptor when given.
  Outbox::Sent send(Outbox& outbox, std::uint32_t n, int descriptor = -1) {
    const std::array<int, 1> descriptors{descriptor};
    const hp::OutgoingMessage message{hp::bytes_of(n), {}, descriptor >= 0 ? std::span<const int>(descriptors) : std::span<const int>()};
    return outbox.send(std::span(&message, 1));
  }
  // The number in the client's next message, and whether a descriptor came; -1 when none is there.
  std::int64_t receive(bool& with_descriptor) {
    std::uint32_t n = 0;
    hp::ReceivedMessage received;
    if (!hp::receive_message(client_, std::as_writable_bytes(std::span(&n, 1)), received, false) ||
        received.length != sizeof n) {
      return -1;
    }
    with_descriptor = received.descriptor >= 0;
    if (with_descriptor) ::close(received.descriptor);
    return n;
  }

  int host_ = -1;
  int client_ = -1;
};

TEST_F(OutboxTest, MessagesThatWaitedArriveInOrderWithTheirDescriptors) {
  Outbox outbox(host_);
  std::uint32_t sent = 0;
  while (send(outbox, sent) == Outbox::Sent::Now) ++sent;  // the socket is full: message `sent` waits
  const std::uint32_t first_waiting = sent;
  const int descriptor = ::dup(STDERR_FILENO);
  EXPECT_EQ(send(outbox, ++sent, descriptor), Outbox::Sent::Queued);
  ::close(descriptor);  // the outbox keeps its own copy
  EXPECT_EQ(send(outbox, ++sent), Outbox::Sent::Queued);
  EXPECT_TRUE(outbox.waiting());

  std::vector<std::uint32_t> order;
  bool with_descriptor = false;
  bool descriptor_arrived = false;
  while (order.size() <= sent) {
    const std::int64_t n = receive(with_descriptor);
    if (n < 0) {
      // The client made room: what waits goes out.
      ASSERT_NE(outbox.flush(), Outbox::Sent::CutOff);
      continue;
    }
    if (with_descriptor) descriptor_arrived = n == first_waiting + 1;
    order.push_back(static_cast<std::uint32_t>(n));
  }
  for (std::uint32_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
  EXPECT_TRUE(descriptor_arrived);
  EXPECT_FALSE(outbox.waiting());
}

TEST_F(OutboxTest, AClientThatNeverReadsIsCutOffOnceItsQueueIsFull) {
  Outbox outbox(host_);
  std::vector<std::byte> answer(4096);
  const hp::OutgoingMessage message{answer, {}, {}};
  Outbox::Sent sent = Outbox::Sent::Now;
  std::size_t sends = 0;
  while (sent == Outbox::Sent::Now || sent == Outbox::Sent::Queued) {
    sent = outbox.send(std::span(&message, 1));
    ASSERT_LT(++sends, 100000u);
  }
  EXPECT_EQ(sent, Outbox::Sent::Overflowed);
  EXPECT_EQ(outbox.send(std::span(&message, 1)), Outbox::Sent::CutOff);
  EXPECT_FALSE(outbox.waiting());
  // The client reads what reached its socket, then the end of the connection.
  std::array<std::byte, 8192> buffer{};
  hp::ReceivedMessage received;
  while (hp::receive_message(client_, buffer, received) && received.length != 0) {
  }
  EXPECT_EQ(received.length, 0u);
}

}  // namespace
}  // namespace zyn::khost
