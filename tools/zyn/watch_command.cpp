// zyn watch: arm DI events with a snapshot range and print each event as it arrives.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>

#include "board_session.h"
#include "commands.h"
#include "stop_signal.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

constexpr std::size_t kSnapshotRecordBytes = 16;

struct EventName {
  const char* prefix;
  std::uint32_t base;
  std::uint32_t step;
};

constexpr EventName kEventNames[] = {
    {"di-interrupt", 12, 8},
    {"status-change", 268, 1},
    {"pattern-match", 300, 1},
};

struct WatchedEvent {
  std::string name;
  std::uint32_t id = 0;
  ZynEventHandle handle = 0;
  const volatile std::uint8_t* snapshot = nullptr;
  std::uint64_t seen = 0;
};

// "di-interrupt:0" (12), "status-change:1" (269), "pattern-match:0" (300), or an identifier.
WatchedEvent parse_event(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    const auto id = static_cast<std::uint32_t>(parse_unsigned(text, 0xFFFFFFFF, "event"));
    for (const EventName& name : kEventNames) {
      if (id >= name.base && (id - name.base) % name.step == 0 && (id - name.base) / name.step < 12)
        return {std::string(name.prefix) + ":" + std::to_string((id - name.base) / name.step), id};
    }
    return {"event " + text, id};
  }
  const std::string prefix = text.substr(0, colon);
  for (const EventName& name : kEventNames) {
    if (prefix != name.prefix) continue;
    const auto k = static_cast<std::uint32_t>(parse_unsigned(text.substr(colon + 1), 11, prefix + " channel"));
    return {text, name.base + name.step * k};
  }
  throw UsageError("unknown event '" + text + "' (di-interrupt:K, status-change:P, pattern-match:P or an identifier)");
}

std::string clock_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(millis));
  return text;
}

struct WatchOptions {
  int number = 0;
  std::vector<std::string> events;
  std::vector<std::uint32_t> snapshot{0, 2};
  std::uint64_t count = 0;
  double timeout = 0;
};

void report_event(WatchedEvent& event, std::uint32_t snapshot_count, std::uint32_t status, const Output& output) {
  std::vector<std::uint8_t> bytes(std::min<std::size_t>(snapshot_count, kSnapshotRecordBytes));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = event.snapshot ? event.snapshot[i] : 0;
  ++event.seen;
  const std::string time = clock_text();
  Json snapshot = Json::array();
  for (const std::uint8_t byte : bytes) snapshot.push(Json(std::uint32_t{byte}));
  const Json json = Json::object()
                        .set("time", time)
                        .set("event", event.name)
                        .set("id", event.id)
                        .set("snapshot", snapshot)
                        .set("status", status)
                        .set("count", event.seen);
  output.emit(json, [&](std::ostream& out) {
    out << time << "  " << event.name << " (" << event.id << ")  snapshot " << hex_bytes(bytes) << "  count "
        << event.seen << "\n";
  });
}

void watch(const WatchOptions& options, const Output& output) {
  if (options.snapshot.size() != 2) throw UsageError("--snapshot takes START,COUNT");
  std::vector<WatchedEvent> events;
  for (const std::string& text : options.events) events.push_back(parse_event(text));
  BoardSession board(options.number, Access::Control);
  const EntryPoints& entries = board.entries();
  const auto get_handle = HostLibrary::require(entries.event_get_handle, "ZynEventGetHandle");
  const auto snap_start = HostLibrary::require(entries.di_snap_start, "ZynDiSnapStart");
  const auto last_status = HostLibrary::require(entries.event_get_last_status, "ZynEventGetLastStatus");
  const auto clear_flag = HostLibrary::require(entries.event_clear_flag, "ZynEventClearFlag");
  const std::string board_text = "board " + std::to_string(options.number);
  for (WatchedEvent& event : events) {
    check(get_handle(board.dio(), event.id, &event.handle), board_text + ": event " + event.name);
    const std::uint8_t* record = nullptr;
    check(snap_start(board.dio(), event.id, options.snapshot[0], options.snapshot[1], &record),
          board_text + ": arming " + event.name);
    event.snapshot = record;
  }
  Json armed = Json::array();
  std::string names;
  for (const WatchedEvent& event : events) {
    armed.push(Json(event.name));
    names += (names.empty() ? "" : ", ") + event.name + " (" + std::to_string(event.id) + ")";
  }
  output.emit(Json::object().set("device", options.number).set("armed", armed), [&](std::ostream& out) {
    out << "Watching board " << options.number << ": " << names << "; snapshot of DI ports "
        << options.snapshot[0] << ".." << options.snapshot[0] + options.snapshot[1] - 1
        << (options.count ? "; until " + std::to_string(options.count) + " events" : "; Ctrl-C ends") << "\n";
  });

  const StopSignal stop;
  std::vector<pollfd> descriptors;
  for (const WatchedEvent& event : events) descriptors.push_back({static_cast<int>(event.handle), POLLIN, 0});
  descriptors.push_back({stop.descriptor(), POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout);
  std::uint64_t total = 0;
  while (options.count == 0 || total < options.count) {
    int wait_ms = -1;
    if (options.timeout > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      wait_ms = static_cast<int>(left.count());
    }
    if (::poll(descriptors.data(), descriptors.size(), wait_ms) < 0) {
      if (errno == EINTR) continue;
      throw ToolError(std::string("waiting for events: ") + std::strerror(errno));
    }
    if (descriptors.back().revents != 0) break;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if ((descriptors[i].revents & POLLIN) == 0) continue;
      std::uint64_t signalled = 0;
      if (::read(descriptors[i].fd, &signalled, sizeof signalled) != sizeof signalled) continue;
      std::uint32_t status = 0;
      std::uint32_t extra = 0;
      check(last_status(board.dio(), events[i].id, &status, &extra), board_text + ": status of " + events[i].name);
      check(clear_flag(board.dio(), events[i].id, 0, 0), board_text + ": clearing " + events[i].name);
      report_event(events[i], options.snapshot[1], status, output);
      ++total;
    }
  }
  if (options.count != 0 && total < options.count) {
    throw ToolError("board " + std::to_string(options.number) + ": " + std::to_string(total) + " of " +
                    std::to_string(options.count) + " events arrived before the end");
  }
}

}  // namespace

void add_watch_command(CLI::App& app, Output& output) {
  auto options = std::make_shared<WatchOptions>();
  CLI::App* command = add_leaf(
      app, "watch",
      "arm DI events with a snapshot of DI ports, then print each event as it arrives (time, event, snapshot bytes, "
      "count) until Ctrl-C, --count or --timeout. Events: di-interrupt:K (identifier 12+8K), status-change:P "
      "(268+P), pattern-match:P (300+P), or an identifier. Needs control of the board; with --json one JSON "
      "document per line.",
      output);
  command->add_option("N", options->number, "device number")->required();
  command->add_option("EVENT", options->events, "the events to arm")->required();
  command->add_option("--snapshot", options->snapshot, "START,COUNT: the DI ports captured with each event")
      ->delimiter(',')
      ->expected(2)
      ->capture_default_str();
  command->add_option("--count", options->count, "end after this many events (an error if they do not all arrive)");
  command->add_option("--timeout", options->timeout, "end after this many seconds");
  command->callback([&output, options] { watch(*options, output); });
}

}  // namespace zyn::cli
