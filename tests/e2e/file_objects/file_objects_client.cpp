// A client process of the file-object tests, driven line by line on stdin.
// It opens the board named on its command line; every command acts on the
// handle opened last and answers with one line on stdout:
//   open r|rw       opened <error, 8 hex digits>
//   snap <id>       snap <error>      IOCTL_DI_SNAP_START, snapshot of port 0
//   word <value>    word <error>      IOCTL_PHYS_WRITE of the value (hex) into
//                                     the interrupt control word of every DI port
//   count           count <error>     IOCTL_COUNTER_START, event counting on every counter
//   show            shown size=<n> product=<n> number=<n> di=<hex> do=<hex>
//                   read through this process's mappings of the block and window 1
//   do <value>      did               writes DO port 0 (hex) through the window-1 mapping
//   hammer          hammering         three threads send IOCTL_COUNTER_START, IOCTL_DI_SNAP_START
//                                     and IOCTL_EVENT_DETACH on the handle without pause
//                                     until the process ends
//   close           closed            closes the handle opened last
// End of input ends the process; it never closes its handles itself then.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/shared_block.h"
#include "platform/user/device_file.h"

namespace {

using namespace zyn;

constexpr std::uint32_t kEventCounting = 2;
constexpr std::uint32_t kIntControlStride = 16;

std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::uint32_t parse_hex(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)); }

class Session {
 public:
  explicit Session(std::u16string path) : path_(std::move(path)) {}

  std::string run(const std::string& line) {
    std::istringstream words(line);
    std::string verb, argument;
    words >> verb >> argument;
    if (verb == "open") return "opened " + hex(open(argument == "rw"), 8);
    if (files_.empty()) return "error no handle";
    if (verb == "snap") return "snap " + hex(snap_start(static_cast<std::uint32_t>(std::stoul(argument))), 8);
    if (verb == "word") return "word " + hex(write_control_words(parse_hex(argument)), 8);
    if (verb == "count") return "count " + hex(start_counting(), 8);
    if (verb == "show") return show();
    if (verb == "do") return write_do(parse_hex(argument));
    if (verb == "hammer") return hammer();
    if (verb == "close") {
      files_.pop_back();
      return "closed";
    }
    return "error unknown command '" + verb + "'";
  }

 private:
  win::ErrorCode open(bool writable) {
    const user::AccessMask access = user::kGenericRead | (writable ? user::kGenericWrite : 0);
    std::unique_ptr<user::DeviceFile> file;
    const win::ErrorCode error = user::DeviceFile::open(path_, access, user::kShareRead | user::kShareWrite, file);
    if (error == 0) files_.push_back(std::move(file));
    return error;
  }

  win::ErrorCode control(std::uint32_t code, std::span<const std::byte> input, std::span<std::byte> output = {}) {
    std::uint32_t returned = 0;
    return files_.back()->control(code, input, output, returned, overlapped_);
  }

  const DEVICE_SHARED_DATA* block() {
    SharedBlockAddress answer{};
    if (control(IOCTL_GET_SHARED_BLOCK, {}, std::as_writable_bytes(std::span(&answer, 1))) != 0) return nullptr;
    return reinterpret_cast<const DEVICE_SHARED_DATA*>(answer.Address);
  }

  volatile std::uint8_t* window1() {
    RegisterMappings answer{};
    if (control(IOCTL_GET_REGISTER_MAPPINGS, {}, std::as_writable_bytes(std::span(&answer, 1))) != 0) return nullptr;
    return reinterpret_cast<volatile std::uint8_t*>(answer.Window1Address);
  }

  win::ErrorCode snap_start(std::uint32_t id) {
    const std::uint32_t input[3] = {id, 0, 1};
    return control(IOCTL_DI_SNAP_START, std::as_bytes(std::span(input)));
  }

  win::ErrorCode write_control_words(std::uint32_t value) {
    const DEVICE_SHARED_DATA* shared = block();
    if (shared == nullptr) return win::kInvalidHandle;
    const auto base = static_cast<std::uint32_t>(shared->WindowPhysAddr[1]) + shared->IntCtrlRegOffset;
    for (std::uint32_t port = 0; port < shared->DiPortCount && port < kArrayCapacity; ++port) {
      const std::uint32_t input[2] = {base + kIntControlStride * port, value};
      if (const win::ErrorCode error = control(IOCTL_PHYS_WRITE, std::as_bytes(std::span(input)))) return error;
    }
    return 0;
  }

  win::ErrorCode start_counting() {
    const DEVICE_SHARED_DATA* shared = block();
    if (shared == nullptr) return win::kInvalidHandle;
    const std::uint32_t input[3] = {kEventCounting, 0, shared->CntrChannelCount};
    return control(IOCTL_COUNTER_START, std::as_bytes(std::span(input)));
  }

  std::string show() {
    const DEVICE_SHARED_DATA* shared = block();
    volatile std::uint8_t* window = window1();
    if (shared == nullptr || window == nullptr) return "error no mapping";
    std::string di, dout;
    for (std::uint32_t p = 0; p < shared->DiPortCount && p < kArrayCapacity; ++p)
      di += hex(window[shared->DiRegOffset + p], 2);
    for (std::uint32_t p = 0; p < shared->DoPortCount && p < kArrayCapacity; ++p)
      dout += hex(window[shared->DoRegOffset + p], 2);
    return "shown size=" + std::to_string(shared->BlockSize) + " product=" + std::to_string(shared->ProductID) +
           " number=" + std::to_string(shared->DeviceNumber) + " di=" + di + " do=" + dout;
  }

  std::string write_do(std::uint32_t value) {
    const DEVICE_SHARED_DATA* shared = block();
    volatile std::uint8_t* window = window1();
    if (shared == nullptr || window == nullptr) return "error no mapping";
    window[shared->DoRegOffset] = static_cast<std::uint8_t>(value);
    return "did";
  }

  // Threads that send requests on the last handle for as long as the process
  // lives: they are never joined, the process ends under them.
  std::string hammer() {
    const DEVICE_SHARED_DATA* shared = block();
    if (shared == nullptr) return "error no mapping";
    const std::vector<std::vector<std::uint32_t>> requests{
        {IOCTL_COUNTER_START, kEventCounting, 0, shared->CntrChannelCount},
        {IOCTL_DI_SNAP_START, 12, 0, 1},
        {IOCTL_EVENT_DETACH}};
    user::DeviceFile* file = files_.back().get();
    for (const std::vector<std::uint32_t>& request : requests) {
      std::thread([file, request] {
        user::Overlapped overlapped;
        const auto input = std::as_bytes(std::span(request).subspan(1));
        for (;;) {
          std::uint32_t returned = 0;
          file->control(request[0], input, {}, returned, overlapped);
        }
      }).detach();
    }
    return "hammering";
  }

  std::u16string path_;
  std::vector<std::unique_ptr<user::DeviceFile>> files_;
  user::Overlapped overlapped_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_objects_client <device path>, commands on stdin\n");
    return 2;
  }
  const std::string path = argv[1];
  Session session(std::u16string(path.begin(), path.end()));
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string answer;
    try {
      answer = session.run(line);
    } catch (const std::exception& error) {
      answer = std::string("error ") + error.what();
    }
    std::cout << answer << std::endl;
  }
  // Leaves without closing: the handles go with the process, as a crashed client's do.
  std::_Exit(0);
}
