#pragma once
// The messages between client processes and the kernel host, on a Unix socket
// of type SOCK_SEQPACKET (one message per call, boundaries kept). Every message
// starts with a Header; fixed fields follow, then a payload (a path, the input
// or output bytes of a request). Descriptors travel beside a message as
// SCM_RIGHTS.
//
// Every connection opens with a Hello of kVersion; the host refuses any other
// version (kVersionMismatch). A client process opens one process connection
// first (Hello with token 0 and the mapping area): the host gives it a process
// object, answers with the process token and a read-only descriptor of its
// liveness page (liveness_word.h), and treats the end of that connection as
// the end of the process. Each client thread then opens a
// connection of its own (Hello with the token; the host checks that the peer is
// the same process) for its calls:
//   Create  -> [Map] -> Reply (status, file handle)
//   Control -> Completed (status, information, output)
//           |  Pending, later Completed
//   Close   -> [Unmap] -> Reply
//   CreateEvent -> Reply (status, event handle) with the eventfd
//   CloseEvent  -> Reply
//   OpenRing    -> Reply with the memfd of the thread's request ring
//   RingDoorbell   (no answer: a request waits in the ring; see request_ring.h)
// Mappings the driver makes into the client during a call, and those it
// removes, travel in one Unmap and one Map message just before that call's
// answer, on the connection of the thread waiting for it. The host places
// mappings in the mapping area the client set aside, so it waits for no
// answer: a create and its mappings take one exchange. A place given back
// (Unmap) is handed out again only once the client sent its next message on
// that connection, and so has removed the old mapping. A call answered in the
// request ring says how many Map and Unmap messages the host had sent by then
// (request_ring.h): the client reads its socket up to that count first.
//
// What each descriptor the host hands out lets a client do. Every one is a
// memfd the host made (platform/shared_memory.h): sealed at its size with its
// seals locked, so no client can resize it or add a seal (a write seal would
// break every later writable mapping), and of mode 0400, so no client that is
// not root (or the host's own user) can reopen it through /proc/self/fd for
// more than it was given.
//  - Map entry, writable 1 (a mapping the driver made for writing, to an open
//    with the access it needs): a copy of the host's memfd, opened read/write.
//    The client may map it shared, readable and writable, and write the memory.
//  - Map entry, writable 0: a new read-only open of the memfd. It can be
//    mapped readable only; mprotect, mmap with PROT_WRITE, write, ftruncate,
//    fchmod, F_ADD_SEALS and a reopen for writing all fail.
//  - Reply to OpenRing: a copy of the ring's memfd, read/write: the client
//    writes its requests there; the host reads each field once (request_ring.h).
//  - Reply to a process Hello: a read-only open of the host's liveness page.
//  - Reply to CreateEvent: the event's eventfd, which the client may read
//    (wait) and write (set), nothing more.
//
// Limits: a process has at most 4 process connections and 128 thread
// connections, a user and the whole host a configured number of connections
// (io_server.h); a connection whose client leaves more than its outbox keeps
// unread is closed (outbox.h). A handle is valid only on the kernel host
// instance that gave it: after a restart the library answers "device gone"
// for it and never sends it.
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

inline constexpr std::uint32_t kVersion = 4;
// The status that refuses a Hello of another version (revision mismatch).
inline constexpr std::uint32_t kVersionMismatch = 0xC0000059;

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
  OpenRing = 8,
  RingDoorbell = 9,
  // host -> client
  Reply = 101,
  Completed = 102,
  Pending = 103,
  Map = 104,
  Unmap = 105,
};

struct Header {
  MessageType type;
  std::uint32_t status;  // host replies: the completion status
  std::uint64_t id;      // the request id of Control and of its answers
};
static_assert(sizeof(Header) == 16);

struct Hello {
  Header header;
  std::uint32_t version;  // kVersion
  std::uint32_t reserved;
  std::uint64_t token;  // 0: a new process; otherwise the process this thread belongs to
  // A new process's mapping area: address space it reserved (inaccessible) for
  // the host's mappings, page-aligned; 0 and 0 when it has none.
  std::uint64_t mapping_area;
  std::uint64_t mapping_area_length;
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

// The mappings made during a call, each with its memfd (the descriptors travel
// in entry order): map length bytes at offset to address, which lies in the
// client's mapping area, shared; read/write when writable is 1, read-only when
// it is 0. A read-only mapping's descriptor is opened for reading only, so the
// flag cannot give write access the descriptor lacks. The client answers
// nothing.
inline constexpr std::size_t kMaxMapEntries = 4;

struct MapEntry {
  std::uint64_t address;
  std::uint64_t offset;
  std::uint64_t length;
  std::uint32_t writable;  // 1: read/write; 0: read-only
  std::uint32_t reserved;
};

struct Map {
  Header header;
  std::uint32_t count;
  std::uint32_t reserved;
  MapEntry entries[kMaxMapEntries];
};

// Removes the mappings a call ended (up to kMaxUnmapEntries in one message):
// the client returns their places to the reserved area.
inline constexpr std::size_t kMaxUnmapEntries = 8;

struct UnmapEntry {
  std::uint64_t address;
  std::uint64_t length;
};

struct Unmap {
  Header header;
  std::uint32_t count;
  std::uint32_t reserved;
  UnmapEntry entries[kMaxUnmapEntries];
};

template <class T>
constexpr bool kWireLayout = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>;
static_assert(kWireLayout<Hello> && kWireLayout<Create> && kWireLayout<Control> && kWireLayout<CloseHandle> &&
              kWireLayout<Reply> && kWireLayout<Completion> && kWireLayout<Map> && kWireLayout<Unmap>);
static_assert(sizeof(Hello) == 48 && sizeof(Control) == 40 && sizeof(Completion) == 24 && sizeof(Map) == 152 &&
              sizeof(Unmap) == 152);

}  // namespace zyn::host_protocol
