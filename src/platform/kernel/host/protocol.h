#pragma once
// The messages between client processes and the kernel host, on a Unix socket
// of type SOCK_SEQPACKET (one message per call, boundaries kept). Every message
// starts with a Header; fixed fields follow, then a payload (a path, the input
// or output bytes of a request). Descriptors travel beside a message as
// SCM_RIGHTS.
//
// A client process opens one process connection first (Hello with token 0): the
// host gives it a process object, answers with the process token, and treats
// the end of that connection as the end of the process. Each client thread then
// opens a connection of its own (Hello with the token; the host checks that the
// peer is the same process) for its calls:
//   Create  -> [MapRequest, answered by MapReply]* -> Reply (status, file handle)
//   Control -> Completed (status, information, output)
//           |  Pending, later Completed
//   Close   -> [Unmap]* -> Reply
//   CreateEvent -> Reply (status, event handle) with the eventfd
//   CloseEvent  -> Reply
//   OpenRing    -> Reply with the memfd of the thread's request ring
//   RingDoorbell   (no answer: a request waits in the ring; see request_ring.h)
// The host sends MapRequest and Unmap only on the connection whose call runs
// the driver's create or close, so the thread waiting for that call's reply
// makes the mapping in its process and answers.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace zyn::host_protocol {

// Names in the runtime directory of a state directory.
inline constexpr std::string_view kRuntimeDirectory = "run";
inline constexpr std::string_view kIoSocket = "kernel.sock";
inline constexpr std::string_view kAdminSocket = "admin.sock";
inline constexpr std::string_view kLockFile = "kernel.lock";

// The largest message: a header, fixed fields and a request's payload.
inline constexpr std::size_t kMaxPayload = 64 * 1024;
inline constexpr std::size_t kMaxMessage = kMaxPayload + 64;

enum class MessageType : std::uint32_t {
  // client -> host
  Hello = 1,
  Create = 2,
  Control = 3,
  Close = 4,
  CreateEvent = 5,
  CloseEvent = 6,
  MapReply = 7,
  OpenRing = 8,
  RingDoorbell = 9,
  // host -> client
  Reply = 101,
  Completed = 102,
  Pending = 103,
  MapRequest = 104,
  Unmap = 105,
};

struct Header {
  MessageType type;
  std::uint32_t status;  // host replies: the completion status
  std::uint64_t id;      // the request id of Control, the sequence of MapRequest
};
static_assert(sizeof(Header) == 16);

struct Hello {
  Header header;
  std::uint64_t token;  // 0: a new process; otherwise the process this thread belongs to
};

// Followed by the path, UTF-16.
struct Create {
  Header header;
  std::uint32_t desired_access;
  std::uint32_t share_access;
};

// Followed by the input bytes.
struct Control {
  Header header;
  std::uint64_t file;
  std::uint32_t code;
  std::uint32_t output_length;
  std::uint64_t event;  // an event of the process to signal when a pended request completes, or 0
};

// Close (a file) and CloseEvent (an event).
struct CloseHandle {
  Header header;
  std::uint64_t handle;
};

struct CreateEvent {
  Header header;
};

// Reply: the status in the header; value is the new handle (Create,
// CreateEvent) or the process token (Hello).
struct Reply {
  Header header;
  std::uint64_t value;
};

// Completed: followed by the output bytes. Pending carries the header only.
struct Completion {
  Header header;
  std::uint64_t information;
};

// With the memfd: map length bytes at offset, shared; read/write when the
// descriptor was opened for writing, read-only when it was opened read-only.
struct MapRequest {
  Header header;
  std::uint64_t offset;
  std::uint64_t length;
};

// The mapping's address, 0 when it could not be made.
struct MapReply {
  Header header;
  std::uint64_t address;
};

struct Unmap {
  Header header;
  std::uint64_t address;
  std::uint64_t length;
};

template <class T>
constexpr bool kWireLayout = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>;
static_assert(kWireLayout<Hello> && kWireLayout<Create> && kWireLayout<Control> && kWireLayout<CloseHandle> &&
              kWireLayout<Reply> && kWireLayout<Completion> && kWireLayout<MapRequest> &&
              kWireLayout<MapReply> && kWireLayout<Unmap>);
static_assert(sizeof(Control) == 40 && sizeof(Completion) == 24 && sizeof(MapRequest) == 32);

}  // namespace zyn::host_protocol
