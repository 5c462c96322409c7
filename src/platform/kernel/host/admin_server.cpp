/*
 * Serves the admin channel: a listening seqpacket socket, an acceptor thread that admits only
 * peers running as the host's user or root, and one detached thread per connection that answers
 * one command per message. execute() splits a line into words, checks argument counts and number
 * ranges, and calls the KernelHost, either directly for board lifecycle verbs or through
 * with_board for input, counter, read and fault verbs. Each parse or host failure becomes an
 * "error <reason>" reply and the connection stays open. mutex_ guards stopping_, threads_ and
 * open_fds_. stop() shuts every socket down, joins the acceptor, then waits for threads_ to reach
 * zero.
 */
#include "platform/kernel/host/admin_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/board/board.h"
#include "platform/kernel/host/kernel_host.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/kernel/pool.h"

namespace zyn::khost {

namespace hp = host_protocol;

namespace {

// How long the acceptor waits before it tries again after a failure.
constexpr std::chrono::milliseconds kAcceptBackOff{100};

// Splits on any run of whitespace, so "di  1:4 0 3" still gives four words.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> result;
  std::istringstream stream{std::string(line)};
  for (std::string word; stream >> word;) result.push_back(word);
  return result;
}

// The whole text must be digits and no more than limit. "8" with limit 7, "-1", "3x" and "" all
// throw. "300" read as uint8_t overflows in from_chars and is also rejected.
template <class T>
T number(const std::string& text, T limit) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > limit) {
    throw std::invalid_argument("'" + text + "' is not a number from 0 to " + std::to_string(limit));
  }
  return value;
}

// stod must use every character: "1e3" gives 1000, while "1000hz" is rejected. The exceptions stod
// throws are caught here so they give the same message.
double real(const std::string& text) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty()) throw std::invalid_argument("'" + text + "' is not a number");
  return value;
}

// Accepts only "0" or "1".
bool level(const std::string& text) { return number<unsigned>(text, 1) == 1; }

void expect(const std::vector<std::string>& args, std::size_t count, std::string_view usage) {
  if (args.size() != count) throw std::invalid_argument("usage: " + std::string(usage));
}

// args[2] names the fault. Later words are name=value pairs, and a repeated name keeps its last
// value: "window=2 count=5" gives window 2, value 0, count 5. A word without '=' has an empty
// value, which number() rejects.
board::Fault fault_from(const std::vector<std::string>& args) {
  const auto kind = board::fault_kind_from_name(args[2]);
  if (!kind) throw std::invalid_argument("unknown fault '" + args[2] + "'");
  board::Fault fault{*kind, 0, 0, 0};
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string& field = args[i];
    const std::size_t equals = field.find('=');
    const std::string name = field.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : field.substr(equals + 1);
    if (name == "window") {
      fault.window = number<std::uint32_t>(value, 0xFFFFFFFF);
    } else if (name == "value") {
      fault.value = number<std::uint32_t>(value, 0xFFFFFFFF);
    } else if (name == "count") {
      fault.count = number<std::uint32_t>(value, 0xFFFFFFFF);
    } else {
      throw std::invalid_argument("unknown fault field '" + field + "' (known: window=, value=, count=)");
    }
  }
  return fault;
}

// The host calls return an empty string on success and a reason on failure; this turns either into
// the reply text.
std::string answer(const std::string& failure, const std::string& body = {}) {
  return failure.empty() ? "ok\n" + body : "error " + failure;
}

}  // namespace

AdminServer::AdminServer(KernelHost& host, const std::filesystem::path& socket)
    : host_(host), socket_path_(socket), listen_fd_(hp::listen_seqpacket(socket, 0600)) {
  if (listen_fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot listen on " + socket.string());
  // Started only after the listen check, so the acceptor never runs on a failed socket.
  acceptor_ = std::thread([this] { accept_loop(); });
}

AdminServer::~AdminServer() { stop(); }

// stopping_ makes a second call return at once. Shutting the client sockets under the lock ends
// their blocked receives, so each serve thread leaves its loop.
void AdminServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The join comes before close so the acceptor never calls accept on a closed or reused
  // descriptor.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  ::unlink(socket_path_.c_str());
  std::unique_lock lock(mutex_);
  // Serve threads are detached and use host_ and this object's members, so stop(), and with it the
  // destructor, must not return while any still runs.
  idle_.wait(lock, [&] { return threads_ == 0; });
}

void AdminServer::accept_loop() {
  while (true) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // The accept that shutdown breaks in stop() fails here; stopping_ is checked first so the loop
    // then ends instead of retrying.
    if (fd < 0) {
      const int error = errno;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      // Out of descriptors (or any other passing failure): the owner's
      // command waits until the clients give some back.
      if (error != EINTR && error != ECONNABORTED) std::this_thread::sleep_for(kAcceptBackOff);
      continue;
    }
    // Owner only: the socket's mode keeps others out, the peer's credentials confirm it.
    ucred peer{};
    socklen_t length = sizeof peer;
    // The peer passes when its uid is the host's effective uid or 0, and it fails when the
    // credentials cannot be read.
    const bool owner = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                       (peer.uid == ::geteuid() || peer.uid == 0);
    // The lock covers the whole decision. Either stop() later finds this fd in open_fds_ and shuts
    // it, or the acceptor sees stopping_ and closes it.
    std::lock_guard lock(mutex_);
    if (stopping_ || !owner) {
      ::close(fd);
      if (stopping_) return;
      continue;
    }
    try {
      // The new thread needs mutex_, which is held here, before it can decrement threads_ or erase
      // fd. So it cannot undo them before they are added below.
      std::thread([this, fd] { serve(fd); }).detach();
    } catch (const std::system_error&) {
      ::close(fd);
      continue;
    }
    ++threads_;
    open_fds_.insert(fd);
  }
}

void AdminServer::serve(int fd) {
  // A command longer than 4096 bytes arrives truncated and is answered with an error, not run.
  std::vector<std::byte> buffer(4096);
  while (true) {
    hp::ReceivedMessage received;
    if (!hp::receive_message(fd, buffer, received) || received.length == 0) break;
    if (received.descriptor >= 0) ::close(received.descriptor);
    const std::string reply =
        received.truncated ? "error command too long"
                           : execute(std::string_view(reinterpret_cast<const char*>(buffer.data()), received.length));
    // The reply is cut to one message's limit, so a long devices or handles list loses its tail.
    const std::string_view text = std::string_view(reply).substr(0, hp::kMaxMessage);
    if (!hp::send_message(fd, std::as_bytes(std::span(text)))) break;
  }
  std::lock_guard lock(mutex_);
  open_fds_.erase(fd);
  ::close(fd);
  // The last thread to finish wakes stop().
  if (--threads_ == 0) idle_.notify_all();
}

std::string AdminServer::execute(std::string_view command) {
  const std::vector<std::string> args = words(command);
  if (args.empty()) return "error empty command";
  const std::string& verb = args[0];
  try {
    // An empty failure string gives an "ok" answer.
    if (verb == "status") return answer({}, "ready\n");
    if (verb == "devices") {
      std::string body;
      for (const DeviceEntry& entry : host_.devices()) {
        // Ten tab-separated fields, with "-" for each empty text field, the layout
        // AdminClient::devices expects.
        body += to_string(entry.address) + "\t" + std::to_string(entry.switch_value) + "\t" + entry.instance_id +
                "\t" + (entry.interface_path.empty() ? "-" : entry.interface_path) + "\t" +
                std::to_string(entry.device_number) + "\t" + board_state_name(entry.state) + "\t" +
                (entry.interrupt_line_disabled ? "line-disabled" : "line-enabled") + "\t" + entry.service + "\t" +
                (entry.firmware_rejected.empty() ? "-" : entry.firmware_rejected) + "\t" +
                (entry.start_failure.empty() ? "-" : entry.start_failure) + "\n";
      }
      return answer({}, body);
    }
    if (verb == "handles") {
      std::string body;
      for (const OpenHandle& handle : host_.io_server().open_handles()) {
        char access[16];
        // Written as 0x followed by eight upper-case hex digits, for example 0x001F01FF.
        std::snprintf(access, sizeof access, "0x%08X", handle.granted_access);
        body += std::to_string(handle.process_id) + "\t" + std::to_string(handle.handle) + "\t" + access + "\t" +
                handle.device + "\n";
      }
      return answer({}, body);
    }
    if (verb == "counts") {
      const HandleCounts counts = host_.io_server().counts();
      return answer({}, "pool\t" + std::to_string(kf::pool_allocation_count()) + "\nprocesses\t" +
                            std::to_string(counts.processes) + "\nrecords\t" + std::to_string(counts.records) +
                            "\nfiles\t" + std::to_string(counts.files) +
                            "\nevents\t" + std::to_string(counts.events) + "\n");
    }
    if (verb == "add") {
      expect(args, 2, "add switch=S,bus=B,slot=D[,function=F][,order=W:W:W:W]");
      // A bad board text throws std::invalid_argument, which the catch below turns into the reply.
      return answer(host_.add_board(parse_board_argument(args[1])));
    }
    // Each remaining verb takes the address as its second word, and it is parsed before the verb
    // is matched. "foo" alone gets a usage error, while "foo 1:4" reaches the unknown-command
    // answer.
    if (args.size() < 2) throw std::invalid_argument("usage: " + verb + " <bus:slot[.function]> ...");
    const BoardAddress address = parse_board_address(args[1]);
    if (verb == "stop") return answer(host_.stop_board(address));
    if (verb == "restart") {
      std::string note;
      // Only a third word of exactly "cold" makes a cold restart; any other extra words are
      // ignored.
      const std::string failure = host_.restart_board(address, args.size() > 2 && args[2] == "cold", note);
      return answer(failure, note.empty() ? std::string() : note + "\n");
    }
    if (verb == "surprise-remove") return answer(host_.surprise_remove_board(address));

    std::string body;
    // body is passed by reference, so a number that a read verb writes into it during with_board
    // is what the answer sends.
    auto on_board = [&](auto&& fn) { return answer(host_.with_board(address, fn), body); };
    if (verb == "di") {
      expect(args, 4, "di <address> <port> <value>");
      // The port and the value each range from 0 to 255.
      return on_board([&](board::Board& b) { b.set_di(number<std::size_t>(args[2], 255), number<std::uint8_t>(args[3], 255)); });
    }
    if (verb == "di-bit") {
      expect(args, 5, "di-bit <address> <port> <bit> <0|1>");
      return on_board([&](board::Board& b) {
        // The bit ranges from 0 to 7, and the level is 0 or 1.
        b.set_di_bit(number<std::size_t>(args[2], 255), number<unsigned>(args[3], 7), level(args[4]));
      });
    }
    if (verb == "pulse-di") {
      expect(args, 5, "pulse-di <address> <port> <bit> <count>");
      return on_board([&](board::Board& b) {
        b.pulse_di(number<std::size_t>(args[2], 255), number<unsigned>(args[3], 7),
                   number<std::size_t>(args[4], 1000000));
      });
    }
    if (verb == "pulse-train") {
      expect(args, 5, "pulse-train <address> <counter> <hz> <duty>");
      return on_board([&](board::Board& b) {
        // hz and duty go through as any doubles; no range is checked here.
        b.feed_pulse_train(number<std::size_t>(args[2], 255), real(args[3]), real(args[4]));
      });
    }
    if (verb == "pulses") {
      expect(args, 4, "pulses <address> <counter> <count>");
      return on_board([&](board::Board& b) {
        // The count is capped at 2^40.
        b.feed_pulses(number<std::size_t>(args[2], 255), number<std::uint64_t>(args[3], 1ull << 40));
      });
    }
    if (verb == "counter-input" || verb == "gate") {
      expect(args, 4, verb + " <address> <counter> <0|1>");
      return on_board([&](board::Board& b) {
        const std::size_t counter = number<std::size_t>(args[2], 255);
        // Both verbs share one argument layout, and the verb chooses which board call is made.
        if (verb == "gate") {
          b.set_counter_gate(counter, level(args[3]));
        } else {
          b.set_counter_input(counter, level(args[3]));
        }
      });
    }
    if (verb == "wire") {
      expect(args, 4, "wire <address> <from> <to>");
      return on_board([&](board::Board& b) {
        b.wire_timer_output(number<std::size_t>(args[2], 255), number<std::size_t>(args[3], 255));
      });
    }
    if (verb == "read-di" || verb == "read-do") {
      expect(args, 3, verb + " <address> <port>");
      return on_board([&](board::Board& b) {
        const std::size_t port = number<std::size_t>(args[2], 255);
        // Answers a single number line, such as "3\n".
        body = std::to_string(verb == "read-di" ? b.di(port) : b.do_output(port)) + "\n";
      });
    }
    if (verb == "line-raised") {
      expect(args, 2, "line-raised <address>");
      return on_board([&](board::Board& b) {
        const auto since_epoch = b.line_raised_at().time_since_epoch();
        // Nanoseconds since the clock's epoch, which AdminClient::line_raised_at turns back into a
        // time point.
        body = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()) + "\n";
      });
    }
    if (verb == "fault") {
      if (args.size() < 3) throw std::invalid_argument("usage: fault <address> <name> [window=N] [value=N] [count=N]");
      // The fault is parsed before the board is touched, so a bad field leaves the board
      // unchanged.
      const board::Fault fault = fault_from(args);
      return on_board([&](board::Board& b) { b.inject(fault); });
    }
    if (verb == "clear-fault") {
      expect(args, 3, "clear-fault <address> <name>");
      const auto kind = board::fault_kind_from_name(args[2]);
      if (!kind) throw std::invalid_argument("unknown fault '" + args[2] + "'");
      return on_board([&](board::Board& b) { b.clear_fault(*kind); });
    }
    if (verb == "clear-faults") {
      expect(args, 2, "clear-faults <address>");
      return on_board([&](board::Board& b) { b.clear_faults(); });
    }
    return "error unknown command '" + verb + "'";
  } catch (const std::exception& error) {
    // The exception's text becomes the reason, for example "error usage: di <address> <port>
    // <value>".
    return std::string("error ") + error.what();
  }
}

}  // namespace zyn::khost
