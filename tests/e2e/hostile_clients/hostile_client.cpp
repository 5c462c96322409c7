// A client process for the hostile-client tests, reaching the kernel host
// through the user platform. Modes:
//   open <path>   opens the board for reading, prints "opened <error as 8 hex
//                 digits>" and exits without closing
//   hold <path>   opens the board for reading, prints "holding" and waits to
//                 be killed
//   events        creates events until one is refused, prints "events <count>
//                 error <error>" and waits to be killed, holding them
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user/device_file.h"
#include "platform/user/event.h"

namespace {

using namespace zyn;

// More than any quota lets one process have.
constexpr std::size_t kMostEvents = 100000;

std::u16string widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

win::ErrorCode open_board(std::string_view path, std::unique_ptr<user::DeviceFile>& file) {
  return user::DeviceFile::open(widen(path), user::kGenericRead, user::kShareRead | user::kShareWrite, file);
}

[[noreturn]] void wait_to_be_killed() {
  std::fflush(stdout);
  while (true) ::pause();
}

int open_and_leave(std::string_view path) {
  std::unique_ptr<user::DeviceFile> file;
  std::printf("opened %08X\n", open_board(path, file));
  std::fflush(stdout);
  // Leaves without closing: the host closes the handle when the process ends.
  ::_exit(0);
}

int hold(std::string_view path) {
  std::unique_ptr<user::DeviceFile> file;
  const win::ErrorCode error = open_board(path, file);
  if (error != win::kSuccess) {
    std::printf("opened %08X\n", error);
    return 2;
  }
  std::printf("holding\n");
  wait_to_be_killed();
}

int hoard_events() {
  std::vector<std::unique_ptr<user::Event>> events;
  win::ErrorCode error = win::kSuccess;
  while (events.size() < kMostEvents) {
    std::unique_ptr<user::Event> event;
    error = user::Event::create(event);
    if (error != win::kSuccess) break;
    events.push_back(std::move(event));
  }
  std::printf("events %zu error %u\n", events.size(), error);
  wait_to_be_killed();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "open" && argc == 3) return open_and_leave(argv[2]);
  if (mode == "hold" && argc == 3) return hold(argv[2]);
  if (mode == "events" && argc == 2) return hoard_events();
  std::fprintf(stderr, "usage: %s open <path> | hold <path> | events\n", argv[0]);
  return 1;
}
