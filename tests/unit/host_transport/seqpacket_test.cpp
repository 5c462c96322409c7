/*
 * Tests the batched message sender and receiver over a connected Unix SOCK_SEQPACKET socket pair,
 * whose message boundaries let each message be checked on its own. The fixture opens both ends and
 * closes whichever are still open. Its receive helper reads one message from the second end and
 * closes any descriptors that came with it. The test sends from the first end. It checks that a
 * three-message batch arrives as three messages, in order, carrying 0, 2 and 1 descriptors. It
 * checks that an over-long batch, or one holding a message with too many descriptors, leaves
 * nothing to receive. It checks that sending fails once the peer is closed.
 */
#include "platform/kernel/host/seqpacket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyn::host_protocol {
namespace {

std::span<const std::byte> text_bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_), 0); }
  // A descriptor set to -1 was already closed by the test (see the peer close near the end), so it
  // is skipped rather than closed twice.
  void TearDown() override {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }

  // The next message on the receiving end, as text, with how many descriptors came with it (closed again).
  std::string receive(std::size_t& descriptors) {
    // 256 bytes is well above the longest message sent here, "reply:output" at 12 bytes.
    std::array<std::byte, 256> buffer{};
    std::array<int, kMaxDescriptors> arrived{};
    ReceivedMessage received;
    descriptors = 0;
    // "(none)" is the marker the test compares against when receive_message reports no message.
    if (!receive_message(fds_[1], buffer, received, arrived, descriptors, false)) return "(none)";
    // Only the count of arrived descriptors is compared; each one is closed so the test leaves
    // none open.
    for (std::size_t i = 0; i < descriptors; ++i) ::close(arrived[i]);
    // The text is cut to received.length, not to the 256-byte buffer.
    return std::string(reinterpret_cast<const char*>(buffer.data()), received.length);
  }

  int fds_[2] = {-1, -1};
};

// Messages sent together arrive whole, in order, each with its own
// descriptors; nothing is sent of a batch that cannot be sent as asked.
TEST_F(SocketPair, MessagesSentTogetherArriveWholeAndInOrderWithTheirDescriptors) {
  // Any open descriptor can be passed, so the sending socket itself is used, once or twice per
  // message.
  const int descriptor = fds_[0];
  const std::array<int, 2> two{descriptor, descriptor};
  // The third message has two byte spans; the expectations below show them arriving joined as the
  // single message "reply:output".
  const std::array<OutgoingMessage, 3> messages{{
      {text_bytes("unmap"), {}, {}},
      {text_bytes("map"), {}, two},
      {text_bytes("reply:"), text_bytes("output"), std::span(&descriptor, 1)},
  }};
  ASSERT_TRUE(send_messages(fds_[0], messages));
  struct Expected {
    std::string text;
    std::size_t descriptors;
  };
  for (const Expected& expected : {Expected{"unmap", 0}, Expected{"map", 2}, Expected{"reply:output", 1}}) {
    std::size_t descriptors = 0;
    EXPECT_EQ(receive(descriptors), expected.text);
    EXPECT_EQ(descriptors, expected.descriptors) << expected.text;
  }

  // too_many holds one more descriptor than kMaxDescriptors, and too_long is one message past
  // kMaxBatch; both exist only to be refused.
  const std::array<int, kMaxDescriptors + 1> too_many{};
  const std::array<OutgoingMessage, kMaxBatch + 1> too_long{};
  // The first message here is valid, so the "(none)" below shows that it was not sent either: a
  // refused batch sends none of its messages.
  const std::array<OutgoingMessage, 2> with_too_many{{{text_bytes("first"), {}, {}}, {text_bytes("x"), {}, too_many}}};
  EXPECT_FALSE(send_messages(fds_[0], too_long));
  EXPECT_FALSE(send_messages(fds_[0], with_too_many));
  std::size_t descriptors = 0;
  EXPECT_EQ(receive(descriptors), "(none)");

  ::close(fds_[1]);
  // Marks the peer closed so TearDown does not close it again.
  fds_[1] = -1;
  // With the peer gone, even a single valid message cannot be sent.
  EXPECT_FALSE(send_messages(fds_[0], std::span(messages).first(1)));
}

}  // namespace
}  // namespace zyn::host_protocol
