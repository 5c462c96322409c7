/*
 * Implements DeviceFile on top of the calling thread's HostConnection. open sends a Create call
 * and wraps the returned handle together with the connection's instance and liveness. control
 * sends a Control request through the connection's ring when the buffers fit, otherwise through
 * its socket, and tracks it in the caller's Overlapped. A pended request joins the connection's
 * pending list and is finished by overlapped_result, which keeps reading replies and filing
 * Completed messages until the record is no longer pending. Every operation first checks that the
 * thread's connection belongs to the host instance that opened the handle.
 */
#include "platform/user/device_file.h"

#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/kernel/host/protocol.h"
#include "platform/user/event.h"
#include "platform/user/host_connection.h"
#include "platform/user/library_entry.h"

namespace zyn::user {

namespace hp = host_protocol;

namespace {

// The longest device path a create carries.
constexpr std::size_t kMaxPathCharacters = 1024;

// Only a Reply of exactly the expected byte count is accepted, so a shorter or different message
// is never copied into a reply struct.
bool is_reply(const HostConnection::Received& reply, std::size_t length) {
  return reply.header->type == hp::MessageType::Reply && reply.bytes.size() == length;
}

// Resets information so that a reused record never reports the byte count of its previous request.
void start_overlapped(Overlapped& overlapped, HostConnection& connection, std::uint64_t id,
                      std::span<std::byte> output) {
  overlapped.connection = &connection;
  overlapped.request = id;
  overlapped.output = output.data();
  overlapped.output_length = output.size();
  overlapped.pending = true;
  overlapped.information = 0;
}

// The outcome of a request sent through the socket; nullopt when it reached no host.
std::optional<win::ErrorCode> control_by_socket(HostConnection& connection, const hp::Control& request,
                                                std::span<const std::byte> input, std::span<std::byte> output,
                                                Overlapped& overlapped) {
  // A failed send returns nullopt, which lets control() fetch a connection again and retry.
  if (!connection.send(&request, sizeof request, input)) return std::nullopt;
  const std::uint64_t id = request.header.id;
  start_overlapped(overlapped, connection, id, output);
  HostConnection::Received reply;
  bool answered = false;
  // Completions of this thread's earlier pending requests are filed on the way.
  while ((answered = connection.receive_reply(reply)) && reply.header->id != id) {
    if (reply.header->type == hp::MessageType::Completed) connection.file_completion(reply);
  }
  // The connection stopped answering: the record is cleared so it can be reused, and the host is
  // treated as gone (a value, not nullopt, so there is no retry).
  if (!answered) {
    overlapped.pending = false;
    overlapped.connection = nullptr;
    return win::kDeviceGone;
  }
  // The record is now on the connection's pending list and must stay where it is until
  // overlapped_result finishes it.
  if (reply.header->type == hp::MessageType::Pending) {
    connection.add_pending(overlapped);
    return win::kIoPending;
  }
  complete_overlapped(overlapped, reply);
  return overlapped.error;
}

// The same through the ring; the output lands in place.
std::optional<win::ErrorCode> control_by_ring(HostConnection& connection, const hp::Control& request,
                                              std::span<const std::byte> input, std::span<std::byte> output,
                                              Overlapped& overlapped) {
  hp::ClientRing::Answer answer{};
  switch (connection.call_by_ring({request.header.id, request.file, request.event, request.code}, input, output,
                                  answer)) {
    // NotDelivered allows a retry; Lost means the request may have reached the host, so it fails
    // without a retry and the record is never started.
    case HostConnection::RingOutcome::NotDelivered:
      return std::nullopt;
    case HostConnection::RingOutcome::Lost:
      overlapped.information = 0;
      return win::kDeviceGone;
    case HostConnection::RingOutcome::Answered:
      break;
  }
  // Unlike the socket path, the record is started only after an answer has arrived.
  start_overlapped(overlapped, connection, request.header.id, output);
  if (answer.type == hp::MessageType::Pending) {
    connection.add_pending(overlapped);
    return win::kIoPending;
  }
  // The answer's information is truncated to 32 bits.
  finish_overlapped(overlapped, answer.status, static_cast<std::uint32_t>(answer.information));
  return overlapped.error;
}

}  // namespace

win::ErrorCode DeviceFile::open(std::u16string_view path, AccessMask desired_access, ShareMode share_mode,
                                std::unique_ptr<DeviceFile>& file) {
  note_thread();
  file.reset();
  // An empty path, or one over 1024 characters, fails without contacting the host.
  if (path.empty() || path.size() > kMaxPathCharacters) return win::kFileNotFound;
  const hp::Create request{{hp::MessageType::Create, 0, 0}, desired_access, share_mode};
  // The path is sent as its raw UTF-16 bytes; a null connection means no host could be reached.
  HostConnection* connection = HostConnection::send_call(&request, sizeof request, std::as_bytes(std::span(path)));
  if (connection == nullptr) return HostConnection::unavailable();
  HostConnection::Received reply;
  if (!connection->receive_reply(reply) || !is_reply(reply, sizeof(hp::Reply))) return win::kDeviceGone;
  hp::Reply answer;
  std::memcpy(&answer, reply.bytes.data(), sizeof answer);
  // A descriptor that came with the reply is not kept; it is closed here so it does not leak.
  if (reply.descriptor >= 0) ::close(reply.descriptor);
  const bool mappings_failed = reply.mappings_failed;
  const win::ErrorCode error = win::error_from_status(answer.header.status);
  if (error != win::kSuccess) return error;
  // The handle is wrapped before the mappings check, so that reset() runs the destructor, which
  // sends Close to the host.
  file.reset(new DeviceFile(answer.value, connection->instance(), connection->liveness()));
  // An open whose mappings could not be made here is no open: closed again.
  if (mappings_failed) {
    file.reset();
    return win::kNoSystemResources;
  }
  return win::kSuccess;
}

DeviceFile::~DeviceFile() {
  note_thread();
  // Close is sent only when this thread reaches the handle's own instance; the reply is awaited
  // but its content and any error are ignored.
  win::ErrorCode error = 0;
  HostConnection* reached = connection(error);
  const hp::CloseHandle request{{hp::MessageType::Close, 0, 0}, handle_};
  HostConnection::Received reply;
  if (reached != nullptr && reached->send(&request, sizeof request)) reached->receive_reply(reply);
}

HostConnection* DeviceFile::connection(win::ErrorCode& error) const {
  HostConnection* connection = HostConnection::for_this_thread();
  // The handle came from a kernel host: when none can be reached, it is gone.
  if (connection == nullptr) {
    const win::ErrorCode why = HostConnection::unavailable();
    // A quota shortage is passed on as it is; any other reason counts as the device being gone.
    error = why == win::kNotEnoughQuota ? why : win::kDeviceGone;
    return nullptr;
  }
  // A different instance means the host was replaced, and the new one does not know this handle.
  if (connection->instance() != instance_) {
    error = win::kDeviceGone;
    return nullptr;
  }
  return connection;
}

win::ErrorCode DeviceFile::control(std::uint32_t code, std::span<const std::byte> input, std::span<std::byte> output,
                                   std::uint32_t& bytes_returned, Overlapped& overlapped) {
  note_thread();
  bytes_returned = 0;
  // A record that is still in flight cannot start another request.
  if (overlapped.pending) return win::kInvalidParameter;
  // Each buffer may hold at most 64 KiB; for example, an output buffer of 65537 bytes gives 87.
  if (input.size() > kMaxTransfer || output.size() > kMaxTransfer) return win::kInvalidParameter;
  hp::Control request{{hp::MessageType::Control, 0, 0},
                      handle_,
                      code,
                      static_cast<std::uint32_t>(output.size()),
                      overlapped.event != nullptr ? overlapped.event->handle() : 0};
  // A connection to a kernel host that has gone away is replaced once (and
  // then reaches another instance, which knows nothing of this handle).
  for (int attempt = 0; attempt < 2; ++attempt) {
    win::ErrorCode unreachable = 0;
    HostConnection* connection = this->connection(unreachable);
    if (connection == nullptr) return unreachable;
    // An event made by another host instance would name an unknown handle, so it is refused.
    if (overlapped.event != nullptr && overlapped.event->instance() != instance_) return win::kDeviceGone;
    // Each attempt takes a fresh id from the connection it uses.
    request.header.id = connection->next_request_id();
    const std::optional<win::ErrorCode> error =
        connection->ring_fits(input.size(), output.size())
            ? control_by_ring(*connection, request, input, output, overlapped)
            : control_by_socket(*connection, request, input, output, overlapped);
    // Not delivered: the loop asks for the thread's connection again.
    if (!error.has_value()) continue;
    // A pended request leaves bytes_returned at 0; overlapped_result reports the count later.
    if (*error != win::kIoPending) bytes_returned = overlapped.information;
    return *error;
  }
  return win::kDeviceGone;
}

// Fetches the connection once for the whole batch and resets each call's record. A call over
// kMaxTransfer keeps 87, and the remaining calls take the connection's error when there is no
// connection. The requests carry no event.
void DeviceFile::control_together(std::span<ControlCall> calls) {
  note_thread();
  win::ErrorCode unreachable = 0;
  HostConnection* connection = this->connection(unreachable);
  std::size_t waiting = 0;
  for (ControlCall& call : calls) {
    call.bytes_returned = 0;
    call.overlapped = Overlapped{};
    call.error = win::kInvalidParameter;
    if (call.input.size() > kMaxTransfer || call.output.size() > kMaxTransfer) continue;
    call.error = unreachable;
    if (connection == nullptr) continue;
    const hp::Control request{{hp::MessageType::Control, 0, connection->next_request_id()},
                              handle_,
                              call.code,
                              static_cast<std::uint32_t>(call.output.size()),
                              0};
    if (!connection->send(&request, sizeof request, call.input)) continue;
    call.overlapped = Overlapped{.connection = connection,
                                 .request = request.header.id,
                                 .output = call.output.data(),
                                 .output_length = call.output.size(),
                                 .pending = true};
    ++waiting;
  }
  // The answers come in order; a pended call's completion may come later, and
  // completions of this thread's earlier pending requests are filed on the way.
  HostConnection::Received reply;
  // waiting is nonzero only when a connection was found, so connection is not null here.
  while (waiting != 0 && connection->receive_reply(reply)) {
    // A Pending reply leaves its call waiting for a later Completed message with the same id.
    if (reply.header->type == hp::MessageType::Pending) continue;
    ControlCall* answered = nullptr;
    for (ControlCall& call : calls) {
      if (call.overlapped.pending && call.overlapped.request == reply.header->id) answered = &call;
    }
    // A reply that matches no call of this batch is filed when it is a completion and dropped
    // otherwise.
    if (answered == nullptr) {
      if (reply.header->type == hp::MessageType::Completed) connection->file_completion(reply);
      continue;
    }
    complete_overlapped(answered->overlapped, reply);
    answered->error = answered->overlapped.error;
    answered->bytes_returned = answered->overlapped.information;
    --waiting;
  }
  // Any call still pending when the connection stopped answering fails with 55.
  for (ControlCall& call : calls) {
    if (!call.overlapped.pending) continue;
    call.overlapped.pending = false;
    call.error = win::kDeviceGone;
  }
}

// A record that is not pending returns its stored result straight away.
win::ErrorCode DeviceFile::overlapped_result(Overlapped& overlapped, std::uint32_t& bytes_transferred, bool wait) {
  note_thread();
  bytes_transferred = 0;
  if (overlapped.pending) {
    HostConnection* connection = HostConnection::for_this_thread();
    // Only the thread's own connection can finish the record; a record from another thread or from
    // a replaced connection gives 87.
    if (overlapped.connection != connection) return win::kInvalidParameter;
    while (overlapped.pending) {
      HostConnection::Received reply;
      bool would_block = false;
      // With wait set the read blocks; otherwise receive_reply_now reports would_block when
      // nothing is ready yet.
      const bool received = wait ? connection->receive_reply(reply) : connection->receive_reply_now(reply, would_block);
      if (received) {
        // Each Completed reply is filed, and the loop then checks the record's pending flag again.
        if (reply.header->type == hp::MessageType::Completed) connection->file_completion(reply);
        continue;
      }
      // The record stays pending, so a later call can still collect its result.
      if (would_block) return kIoIncomplete;
      // The connection has failed: the record is taken off the pending list and ends as 55.
      connection->remove_pending(overlapped);
      overlapped.pending = false;
      overlapped.error = win::kDeviceGone;
    }
  }
  bytes_transferred = overlapped.information;
  return overlapped.error;
}

}  // namespace zyn::user
