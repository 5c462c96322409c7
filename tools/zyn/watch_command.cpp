// zyn watch: arm events (DI events with a snapshot range) and print each event
// as it arrives, with the number of board occurrences it stands for: a waiter
// is woken once per clearing of the event's flag, so occurrences that come
// while a wake-up is pending are merged into it. The driver counts them.
//
// A wake-up is taken in this order: the descriptor's signal, the last status,
// the clearing of the flag, then the driver's count and the snapshot. An
// occurrence that comes after the clearing signals again, so none is left
// without a wake-up; one that comes between the clearing and the count is
// reported now, and its own wake-up then reports no further occurrence.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "board_name.h"
#include "board_session.h"
#include "clock_text.h"
#include "commands.h"
#include "property_value.h"
#include "stop_signal.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

constexpr std::size_t kSnapshotRecordBytes = 16;
constexpr std::chrono::milliseconds kReachableCheck{500};

struct WatchedEvent {
  EventInfo event;
  ZynEventHandle handle = 0;
  bool has_snapshot = false;
  std::uint64_t seen = 0;
  // The driver's occurrence count when the last wake-up was reported.
  std::uint64_t occurrences = 0;
};

struct WatchOptions {
  std::string board;
  std::vector<std::string> events;
  std::vector<std::uint32_t> snapshot{0, 2};
  std::uint64_t count = 0;
  double timeout = 0;
};

void report_event(WatchedEvent& event, const std::vector<std::uint8_t>& bytes, std::uint32_t status,
                  std::uint64_t merged, const Output& output) {
  ++event.seen;
  const std::string time = clock_text();
  Json snapshot = Json::array();
  for (const std::uint8_t byte : bytes) snapshot.push(Json(std::uint32_t{byte}));
  const Json json = Json::object()
                        .set("time", time)
                        .set("event", event.event.name)
                        .set("id", event.event.id)
                        .set("snapshot", snapshot)
                        .set("status", status)
                        .set("count", event.seen)
                        .set("occurrences", merged);
  output.emit(json, [&](std::ostream& out) {
    out << time << "  " << event.event.name << " (" << event.event.id << ")";
    if (event.has_snapshot) out << "  snapshot " << hex_bytes(bytes);
    out << "  count " << event.seen << "  occurrences " << merged << "\n";
  });
}

// The DI ports a snapshot captures must be ports of the board: a range past
// them is refused rather than cut short.
void check_snapshot_range(BoardSession& board, std::uint32_t start, std::uint32_t count) {
  const std::uint32_t ports = board.di_ports();
  if (start < ports && count <= ports - start) return;
  throw ToolError("board " + std::to_string(board.number()) + ": the snapshot of DI ports " + std::to_string(start) +
                      ".." + std::to_string(std::uint64_t{start} + count - 1) + " is past the board's " +
                      std::to_string(ports) + " DI ports (0.." + std::to_string(ports == 0 ? 0 : ports - 1) + ")",
                  ZYN_RESULT_OUT_OF_RANGE);
}

void watch(const WatchOptions& options, const Output& output) {
  if (options.snapshot.size() != 2) throw UsageError("--snapshot takes START,COUNT");
  if (options.snapshot[1] == 0) throw UsageError("--snapshot: COUNT must be at least 1");
  std::vector<WatchedEvent> events;
  bool any_dio_event = false;
  for (const std::string& text : options.events) {
    events.push_back({find_event(text), 0, false, 0});
    any_dio_event = any_dio_event || events.back().event.object == ObjectKind::Dio;
  }
  const int number = board_number(options.board);
  // DI events are armed with control of the board; the device's property-changed event needs none.
  BoardSession board(number, any_dio_event ? Access::Control : Access::ReadOnly);
  if (any_dio_event) check_snapshot_range(board, options.snapshot[0], options.snapshot[1]);
  const EntryPoints& entries = board.entries();
  const auto get_handle = HostLibrary::require(entries.event_get_handle, "ZynEventGetHandle");
  const auto snap_start = HostLibrary::require(entries.di_snap_start, "ZynDiSnapStart");
  const auto last_status = HostLibrary::require(entries.event_get_last_status, "ZynEventGetLastStatus");
  const auto clear_flag = HostLibrary::require(entries.event_clear_flag, "ZynEventClearFlag");
  const auto get_counts = HostLibrary::require(entries.event_get_counts, "ZynEventGetCounts");
  const auto snap_read = HostLibrary::require(entries.di_snap_read, "ZynDiSnapRead");
  const std::string board_text = "board " + std::to_string(number);
  for (WatchedEvent& watched : events) {
    const EventInfo& event = watched.event;
    const ZynHandle object = object_handle(board, event.object);
    check(get_handle(object, event.id, &watched.handle), board_text + ": event " + event.name);
    check(get_counts(object, event.id, &watched.occurrences, nullptr), board_text + ": counts of " + event.name);
    if (event.object != ObjectKind::Dio) continue;
    check(snap_start(object, event.id, options.snapshot[0], options.snapshot[1], nullptr),
          board_text + ": arming " + event.name);
    watched.has_snapshot = true;
  }
  Json armed = Json::array();
  std::string names;
  for (const WatchedEvent& watched : events) {
    armed.push(Json(watched.event.name));
    names += (names.empty() ? "" : ", ") + watched.event.name + " (" + std::to_string(watched.event.id) + ")";
  }
  output.emit(Json::object().set("device", number).set("armed", armed), [&](std::ostream& out) {
    out << "Watching board " << number << ": " << names;
    if (any_dio_event) {
      out << "; snapshot of DI ports " << options.snapshot[0] << ".." << options.snapshot[0] + options.snapshot[1] - 1;
    }
    out << (options.count ? "; until " + std::to_string(options.count) + " events" : "; Ctrl-C ends") << "\n";
  });

  const StopSignal stop;
  std::vector<pollfd> descriptors;
  for (const WatchedEvent& event : events) descriptors.push_back({static_cast<int>(event.handle), POLLIN, 0});
  descriptors.push_back({stop.descriptor(), POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout);
  std::uint64_t total = 0;
  while (options.count == 0 || total < options.count) {
    // Waits end every half second to see that the board is still there: a
    // kernel host that went away signals no event.
    int wait_ms = static_cast<int>(kReachableCheck.count());
    if (options.timeout > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      wait_ms = std::min(wait_ms, static_cast<int>(left.count()));
    }
    const int ready = ::poll(descriptors.data(), descriptors.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw ToolError(std::string("waiting for events: ") + std::strerror(errno));
    }
    if (ready == 0) {
      board.check_reachable();
      continue;
    }
    if (descriptors.back().revents != 0) break;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if ((descriptors[i].revents & POLLIN) == 0) continue;
      std::uint64_t signalled = 0;
      if (::read(descriptors[i].fd, &signalled, sizeof signalled) != sizeof signalled) continue;
      std::uint32_t status = 0;
      std::uint32_t extra = 0;
      const EventInfo& event = events[i].event;
      const ZynHandle object = object_handle(board, event.object);
      check(last_status(object, event.id, &status, &extra), board_text + ": status of " + event.name);
      check(clear_flag(object, event.id, 0, 0), board_text + ": clearing " + event.name);
      // Counted after the flag cleared: an occurrence the count misses signals again.
      std::uint64_t occurrences = 0;
      check(get_counts(object, event.id, &occurrences, nullptr), board_text + ": counts of " + event.name);
      std::vector<std::uint8_t> snapshot;
      if (events[i].has_snapshot) {
        snapshot.resize(std::min<std::size_t>(options.snapshot[1], kSnapshotRecordBytes));
        check(snap_read(object, event.id, static_cast<std::uint32_t>(snapshot.size()), snapshot.data()),
              board_text + ": snapshot of " + event.name);
      }
      const std::uint64_t merged = occurrences - events[i].occurrences;
      events[i].occurrences = occurrences;
      report_event(events[i], snapshot, status, merged, output);
      ++total;
    }
  }
  if (options.count != 0 && total < options.count) {
    throw ToolError("board " + std::to_string(number) + ": " + std::to_string(total) + " of " +
                    std::to_string(options.count) + " events arrived before the end");
  }
}

}  // namespace

void add_watch_command(CLI::App& app, Output& output) {
  auto options = std::make_shared<WatchOptions>();
  CLI::App* command = add_leaf(
      app, "watch",
      "arm events (DI events with a snapshot of DI ports), then print each event as it arrives (time, event, "
      "snapshot bytes, count, and the board occurrences merged into it) until Ctrl-C, --count or --timeout. Events are named below or given by identifier. "
      "DI events need control of the board; with --json one JSON document per line.",
      output);
  command->add_option("BOARD", options->board, kBoardHelp)->required();
  command->add_option("EVENT", options->events, "the events to arm")->required();
  command->add_option("--snapshot", options->snapshot, "START,COUNT: the DI ports captured with each event")
      ->delimiter(',')
      ->expected(2)
      ->capture_default_str();
  command->add_option("--count", options->count, "end after this many events (an error if they do not all arrive)")
      ->check(kWholeNumber);
  command->add_option("--timeout", options->timeout, "end after this many seconds")->check(CLI::NonNegativeNumber);
  command->footer(event_help());
  command->callback([&output, options] { watch(*options, output); });
}

}  // namespace zyn::cli
