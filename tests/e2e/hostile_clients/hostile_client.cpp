// A client process for the hostile-client tests, reaching the kernel host
// through the user platform. Modes:
//   open <path>   opens the board for reading, prints "opened <error as 8 hex
//                 digits>" and exits without closing
//   hold <path>   opens the board for reading, prints "holding" and waits to
//                 be killed
//   events        creates events until one is refused, prints "events <count>
//                 error <error>" and waits to be killed, holding them
//   location <path>  opens the board for reading, asks for its location (a
//                 request the driver serves on its work queue), waits for the
//                 answer and prints "location <error as 8 hex digits>"
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ioctl_codes.h"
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

int ask_location(std::string_view path) {
  std::unique_ptr<user::DeviceFile> file;
  win::ErrorCode error = open_board(path, file);
  if (error == win::kSuccess) {
    std::array<std::byte, 256> location{};
    std::uint32_t returned = 0;
    user::Overlapped overlapped;
    error = file->control(IOCTL_GET_LOCATION_INFO, {}, location, returned, overlapped);
    if (error == win::kIoPending) error = file->overlapped_result(overlapped, returned, true);
  }
  std::printf("location %08X\n", error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "open" && argc == 3) return open_and_leave(argv[2]);
  if (mode == "hold" && argc == 3) return hold(argv[2]);
  if (mode == "events" && argc == 2) return hoard_events();
  if (mode == "location" && argc == 3) return ask_location(argv[2]);
  std::fprintf(stderr, "usage: %s open <path> | hold <path> | events | location <path>\n", argv[0]);
  return 1;
}
