// The waiting client of the interrupt wake benchmark, a process of its own:
// opens the board read-only, creates an event and attaches it to one event
// identifier, writes 0 to standard output, then blocks on the event again and
// again, writing the steady-clock time (CLOCK_MONOTONIC nanoseconds, 8 bytes)
// at which each wait returned. Runs until it is killed or a write fails.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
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

bool report(std::int64_t value) { return ::write(STDOUT_FILENO, &value, sizeof value) == sizeof value; }

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t id = 0;
  const std::string_view id_text = argc == 3 ? argv[2] : "";
  if (argc != 3 || std::from_chars(id_text.data(), id_text.data() + id_text.size(), id).ec != std::errc()) {
    std::fprintf(stderr, "usage: bench_interrupt_wake_client <device path> <event id>\n");
    return 2;
  }
  const std::string_view path = argv[1];
  std::unique_ptr<user::DeviceFile> file;
  if (user::DeviceFile::open(std::u16string(path.begin(), path.end()), user::kGenericRead,
                             user::kShareRead | user::kShareWrite, file) != 0)
    return 3;
  std::unique_ptr<user::Event> event;
  if (user::Event::create(event) != 0) return 4;
  const EventRecord record{id, 0, event->handle()};
  user::Overlapped overlapped;
  std::uint32_t bytes = 0;
  if (file->control(IOCTL_EVENT_ATTACH, std::as_bytes(std::span(&record, 1)), {}, bytes, overlapped) != 0) return 5;
  if (!report(0)) return 6;
  while (event->wait(user::kInfinite) == user::kWaitSignaled) {
    if (!report(monotonic_ns())) return 0;
  }
  return 7;
}
