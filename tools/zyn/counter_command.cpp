// zyn counter: start, read and reset the board's counter channels.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "board_name.h"
#include "board_session.h"
#include "commands.h"
#include "stop_signal.h"
#include "property_value.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

// The timer pulse's period counts ticks of 25 ns.
constexpr double kTickSeconds = 25e-9;
// How long the start loop may wait before it wakes. A wake with no reading due only probes the
// board through check_reachable.
constexpr std::chrono::milliseconds kReachableCheck{500};

// The options the counter subcommand's parser fills. readings and duration at 0 set no limit, and
// wait at 0 gives read a single reading. number is set by the callback from board, not by the
// parser.
struct CounterOptions {
  std::string board;
  int number = 0;
  std::string action;
  std::vector<std::string> words;
  std::string as = "count";
  double wait = 0;
  double hz = 0;
  std::optional<std::uint32_t> timer;
  double every = 1.0;
  std::uint64_t readings = 0;
  double duration = 0;
};

// A run of counter channels, start first. check_channels checks count against the board before the
// run is used.
struct ChannelRange {
  std::uint32_t start = 0;
  std::uint32_t count = 1;
};

// No words gives channel 0 with default_count channels, one word sets the start only, and two set
// both. On a four-counter board, read with no words covers 0..3, and read 2 covers counter 2
// alone.
ChannelRange range_of(const std::vector<std::string>& words, std::uint32_t default_count) {
  if (words.size() > 2) throw UsageError("give at most START and COUNT");
  ChannelRange range{0, default_count};
  if (!words.empty()) range.start = static_cast<std::uint32_t>(parse_unsigned(words[0], 0xFFFFFFFF, "start channel"));
  if (words.size() == 2) range.count = static_cast<std::uint32_t>(parse_unsigned(words[1], 0xFFFFFFFF, "channel count"));
  return range;
}

// Starts, reads and resets name the same channels: a channel past the board's
// counters is refused alike (reads would otherwise wrap it round silently).
void check_channels(const ChannelRange& range, std::uint32_t channels, int number) {
  // A zero count is refused as a usage error rather than as out of range.
  if (range.count == 0) throw UsageError("COUNT must be at least 1");
  // Testing start first keeps channels - start from wrapping, and comparing count against it keeps
  // start + count from overflowing. With 4 channels, start 2 count 2 passes and start 3 count 2
  // fails.
  if (range.start < channels && range.count <= channels - range.start) return;
  // The last channel is taken in 64 bits, so a start near the 32-bit limit is still named
  // correctly in the message.
  const std::uint64_t last = std::uint64_t{range.start} + range.count - 1;
  const std::string named = range.count == 1 ? "counter " + std::to_string(range.start)
                                             : "counters " + std::to_string(range.start) + ".." + std::to_string(last);
  throw ToolError("board " + std::to_string(number) + ": " + named + (range.count == 1 ? " is" : " are") +
                      " past the board's " + std::to_string(channels) + " counters (0.." +
                      std::to_string(channels == 0 ? 0 : channels - 1) + ")",
                  ZYN_RESULT_OUT_OF_RANGE);
}

// Only pulse reaches the last return, since read and reset never start a function.
const char* start_label(const std::string& action) {
  if (action == "count") return "event counting";
  if (action == "frequency") return "frequency measurement";
  if (action == "pwm") return "pulse-width measurement";
  return "timer pulse output";
}

// Each entry is returned as the pointer type of ZynEventCountStart, taking the counter handle,
// start and count. Any action other than the first three is taken as pulse.
decltype(&ZynEventCountStart) start_entry(const EntryPoints& entries, const std::string& action) {
  if (action == "count") return HostLibrary::require(entries.event_count_start, "ZynEventCountStart");
  if (action == "frequency") return HostLibrary::require(entries.frequency_measure_start, "ZynFrequencyMeasureStart");
  if (action == "pwm") return HostLibrary::require(entries.pwm_in_start, "ZynPwmInStart");
  return HostLibrary::require(entries.timer_pulse_start, "ZynTimerPulseStart");
}

// Gives the timer pulses of the range the period of `hz` through the library,
// before they start: the next start uses it.
void set_timer_frequency(BoardSession& board, const ChannelRange& range, double hz) {
  // The period in 25 ns ticks, rounded. 1 kHz gives 1 / (1000 × 25e-9) = 40000 ticks, 20 MHz gives
  // 2, and 0.01 Hz gives 4e9, just under the 32-bit limit.
  const double ticks = std::round(1.0 / (hz * kTickSeconds));
  // Writing the test as !(hz > 0) also refuses NaN. Fewer than 2 ticks, or more than fit in 32
  // bits, is outside the range the message names.
  if (!(hz > 0) || ticks < 2 || ticks > 0xFFFFFFFFu) {
    throw UsageError("--hz: " + Json(hz).dump() + " is outside the timer's range (0.01 Hz to 20 MHz)");
  }
  // Every channel of the range gets the same period.
  const std::vector<std::uint32_t> periods(range.count, static_cast<std::uint32_t>(ticks));
  check(HostLibrary::require(board.entries().timer_pulse_set_period, "ZynTimerPulseSetPeriod")(
            board.counter(), range.start, range.count, periods.data()),
        "board " + std::to_string(board.number()) + ": timer period of " +
            (range.count == 1 ? "counter " + std::to_string(range.start) : "the counters"));
}

// One pass over the range. values and lows hold one entry per channel, and adjusted records that
// the library answered with the adjusted-range warning.
struct Reading {
  std::vector<double> values;   // counts, hertz, or high periods
  std::vector<double> lows;     // pwm: low periods
  bool adjusted = false;
};

// Maps a start action to the form of its readings. pulse falls to pwm, but start never reads a
// pulse run.
const char* reading_form(const std::string& action) {
  if (action == "count") return "count";
  if (action == "frequency") return "frequency";
  return "pwm";
}

// Declared ahead because start calls them, and they are defined after reset.
Reading read_once(BoardSession& board, const std::string& as, const ChannelRange& range, std::uint32_t channels);
Json readings_json(const std::string& as, const Reading& reading, const ChannelRange& range, std::uint32_t channels,
                   std::string& text);

// The period is written before the start call because the start takes it up. With hz at 0, a pulse
// starts without zyn setting any period.
void start_function(BoardSession& board, const std::string& action, const ChannelRange& range, double hz) {
  if (action == "pulse" && hz > 0) set_timer_frequency(board, range, hz);
  check(start_entry(board.entries(), action)(board.counter(), range.start, range.count),
        "board " + std::to_string(board.number()) + ": starting " + start_label(action));
}

// Names the range for messages: "counter 2" or "counter 2..5".
std::string channels_text(const ChannelRange& range) {
  std::string text = "counter " + std::to_string(range.start);
  if (range.count > 1) text += ".." + std::to_string(range.start + range.count - 1);
  return text;
}

// Starts the function (and the timer pulse of --timer first), then holds the
// board: the driver stops the counters when the controlling open closes. A
// measuring function is read every --every seconds.
void start(const CounterOptions& options, const Output& output) {
  // Refused before the board is opened, like a non-positive or NaN --every on the next line.
  if (options.hz > 0 && options.action != "pulse" && !options.timer) {
    throw UsageError("--hz sets a timer pulse: use it with `pulse` or --timer");
  }
  if (!(options.every > 0)) throw UsageError("--every must be above 0");
  BoardSession board(options.number, Access::Control);
  const ChannelRange range = range_of(options.words, 1);
  // Both the range and the --timer channel are checked before anything starts, so a bad channel
  // leaves no counter running. The timer pulse then starts ahead of the function that may measure
  // it.
  const std::uint32_t channels = board.counter_channels();
  check_channels(range, channels, options.number);
  if (options.timer) check_channels({*options.timer, 1}, channels, options.number);
  if (options.timer) start_function(board, "pulse", {*options.timer, 1}, options.hz);
  // The main function gets hz only when it is the pulse itself; otherwise hz belongs to the
  // --timer channel.
  start_function(board, options.action, range, options.action == "pulse" ? options.hz : 0);

  Json started = Json::object().set("device", options.number).set("function", options.action)
                     .set("start", range.start).set("count", range.count);
  if (options.timer) started.set("timer", *options.timer);
  if (options.hz > 0) started.set("hz", options.hz);
  output.emit(started, [&](std::ostream& out) {
    if (options.timer) {
      out << "Board " << options.number << ": counter " << *options.timer << " drives a timer pulse"
          << (options.hz > 0 ? " at " + Json(options.hz).dump() + " Hz" : std::string()) << ".\n";
    }
    out << "Board " << options.number << ": " << channels_text(range) << " runs " << start_label(options.action)
        << (options.action == "pulse" && options.hz > 0 ? " at " + Json(options.hz).dump() + " Hz" : std::string())
        << "; it runs while zyn holds the board ("
        << (options.readings ? std::to_string(options.readings) + " readings" :
            options.duration > 0 ? Json(options.duration).dump() + " s" : std::string("Ctrl-C ends")) << ").\n";
  });

  const StopSignal stop;
  const auto begin = std::chrono::steady_clock::now();
  // The interval is cut to whole milliseconds: --every 1.5 gives 1500 ms.
  const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(options.every));
  const bool measuring = options.action != "pulse";
  // Waits end at least every half second to see that the board is still
  // there: a kernel host that went away is noticed within a second.
  auto next_reading = begin + interval;
  std::uint64_t taken = 0;
  while (options.readings == 0 || taken < options.readings) {
    const auto now = std::chrono::steady_clock::now();
    // The wait is the time to the next reading, never below 0 and never above 500 ms. With --every
    // 2, the loop wakes at 0.5, 1 and 1.5 s only to probe, and reads at 2 s.
    auto wait = std::min(kReachableCheck, std::max(std::chrono::milliseconds(0),
                                                   std::chrono::duration_cast<std::chrono::milliseconds>(next_reading - now)));
    // With --for, the loop ends once the deadline has passed, and a wait is cut short so the loop
    // wakes at the deadline.
    if (options.duration > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          begin + std::chrono::duration<double>(options.duration) - now);
      if (left.count() <= 0) break;
      wait = std::min(wait, left);
    }
    // A true answer from the stop signal ends the loop, and returning from start closes the board.
    if (stop.wait(wait)) break;
    // Due intervals are counted for pulse runs too, so --readings also ends a pulse run after that
    // many intervals.
    const bool due = std::chrono::steady_clock::now() >= next_reading;
    if (due) {
      next_reading += interval;
      ++taken;
    }
    // A pulse run, or a wake before the next reading, only checks that the board still answers.
    // check_reachable throws when it does not, which ends the command.
    if (!measuring || !due) {
      board.check_reachable();
      continue;
    }
    const std::string as = reading_form(options.action);
    const Reading reading = read_once(board, as, range, channels);
    // Seconds elapsed since begin stamp the reading, both in the JSON and as a right-aligned
    // "%6.2f s" prefix in the text.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::string text;
    Json json = readings_json(as, reading, range, channels, text);
    json.set("elapsed_s", elapsed);
    output.emit(json, [&](std::ostream& out) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%6.2f s  ", elapsed);
      out << stamp << text;
    });
  }
}

// Needs control of the board. With no words only counter 0 is reset, and the range is checked
// against the board's counters before the library is called.
void reset(const CounterOptions& options, const Output& output) {
  BoardSession board(options.number, Access::Control);
  const ChannelRange range = range_of(options.words, 1);
  check_channels(range, board.counter_channels(), options.number);
  check(HostLibrary::require(board.entries().counter_reset, "ZynCounterReset")(board.counter(), range.start,
                                                                              range.count),
        "board " + std::to_string(options.number) + ": resetting counters");
  output.emit(Json::object().set("device", options.number).set("reset", true).set("start", range.start).set("count", range.count),
              [&](std::ostream& out) {
                out << "Counter " << range.start;
                if (range.count > 1) out << ".." << range.start + range.count - 1;
                out << " of board " << options.number << " reset.\n";
              });
}


// n is the smaller of the range's count and the board's channels; after check_channels it equals
// the count. Frequency and pwm read doubles directly. Count reads event counts and raw reads the
// counter words, and both are widened to doubles. adjusted is true when the library answered with
// its adjusted-range warning, and any other failure throws.
Reading read_once(BoardSession& board, const std::string& as, const ChannelRange& range, std::uint32_t channels) {
  const std::uint32_t n = std::min(range.count, channels);
  Reading reading;
  const std::string what = "board " + std::to_string(board.number()) + ": reading counters";
  const EntryPoints& entries = board.entries();
  if (as == "frequency") {
    reading.values.resize(n);
    reading.adjusted = check(HostLibrary::require(entries.frequency_measure_read, "ZynFrequencyMeasureRead")(
                                 board.counter(), range.start, range.count, reading.values.data()),
                             what);
  } else if (as == "pwm") {
    reading.values.resize(n);
    reading.lows.resize(n);
    reading.adjusted = check(HostLibrary::require(entries.pwm_in_read, "ZynPwmInRead")(
                                 board.counter(), range.start, range.count, reading.values.data(), reading.lows.data()),
                             what);
  } else {
    std::vector<std::uint32_t> words(n);
    if (as == "raw") {
      reading.adjusted = check(HostLibrary::require(entries.counter_read, "ZynCounterRead")(
                                   board.counter(), range.start, range.count, words.data(), nullptr),
                               what);
    } else {
      reading.adjusted = check(HostLibrary::require(entries.event_count_read, "ZynEventCountRead")(
                                   board.counter(), range.start, range.count, words.data()),
                               what);
    }
    reading.values.assign(words.begin(), words.end());
  }
  return reading;
}

// True for an empty reading. read keeps polling while any channel shows 0.
bool all_nonzero(const Reading& reading) {
  for (const double value : reading.values)
    if (value == 0) return false;
  return true;
}

// Frequencies get Hz and pulse widths get seconds. Counts print as whole numbers, since they were
// read from 32-bit words.
std::string value_text(const std::string& as, double value) {
  std::ostringstream text;
  if (as == "frequency") {
    text << value << " Hz";
  } else if (as == "pwm") {
    text << value << " s";
  } else {
    text << static_cast<std::uint64_t>(value);
  }
  return text.str();
}

// Builds the JSON of a reading and, through text, the line the plain output prints. Channels are
// joined with "; ", each as "counter 2: 5", or for pwm "counter 2: high …, low …". A note follows
// on a second line when the range was adjusted.
Json readings_json(const std::string& as, const Reading& reading, const ChannelRange& range, std::uint32_t channels,
                   std::string& text) {
  Json list = Json::array();
  std::ostringstream out;
  for (std::size_t i = 0; i < reading.values.size(); ++i) {
    // Channel numbers wrap modulo the board's channel count, as the library wraps a range. With a
    // checked range this is start + i.
    const std::uint32_t channel = static_cast<std::uint32_t>((range.start + i) % channels);
    Json entry = Json::object().set("channel", channel);
    out << (i ? "; " : "") << "counter " << channel << ": ";
    if (as == "pwm") {
      entry.set("high_s", reading.values[i]).set("low_s", reading.lows[i]);
      out << "high " << value_text("pwm", reading.values[i]) << ", low " << value_text("pwm", reading.lows[i]);
    } else if (as == "frequency") {
      entry.set("hz", reading.values[i]);
      out << value_text(as, reading.values[i]);
    } else {
      entry.set("value", static_cast<std::uint64_t>(reading.values[i]));
      out << value_text(as, reading.values[i]);
    }
    list.push(std::move(entry));
  }
  out << "\n";
  if (reading.adjusted) out << "(the range was adjusted to the board's " << channels << " counters)\n";
  text = out.str();
  return Json::object().set("as", as).set("channels", list).set("adjusted", reading.adjusted);
}

// Opens the board read-only, so it works while another process controls it. With no words, every
// channel is read.
void read(const CounterOptions& options, const Output& output) {
  BoardSession board(options.number, Access::ReadOnly);
  const std::uint32_t channels = board.counter_channels();
  const ChannelRange range = range_of(options.words, options.words.empty() ? channels : 1);
  check_channels(range, channels, options.number);
  Reading reading = read_once(board, options.as, range, channels);
  // The deadline counts from after the first read. With --wait 0 it is already reached, so only
  // the first reading is printed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.wait);
  while (!all_nonzero(reading) && std::chrono::steady_clock::now() < deadline) {
    // Polls every 20 ms until every channel reads non-zero or the deadline passes; the last
    // reading is shown either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reading = read_once(board, options.as, range, channels);
  }
  std::string text;
  Json json = readings_json(options.as, reading, range, channels, text);
  json.set("device", options.number);
  output.emit(json, [&](std::ostream& out) { out << text; });
}

}  // namespace

// Registers the counter subcommand. The options live in a shared_ptr that the callback holds.
// output is captured by reference, so it must outlive the app's run.
void add_counter_command(CLI::App& app, Output& output) {
  auto options = std::make_shared<CounterOptions>();
  CLI::App* command = add_leaf(
      app, "counter",
      "the counter channels:\n"
      "  count|frequency|pwm|pulse [START [COUNT]]  start event counting, frequency or pulse-width measurement, or\n"
      "      the timer pulse output (--hz sets its frequency), then hold the board and print a reading every\n"
      "      --every seconds: the driver stops the counters when the controlling process closes the board.\n"
      "      --timer CH starts counter CH's timer pulse first (at --hz), to measure it on a wired counter.\n"
      "  read [START [COUNT]] [--as count|raw|frequency|pwm] [--wait S]  read the channels\n"
      "  reset [START [COUNT]]                      stop and clear channels\n"
      "Starts and resets need control of the board; COUNT defaults to 1 (read: every channel).",
      output);
  command->add_option("BOARD", options->board, kBoardHelp)->required();
  command->add_option("ACTION", options->action, "count, frequency, pwm, pulse, read or reset")
      ->required()
      ->check(CLI::IsMember({"count", "frequency", "pwm", "pulse", "read", "reset"}));
  command->add_option("RANGE", options->words, "START [COUNT]");
  command->add_option("--as", options->as, "read: event counts, raw count words, frequencies in Hz, or pulse widths")
      ->check(CLI::IsMember({"count", "raw", "frequency", "pwm"}))
      ->capture_default_str();
  command->add_option("--wait", options->wait, "read: wait up to this many seconds for every channel to read non-zero");
  command->add_option("--hz", options->hz, "pulse, --timer: the timer pulse frequency");
  command->add_option("--timer", options->timer, "starts: also run this counter's timer pulse output");
  command->add_option("--every", options->every, "starts: seconds between readings")->capture_default_str();
  command->add_option("--readings", options->readings, "starts: end after this many readings");
  command->add_option("--for", options->duration, "starts: end after this many seconds");
  command->callback([&output, options] {
    // The callback works on a copy and resolves BOARD to a device number; a bus:slot form scans
    // the system database. It then sends read and reset to their own functions, and every other
    // action to start.
    CounterOptions chosen = *options;
    chosen.number = board_number(chosen.board);
    if (chosen.action == "read") {
      read(chosen, output);
    } else if (chosen.action == "reset") {
      reset(chosen, output);
    } else {
      start(chosen, output);
    }
  });
}

}  // namespace zyn::cli
