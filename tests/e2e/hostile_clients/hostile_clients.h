#pragma once
// What the hostile-client tests share: clients in processes of their own, clients
// that speak the host protocol by hand (with and without a request ring), and the
// fixture whose kernel host must still serve another client after each test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <latch>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "common/board_registers.h"
#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/shared_block.h"
#include "kernel_host_process.h"
#include "platform/kernel/host/client_process.h"
#include "platform/kernel/host/io_server.h"
#include "platform/kernel/host/liveness_word.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/request_ring.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/kernel/interrupt_controller.h"
#include "platform/nt_status.h"
#include "platform/user/device_file.h"
#include "platform/user/event.h"

namespace zyn::hostile {

namespace hp = host_protocol;
using user::DeviceFile;

constexpr const char* kBoard = "switch=3,bus=1,slot=4";
constexpr const char* kAddress = "1:4";
constexpr std::uint32_t kShareAll = user::kShareRead | user::kShareWrite;

template <class T>
std::span<std::byte> writable(T& value) {
  return std::as_writable_bytes(std::span(&value, 1));
}

inline std::string opened(win::ErrorCode error) {
  char text[32];
  std::snprintf(text, sizeof text, "opened %08X\n", error);
  return text;
}

inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

template <class T>
T message_as(const std::array<std::byte, 256>& message) {
  T value;
  std::memcpy(&value, message.data(), sizeof value);
  return value;
}

// Where a client that speaks the protocol by hand sets aside its mapping area
// (it maps nothing there itself).
inline constexpr std::uint64_t kHandArea = 0x7e0000000000;
inline constexpr std::uint64_t kHandAreaLength = 1 << 24;

// Greets the host by hand: a process connection with the mapping area, and one
// thread connection of that process. False when either is refused.
inline bool connect_by_hand(const std::filesystem::path& state_directory, int& link, int& thread,
                            int* liveness = nullptr) {
  const auto socket = hp::io_socket_path(state_directory);
  link = hp::connect_seqpacket(socket);
  thread = hp::connect_seqpacket(socket);
  hp::Reply reply{};
  hp::ReceivedMessage received;
  const bool greeted =
      link >= 0 && thread >= 0 &&
      hp::send_message(link, hp::bytes_of(hp::Hello{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, 0, kHandArea,
                                                   kHandAreaLength})) &&
      hp::receive_message(link, writable(reply), received);
  // The process greeting's answer brings the host's liveness page.
  if (liveness != nullptr) {
    *liveness = received.descriptor;
  } else if (received.descriptor >= 0) {
    ::close(received.descriptor);
  }
  return greeted &&
         hp::send_message(thread,
                          hp::bytes_of(hp::Hello{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, reply.value, 0, 0})) &&
         hp::receive_message(thread, writable(reply), received) && reply.header.status == 0;
}

// A hostile_client in the background, its output in a file.
class Helper {
 public:
  explicit Helper(const std::vector<std::string>& arguments) : output_(scratch_.path() / "out") {
    std::vector<std::string> words{HOSTILE_CLIENT};
    words.insert(words.end(), arguments.begin(), arguments.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, STDOUT_FILENO);
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Helper() { kill(); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  std::string output() const {
    std::ifstream in(output_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool says(const std::string& part) const {
    return e2e::eventually([&] { return output().find(part) != std::string::npos; }, std::chrono::seconds(60));
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  e2e::TemporaryDirectory scratch_;
  std::filesystem::path output_;
  pid_t pid_ = -1;
};

// A client that speaks the protocol by hand: its process connection (with a
// mapping area the host places mappings in; this client makes none there) and
// one thread connection.
class RawClient {
 public:
  static constexpr std::uint64_t kArea = kHandArea;
  static constexpr std::uint64_t kAreaLength = kHandAreaLength;

  explicit RawClient(const std::filesystem::path& state_directory) {
    if (!connect_by_hand(state_directory, link_, thread_)) throw std::runtime_error("the raw client could not connect");
  }
  ~RawClient() { disconnect(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool create(const std::u16string& path, std::uint32_t desired_access) {
    const hp::Create request{{hp::MessageType::Create, 0, 0}, desired_access, kShareAll};
    return hp::send_message(thread_, hp::bytes_of(request), std::as_bytes(std::span(path)));
  }
  bool close(std::uint64_t handle) {
    return hp::send_message(thread_, hp::bytes_of(hp::CloseHandle{{hp::MessageType::Close, 0, 0}, handle}));
  }
  // Sends a request without waiting for room in the socket: false when the
  // host's side takes nothing now (errno EAGAIN) or has gone.
  bool control_now(std::uint64_t id, std::uint64_t file, std::uint32_t code, std::uint32_t output_length) {
    const hp::Control request{{hp::MessageType::Control, 0, id}, file, code, output_length, 0};
    return hp::send_message(thread_, hp::bytes_of(request), {}, -1, false);
  }
  // Opens the board (the mappings' descriptors closed unused); the handle, or 0.
  std::uint64_t open(const std::u16string& path, std::uint32_t desired_access) {
    if (!create(path, desired_access)) return 0;
    std::array<std::byte, 256> message{};
    std::vector<int> descriptors;
    while (next(message, descriptors)) {
      for (int fd : descriptors) ::close(fd);
      if (message_as<hp::Header>(message).type != hp::MessageType::Reply) continue;
      const auto reply = message_as<hp::Reply>(message);
      return reply.header.status == nt::kSuccess ? reply.value : 0;
    }
    return 0;
  }
  // The next message of the host, within a minute, with the descriptors that
  // came with it; false when none came.
  bool next(std::array<std::byte, 256>& message, std::vector<int>& descriptors) {
    std::array<int, hp::kMaxDescriptors> arrived{};
    std::size_t count = 0;
    hp::ReceivedMessage received;
    if (!hp::wait_readable(thread_, std::chrono::seconds(60)) ||
        !hp::receive_message(thread_, message, received, arrived, count) || received.length < sizeof(hp::Header)) {
      return false;
    }
    descriptors.assign(arrived.begin(), arrived.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
  }
  // Whether the host sent something, within a minute (left unread).
  bool answered() const { return hp::wait_readable(thread_, std::chrono::seconds(60)); }
  void disconnect() {
    for (int* fd : {&thread_, &link_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

 private:
  int link_ = -1;
  int thread_ = -1;
};


class HostileClients : public ::testing::Test {
 protected:
  explicit HostileClients(std::vector<std::string> arguments = {}, e2e::KernelHostLimits limits = {})
      : host_({.boards = {kBoard}, .driver = {}, .arguments = std::move(arguments)}, limits),
        path_(host_.admin()->devices().at(0).interface_path) {}

  void TearDown() override {
    EXPECT_TRUE(host_.running()) << host_.log();
    serves_another_client();
    const std::string log = host_.log();
    EXPECT_EQ(host_.stop(), 0) << log;
  }

  std::u16string wide_path() const { return std::u16string(path_.begin(), path_.end()); }

  win::ErrorCode control(DeviceFile& file, std::uint32_t code, std::span<std::byte> output) {
    std::uint32_t returned = 0;
    user::Overlapped overlapped;
    return file.control(code, {}, output, returned, overlapped);
  }

  // Another client lists the board, opens it with control and drives it: a DO
  // port written through its mapping reaches the board, a DI level set on the
  // board is read through it.
  void serves_another_client() {
    const auto devices = host_.admin()->devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].state, "started");
    std::unique_ptr<DeviceFile> file;
    ASSERT_EQ(DeviceFile::open(wide_path(), user::kGenericRead | user::kGenericWrite, kShareAll, file), 0u);
    SharedBlockAddress shared{};
    RegisterMappings windows{};
    ASSERT_EQ(control(*file, IOCTL_GET_SHARED_BLOCK, writable(shared)), 0u);
    ASSERT_EQ(control(*file, IOCTL_GET_REGISTER_MAPPINGS, writable(windows)), 0u);
    EXPECT_EQ(reinterpret_cast<const DEVICE_SHARED_DATA*>(shared.Address)->BlockSize, 3624u);
    auto* io = reinterpret_cast<volatile std::uint8_t*>(windows.Window1Address);
    io[board_regs::io::do_port(0)] = 0x5A;
    EXPECT_EQ(host_.admin()->do_output(kAddress, 0), 0x5Au);
    host_.admin()->set_di(kAddress, 0, 0xA5);
    EXPECT_EQ(io[board_regs::io::kDiPorts], 0xA5u);
  }

  // Opens the board in a process of its own; what it printed.
  std::string open_elsewhere() {
    return e2e::run_program(HOSTILE_CLIENT, {"open", path_}, std::chrono::seconds(60)).output;
  }

  e2e::KernelHostProcess host_;
  std::string path_;
};

// A client that speaks the protocol by hand and has a request ring: the ring as
// a well-behaved client uses it, and the same page mapped again for writing
// whatever a hostile one would.
class RingClient {
 public:
  explicit RingClient(const std::filesystem::path& state_directory) {
    if (!connect_by_hand(state_directory, link_, thread_)) {
      throw std::runtime_error("the ring client could not connect");
    }
  }
  ~RingClient() {
    if (raw_ != nullptr) ::munmap(raw_, hp::kRingBytes);
    for (const auto& [mapping, length] : mappings_) ::munmap(mapping, length);
    for (int fd : {thread_, link_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  RingClient(const RingClient&) = delete;
  RingClient& operator=(const RingClient&) = delete;

  // Asks for a ring with a message of its own making; the status, and the ring
  // mapped when one came.
  std::uint32_t open_ring(std::span<const std::byte> request) {
    hp::Reply reply{};
    hp::ReceivedMessage received;
    if (!hp::send_message(thread_, request) || !hp::wait_readable(thread_, std::chrono::seconds(60)) ||
        !hp::receive_message(thread_, writable(reply), received) || reply.header.type != hp::MessageType::Reply) {
      throw std::runtime_error("no answer to OpenRing");
    }
    if (received.descriptor >= 0) {
      memfd_size_errors_ = {::ftruncate(received.descriptor, 0) == 0 ? 0 : errno,
                            ::ftruncate(received.descriptor, 2 * hp::kRingBytes) == 0 ? 0 : errno};
      memfd_seal_error_ = ::fcntl(received.descriptor, F_ADD_SEALS, F_SEAL_WRITE) == 0 ? 0 : errno;
      ring_ = hp::ClientRing::map(received.descriptor);
      void* raw = ::mmap(nullptr, hp::kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, received.descriptor, 0);
      if (raw != MAP_FAILED) raw_ = static_cast<hp::RingLayout*>(raw);
      ::close(received.descriptor);
    }
    return reply.header.status;
  }
  std::uint32_t open_ring() {
    return open_ring(hp::bytes_of(hp::OpenRing{{hp::MessageType::OpenRing, 0, 0}, hp::kRingVersion, 0}));
  }

  // Opens the board on the socket, making the mappings the host sends (each
  // where it likes: this client uses none of them); the handle.
  std::uint64_t create(const std::u16string& path, std::uint32_t desired_access) {
    const hp::Create request{{hp::MessageType::Create, 0, 0}, desired_access, kShareAll};
    if (!hp::send_message(thread_, hp::bytes_of(request), std::as_bytes(std::span(path)))) return 0;
    std::array<std::byte, 256> message{};
    std::array<int, hp::kMaxDescriptors> descriptors{};
    std::size_t count = 0;
    hp::ReceivedMessage received;
    while (hp::wait_readable(thread_, std::chrono::seconds(60)) &&
           hp::receive_message(thread_, message, received, descriptors, count) &&
           received.length >= sizeof(hp::Header)) {
      const auto header = message_as<hp::Header>(message);
      if (header.type == hp::MessageType::Reply) {
        const auto reply = message_as<hp::Reply>(message);
        return reply.header.status == nt::kSuccess ? reply.value : 0;
      }
      const auto map = message_as<hp::Map>(message);
      for (std::size_t i = 0; i < count; ++i) {
        if (i < map.count) {
          void* mapping = ::mmap(nullptr, map.entries[i].length, PROT_READ, MAP_SHARED, descriptors[i],
                                 static_cast<off_t>(map.entries[i].offset));
          if (mapping != MAP_FAILED) mappings_.emplace_back(mapping, map.entries[i].length);
        }
        ::close(descriptors[i]);
      }
    }
    return 0;
  }

  // A call through the ring as the library makes it; the answer, or nothing
  // when none came within `looks` tenths of a second (a minute).
  std::optional<hp::ClientRing::Answer> call(const hp::ClientRing::Call& call, std::span<const std::byte> input,
                                             std::span<std::byte> output, int looks = 600) {
    if (ring_->post(call, input, output.size())) ring_doorbell();
    for (int look = 0; look < looks; ++look) {
      if (ring_->wait_answer(std::chrono::milliseconds(100))) return ring_->take_answer(output);
    }
    return std::nullopt;
  }
  bool ring_doorbell() { return hp::send_message(thread_, hp::bytes_of(hp::Header{hp::MessageType::RingDoorbell, 0, 0})); }

  // Whether the host closed this thread's connection (within a minute).
  bool closed_by_host() {
    std::array<std::byte, 256> message{};
    hp::ReceivedMessage received;
    while (hp::wait_readable(thread_, std::chrono::seconds(60))) {
      if (!hp::receive_message(thread_, message, received)) return true;
      if (received.descriptor >= 0) ::close(received.descriptor);
      if (received.length == 0) return true;
    }
    return false;
  }

  hp::RingLayout& raw() { return *raw_; }
  bool has_ring() const { return ring_ != nullptr && raw_ != nullptr; }
  std::pair<int, int> memfd_size_errors() const { return memfd_size_errors_; }
  int memfd_seal_error() const { return memfd_seal_error_; }

 private:
  int link_ = -1;
  int thread_ = -1;
  std::unique_ptr<hp::ClientRing> ring_;
  hp::RingLayout* raw_ = nullptr;
  std::pair<int, int> memfd_size_errors_{0, 0};
  int memfd_seal_error_ = 0;
  std::vector<std::pair<void*, std::size_t>> mappings_;
};

}  // namespace zyn::hostile
