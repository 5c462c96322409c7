#pragma once
// Unix sockets of type SOCK_SEQPACKET, the transport between client processes
// and the kernel host: whole messages, each optionally carrying one descriptor.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <span>

namespace zyn::host_protocol {

// The runtime directory of a state directory, and the sockets in it.
std::filesystem::path runtime_directory(const std::filesystem::path& state_directory);
std::filesystem::path io_socket_path(const std::filesystem::path& state_directory);
std::filesystem::path admin_socket_path(const std::filesystem::path& state_directory);

// A connected socket, or -1 (errno set) when none can be made.
int connect_seqpacket(const std::filesystem::path& path);
// The same, giving up (ETIMEDOUT) when the listener's backlog stays full for timeout.
int connect_seqpacket(const std::filesystem::path& path, std::chrono::milliseconds timeout);
// A listening socket with the given mode, replacing a stale socket file; -1 on failure.
int listen_seqpacket(const std::filesystem::path& path, mode_t mode);

// The most descriptors one message carries.
inline constexpr std::size_t kMaxDescriptors = 4;

// Sends one message made of two parts, with a descriptor when descriptor >= 0.
// False when the peer is gone (never raises SIGPIPE), or, when wait is false,
// when the peer's queue is full.
bool send_message(int socket, std::span<const std::byte> head, std::span<const std::byte> tail = {},
                  int descriptor = -1, bool wait = true);
// The same with up to kMaxDescriptors descriptors.
bool send_message(int socket, std::span<const std::byte> head, std::span<const int> descriptors);

// One of the messages send_messages sends.
struct OutgoingMessage {
  std::span<const std::byte> head;
  std::span<const std::byte> tail;
  std::span<const int> descriptors;  // at most kMaxDescriptors
};
// The most messages send_messages sends in one call.
inline constexpr std::size_t kMaxBatch = 3;

// Sends up to kMaxBatch messages in order in one system call, so that a peer
// waiting for the last of them is woken with all of them there rather than for
// the first alone. False when the peer is gone.
bool send_messages(int socket, std::span<const OutgoingMessage> messages);
// Sends as many of the messages, in order, as the peer's queue takes now,
// without waiting: how many went (each whole), or -1 (errno set) when the peer
// is gone or a message is malformed. Any number of messages.
std::ptrdiff_t send_messages_now(int socket, std::span<const OutgoingMessage> messages);

struct ReceivedMessage {
  std::size_t length = 0;  // 0: the peer closed the connection
  int descriptor = -1;     // a descriptor that came with it (close-on-exec, 3 or above), owned by the caller
  bool truncated = false;  // the message was longer than the buffer
};

// Receives one message into buffer; false on an error (errno set; EAGAIN when
// wait is false and nothing is there). Only the first descriptor that came with
// it is kept; any further one is closed at once.
bool receive_message(int socket, std::span<std::byte> buffer, ReceivedMessage& message, bool wait = true);
// The same keeping up to descriptors.size() descriptors, in the order they came
// (their number in count; message.descriptor is the first or -1).
bool receive_message(int socket, std::span<std::byte> buffer, ReceivedMessage& message, std::span<int> descriptors,
                     std::size_t& count, bool wait = true);

// Waits until the socket is readable or the timeout passes; false on timeout.
bool wait_readable(int socket, std::chrono::milliseconds timeout);

template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

}  // namespace zyn::host_protocol
