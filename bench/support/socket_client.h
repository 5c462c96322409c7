// A client of the kernel host that speaks the protocol itself and asks for no
// request ring: its requests travel on its thread's socket, as every request
// did before rings. The host places the board's mappings in an area this
// client never maps: it uses none of them.
#pragma once

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/user/access.h"

namespace zyn::bench {

class SocketClient {
 public:
  // Connects as a process of its own and opens the device interface at path.
  SocketClient(const std::filesystem::path& state_directory, const std::u16string& path) {
    namespace hp = host_protocol;
    const auto socket = hp::io_socket_path(state_directory);
    link_ = hp::connect_seqpacket(socket);
    thread_ = hp::connect_seqpacket(socket);
    hp::Reply reply{};
    if (!exchange(link_, hp::Hello{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, 0, 0x7e0000000000, 1 << 24},
                  reply) ||
        !exchange(thread_, hp::Hello{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, reply.value, 0, 0}, reply)) {
      throw std::runtime_error("the socket client could not connect");
    }
    const hp::Create create{{hp::MessageType::Create, 0, 0}, user::kGenericRead, user::kShareRead | user::kShareWrite};
    hp::send_message(thread_, hp::bytes_of(create), std::as_bytes(std::span(path)));
    while (true) {
      hp::ReceivedMessage received;
      std::array<int, hp::kMaxDescriptors> descriptors{};
      std::size_t count = 0;
      if (!hp::receive_message(thread_, buffer_, received, descriptors, count) ||
          received.length < sizeof(hp::Header)) {
        throw std::runtime_error("the socket client could not open the board");
      }
      for (std::size_t i = 0; i < count; ++i) ::close(descriptors[i]);
      hp::Header header;
      std::memcpy(&header, buffer_.data(), sizeof header);
      if (header.type == hp::MessageType::Reply) {
        std::memcpy(&reply, buffer_.data(), sizeof reply);
        file_ = reply.value;
        break;
      }
    }
    if (file_ == 0) throw std::runtime_error("the socket client's open was refused");
  }
  ~SocketClient() {
    ::close(thread_);
    ::close(link_);
  }
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  // One request there and its completion back; false unless it succeeded with
  // output_length bytes of output.
  bool round_trip(std::uint32_t code, std::span<const std::byte> input, std::uint32_t output_length) {
    namespace hp = host_protocol;
    const hp::Control request{{hp::MessageType::Control, 0, ++id_}, file_, code, output_length, 0};
    hp::ReceivedMessage received;
    return hp::send_message(thread_, hp::bytes_of(request), input) &&
           hp::receive_message(thread_, buffer_, received) &&
           received.length == sizeof(hp::Completion) + output_length;
  }

 private:
  template <class T>
  bool exchange(int fd, const T& message, host_protocol::Reply& reply) {
    host_protocol::ReceivedMessage received;
    return fd >= 0 && host_protocol::send_message(fd, host_protocol::bytes_of(message)) &&
           host_protocol::receive_message(fd, std::as_writable_bytes(std::span(&reply, 1)), received) &&
           reply.header.status == 0;
  }

  int link_ = -1;
  int thread_ = -1;
  std::uint64_t file_ = 0;
  std::uint64_t id_ = 0;
  std::array<std::byte, 256> buffer_{};
};

// The machine's load average as /proc/loadavg shows it.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string text;
  std::getline(in, text);
  return text;
}

}  // namespace zyn::bench
