// A client process for the kernel host tests. Modes:
//   hold <path>      opens the device twice, creates and attaches an event,
//                    leaves a request pending, prints "holding <first shared
//                    word>" and waits to be killed
//   foreign <path> <event handle> <file handle>
//                    tries another process's handles: prints
//                    "attach=<error> control=<status>"
#include <unistd.h>

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/state_dir.h"
#include "platform/user/device_file.h"
#include "platform/user/event.h"
#include "sample_driver.h"

namespace {

using namespace zyn;
namespace sample = kf::sample;
namespace hp = host_protocol;

// Each char is copied into one char16_t, so the result is right only for ASCII text such as the
// device paths the test passes in.
std::u16string widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The result of from_chars is ignored: text that does not start with a digit, or whose number
// overflows 64 bits, leaves the value at 0.
std::uint64_t number(std::string_view text) {
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Opens the device twice: a read-write handle for the pending request, and a read-only handle that
// attaches the event and fetches the shared address. It then blocks, so the test can kill it while
// it holds all of these. Exit codes 2 to 6 tell which step failed.
int hold(std::u16string_view path) {
  std::unique_ptr<user::DeviceFile> control_file, read_file;
  if (user::DeviceFile::open(path, user::kGenericRead | user::kGenericWrite, user::kShareRead, control_file) != 0 ||
      user::DeviceFile::open(path, user::kGenericRead, user::kShareRead | user::kShareWrite, read_file) != 0) {
    return 2;
  }
  std::unique_ptr<user::Event> event;
  if (user::Event::create(event) != 0) return 3;
  user::Overlapped overlapped;
  std::uint32_t bytes = 0;
  std::uint64_t handle = event->handle();
  if (read_file->control(sample::kAttachEvent, std::as_bytes(std::span(&handle, 1)), {}, bytes, overlapped) != 0) {
    return 4;
  }
  kf::UserAddress shared = 0;
  if (read_file->control(sample::kSharedAddress, {}, std::as_writable_bytes(std::span(&shared, 1)), bytes,
                         overlapped) != 0) {
    return 5;
  }
  // Static storage keeps this record valid for the whole life of the process, because the request
  // it tracks is meant to stay pending until the process is killed.
  static user::Overlapped pending;
  // Only a pended request counts. Any other result, including immediate completion, exits with 6.
  if (control_file->control(sample::kPendUntilRelease, {}, {}, bytes, pending) != win::kIoPending) return 6;
  std::uint32_t first = 0;
  // The first 32-bit word is read straight from the returned address, so the printed value shows
  // the driver's block is mapped in this process. The test expects the sample driver's shared size
  // there.
  std::memcpy(&first, reinterpret_cast<const void*>(shared), sizeof first);
  std::printf("holding %u\n", first);
  // Flushing matters because stdout goes to a file that the test polls. Without it the line could
  // sit in the buffer while the process pauses forever.
  std::fflush(stdout);
  while (true) ::pause();
}

// A control request on a file handle this process never opened, sent as the
// protocol allows any client to.
std::uint32_t control_on(std::uint64_t file) {
  // Uses raw sockets rather than the user platform, so the other process's file handle can be put
  // into a Control message unchanged.
  const auto socket = hp::io_socket_path(platform::state_directory());
  const int link = hp::connect_seqpacket(socket);
  const int thread = hp::connect_seqpacket(socket);
  hp::Reply reply{};
  hp::ReceivedMessage received;
  const hp::Hello process_hello{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, 0, 0, 0};
  hp::send_message(link, hp::bytes_of(process_hello));
  hp::receive_message(link, std::as_writable_bytes(std::span(&reply, 1)), received);
  // The thread greeting carries the value from the link greeting's reply, which ties this thread
  // connection to the process. The process greeting passes zero for the mapping area.
  const hp::Hello thread_hello{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, reply.value, 0, 0};
  hp::send_message(thread, hp::bytes_of(thread_hello));
  hp::receive_message(thread, std::as_writable_bytes(std::span(&reply, 1)), received);
  // An echo with the 4 input bytes echo needs, so the request would succeed if the handle were
  // accepted, and the returned status alone shows whether it was refused.
  const hp::Control request{{hp::MessageType::Control, 0, 1}, file, sample::kEcho, 4, 0};
  const std::uint32_t input = 1;
  hp::send_message(thread, hp::bytes_of(request), std::as_bytes(std::span(&input, 1)));
  std::byte answer[64];
  hp::receive_message(thread, answer, received);
  hp::Completion completion{};
  std::memcpy(&completion, answer, sizeof completion);
  // Only the completion's status comes back; the test expects the invalid-handle status here.
  return completion.header.status;
}

// Opens a handle of its own, so this process is a valid client. Through it, it tries to attach
// another process's event and to send control on another process's file handle, then prints both
// results on one line that the test searches for.
int foreign(std::u16string_view path, std::uint64_t event_handle, std::uint64_t file_handle) {
  std::unique_ptr<user::DeviceFile> file;
  if (user::DeviceFile::open(path, user::kGenericRead, user::kShareRead | user::kShareWrite, file) != 0) return 2;
  user::Overlapped overlapped;
  std::uint32_t bytes = 0;
  const win::ErrorCode attach =
      file->control(sample::kAttachEvent, std::as_bytes(std::span(&event_handle, 1)), {}, bytes, overlapped);
  std::printf("attach=%u control=0x%08X\n", attach, control_on(file_handle));
  return 0;
}

}  // namespace

// Any other mode, or the wrong argument count for a mode, prints the usage and exits with 1.
int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc == 3) return hold(widen(argv[2]));
  if (mode == "foreign" && argc == 5) return foreign(widen(argv[2]), number(argv[3]), number(argv[4]));
  std::fprintf(stderr, "usage: %s hold <path> | foreign <path> <event handle> <file handle>\n", argv[0]);
  return 1;
}
