// A client process of the events tests: opens the board read-only, creates an
// event and attaches it to one event identifier, prints "attached", then
//   wait <path> <id>  waits (60 s at most) and prints "woke" or "timeout";
//   hold <path> <id>  waits to be killed.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "platform/user/device_file.h"
#include "platform/user/event.h"

namespace {

using namespace zyn;

std::u16string widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: events_client wait|hold <device path> <event id>\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  std::uint32_t id = 0;
  const std::string_view id_text = argv[3];
  std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);

  std::unique_ptr<user::DeviceFile> file;
  if (user::DeviceFile::open(widen(argv[2]), user::kGenericRead, user::kShareRead | user::kShareWrite, file) != 0)
    return 3;
  std::unique_ptr<user::Event> event;
  if (user::Event::create(event) != 0) return 4;
  const EventRecord record{id, 0, event->handle()};
  user::Overlapped overlapped;
  std::uint32_t bytes = 0;
  if (file->control(IOCTL_EVENT_ATTACH, std::as_bytes(std::span(&record, 1)), {}, bytes, overlapped) != 0) return 5;
  std::printf("attached\n");
  std::fflush(stdout);
  if (mode == "hold") {
    while (true) pause();
  }
  const bool woke = event->wait(std::chrono::seconds(60)) == user::kWaitSignaled;
  std::printf("%s\n", woke ? "woke" : "timeout");
  return woke ? 0 : 1;
}
