/*
 * Talks to the kernel host's admin channel over a seqpacket socket, where each command is one
 * message and each answer one message that starts with "ok\n" or "error ". command() sends a line
 * and blocks for its reply. The typed queries split the reply body into tab-separated rows and
 * skip any row whose field count is wrong. Replies carry no tag, so each send() must be matched by
 * exactly one answer(), in order.
 */
#include "platform/kernel/host/admin_client.h"

#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <system_error>

#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/seqpacket.h"

namespace zyn::khost {

namespace hp = host_protocol;

namespace {

// Splits an answer body into lines, then each line into tab fields: "a\tb\nc\n" gives
// {{"a","b"},{"c"}}. A final newline adds no empty row, because getline stops at the end of the
// text.
std::vector<std::vector<std::string>> rows(const std::string& body) {
  std::vector<std::vector<std::string>> result;
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    result.push_back(std::move(fields));
  }
  return result;
}

// Joins words with single spaces: {"di", "1:4", "0", "3"} gives "di 1:4 0 3".
std::string join(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (std::string_view part : parts) {
    if (!line.empty()) line += ' ';
    line += part;
  }
  return line;
}

}  // namespace

AdminClient::AdminClient(const std::filesystem::path& state_directory)
    : fd_(hp::connect_seqpacket(hp::admin_socket_path(state_directory))) {
  // A negative descriptor means the connection failed, so a client object is never left without a
  // channel.
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot reach the kernel host's admin channel");
}

AdminClient::~AdminClient() { ::close(fd_); }

std::string AdminClient::command(std::string_view line) {
  send(line);
  return answer();
}

void AdminClient::send(std::string_view line) {
  if (!hp::send_message(fd_, std::as_bytes(std::span(line)))) {
    throw std::system_error(errno, std::generic_category(), "the kernel host's admin channel closed");
  }
}

std::string AdminClient::answer() {
  // Sized to the protocol's largest message so that any reply fits; it is cut to the received
  // length below.
  std::string reply(hp::kMaxMessage, '\0');
  hp::ReceivedMessage received;
  // A zero-length message counts as a closed channel. errno may still be 0 then, so EPIPE is
  // reported instead and the error never reads as success.
  if (!hp::receive_message(fd_, std::as_writable_bytes(std::span(reply)), received) || received.length == 0) {
    throw std::system_error(errno == 0 ? EPIPE : errno, std::generic_category(), "the kernel host's admin channel closed");
  }
  // A descriptor sent along with the reply is not used here; it is closed so that it does not
  // leak.
  if (received.descriptor >= 0) ::close(received.descriptor);
  reply.resize(received.length);
  // Given "ok\n5\n", this returns "5\n". Any other reply raises AdminError, with an "error "
  // prefix stripped or the whole text kept.
  if (reply.starts_with("ok\n")) return reply.substr(3);
  throw AdminError(reply.starts_with("error ") ? reply.substr(6) : reply);
}

std::vector<AdminDevice> AdminClient::devices() {
  std::vector<AdminDevice> devices;
  for (const auto& row : rows(command("devices"))) {
    // Ten fields, matching the server's devices rows. "-" marks an empty text field, and field 6
    // is true only for "line-disabled".
    if (row.size() != 10) continue;
    devices.push_back({row[0], static_cast<unsigned>(std::stoul(row[1])), row[2], row[3] == "-" ? "" : row[3],
                       std::stoi(row[4]), row[5], row[6] == "line-disabled", row[7], row[8] == "-" ? "" : row[8],
                       row[9] == "-" ? "" : row[9]});
  }
  return devices;
}

std::vector<AdminHandle> AdminClient::handles() {
  std::vector<AdminHandle> handles;
  for (const auto& row : rows(command("handles"))) {
    if (row.size() != 4) continue;
    // The server writes access as "0x%08X". stoul with base 16 accepts the 0x prefix, so
    // "0x001F01FF" parses.
    handles.push_back({static_cast<std::uint32_t>(std::stoul(row[0])), std::stoull(row[1]),
                       static_cast<std::uint32_t>(std::stoul(row[2], nullptr, 16)), row[3]});
  }
  return handles;
}

AdminCounts AdminClient::counts() {
  AdminCounts counts;
  for (const auto& row : rows(command("counts"))) {
    if (row.size() != 2) continue;
    // Names this client does not know are ignored. A value that is not a number makes stoull
    // throw.
    const std::size_t value = std::stoull(row[1]);
    if (row[0] == "pool") counts.pool_allocations = value;
    if (row[0] == "processes") counts.processes = value;
    if (row[0] == "records") counts.records = value;
    if (row[0] == "files") counts.files = value;
    if (row[0] == "events") counts.events = value;
  }
  return counts;
}

void AdminClient::add_board(std::string_view board) { command(join({"add", board})); }
void AdminClient::stop_board(std::string_view address) { command(join({"stop", address})); }
std::string AdminClient::restart_board(std::string_view address, bool cold) {
  std::string note = command(cold ? join({"restart", address, "cold"}) : join({"restart", address}));
  while (!note.empty() && note.back() == '\n') note.pop_back();
  return note;
}
void AdminClient::surprise_remove_board(std::string_view address) { command(join({"surprise-remove", address})); }

void AdminClient::set_di(std::string_view address, unsigned port, unsigned value) {
  command(join({"di", address, std::to_string(port), std::to_string(value)}));
}

void AdminClient::feed_pulse_train(std::string_view address, unsigned counter, double hz, double duty) {
  std::ostringstream line;
  // The stream prints doubles in default format (six significant digits), so 1000 and 0.5 are sent
  // as "1000" and "0.5".
  line << "pulse-train " << address << ' ' << counter << ' ' << hz << ' ' << duty;
  command(line.str());
}

void AdminClient::inject_fault(std::string_view address, std::string_view fault_command) {
  command(join({"fault", address, fault_command}));
}

unsigned AdminClient::do_output(std::string_view address, unsigned port) {
  // The reply "3\n" parses as 3, because stoul stops at the newline.
  return static_cast<unsigned>(std::stoul(command(join({"read-do", address, std::to_string(port)}))));
}

std::chrono::steady_clock::time_point AdminClient::line_raised_at(std::string_view address) {
  using Clock = std::chrono::steady_clock;
  // The server sends nanoseconds since the steady clock's epoch; a reply of 0 gives the epoch
  // itself.
  const std::chrono::nanoseconds since_epoch{std::stoll(command(join({"line-raised", address})))};
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(since_epoch));
}

}  // namespace zyn::khost
