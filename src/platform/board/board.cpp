/*
 * Implements the simulated board's bus side on top of its State: four register images, one per
 * window kind, a flash held in a file, and per-function models built over those images. Each
 * validated read or write takes the board mutex, brings every model up to the clock's time, lets
 * the models react to the register bytes the access overlaps, and copies bytes to or from the
 * image. After the mutex is released, report_line tells the connected line of any level change,
 * and it keeps a count of reports in progress so that connect_interrupt can swap lines safely.
 */
#include "platform/board/board.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/board_registers.h"
#include "platform/board/board_state.h"
#include "platform/board/firmware_image.h"
#include "platform/state_dir.h"

namespace zyn::board {

namespace regs = board_regs;
namespace io = board_regs::io;

namespace {

// Lengths indexed by window kind; they bound every access and give the memory resource lengths.
constexpr std::array<std::uint64_t, regs::kWindowCount> kWindowLengths{
    kIdentificationWindowLength, kIoWindowLength, kClientWindowLength, kFlashWindowLength};

// The name becomes part of a file name, so with no separators allowed and no leading '.', it
// cannot name "..", a hidden file or a path outside the state directory.
bool valid_flash_name(const std::string& name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// Runs before State is built, so a bad configuration throws before any window memory or flash file
// exists; it returns the same reference so it fits in the member initializer. Slots without a
// window are passed-through descriptors and are not checked.
const BoardConfig& checked(const BoardConfig& config) {
  if (config.switch_value > regs::ident::kSwitchMask)
    throw std::invalid_argument("board switch value " + std::to_string(config.switch_value) + " is above 15");
  std::array<bool, regs::kWindowCount> listed{};
  for (const ResourceSlot& slot : config.resources) {
    if (!slot.window) continue;
    if (*slot.window >= regs::kWindowCount) throw std::invalid_argument("resource list names a window above 3");
    if (listed[*slot.window]) throw std::invalid_argument("resource list names a window twice");
    listed[*slot.window] = true;
  }
  if (!config.flash_name.empty() && !valid_flash_name(config.flash_name))
    throw std::invalid_argument("flash name '" + config.flash_name +
                                "' may hold only letters, digits, '-', '_' and '.', and not start with '.'");
  return config;
}

// Without a flash name the file is named after the bus location: bus 3, slot 5 gives
// "flash-3-5.bin".
std::filesystem::path flash_file(const BoardConfig& config) {
  const std::filesystem::path directory =
      config.state_directory.empty() ? platform::state_directory() : config.state_directory;
  const std::string name = config.flash_name.empty() ? std::to_string(config.location.bus) + "-" +
                                                           std::to_string(config.location.slot)
                                                     : config.flash_name;
  return directory / ("flash-" + name + ".bin");
}

// Width 4 needs its own case because 1u << 32 is undefined; width 1 gives 0xFF, width 2 gives
// 0xFFFF.
std::uint32_t all_ones(unsigned width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// The byte range [offset, offset + width) covers `reg`'s bytes [reg, reg + size).
bool covers(std::uint64_t offset, unsigned width, std::uint64_t reg, std::uint64_t size = 1) {
  // Half-open overlap test: offset 2 with width 4 covers register 5 (2 < 6 and 5 < 6) but not
  // register 6.
  return offset < reg + size && reg < offset + width;
}

}  // namespace

// The windows lambda reads config, and the models below keep references into windows and flash, so
// each of these must be initialized before the members that use it.
Board::State::State(BoardConfig board_config)
    : config(std::move(board_config)),
      windows([this] {
        std::array<std::unique_ptr<RegisterImage>, regs::kWindowCount> images;
        for (std::size_t w = 0; w < regs::kWindowCount; ++w)
          images[w] = std::make_unique<RegisterImage>(
              "zyn-board-" + std::to_string(config.location.bus) + "-" + std::to_string(config.location.slot) +
                  "-window" + std::to_string(w),
              kWindowLengths[w]);
        return images;
      }()),
      flash(flash_file(config)),
      identification(*windows[regs::kIdentificationWindow], config),
      interrupts(*windows[regs::kIoWindow]),
      digital(*windows[regs::kIoWindow]),
      mailbox(*windows[regs::kFlashWindow], flash, config.flash_write_busy, config.flash_read_busy) {
  // The power-up byte is stored before boot, and the counters are created only after boot, each
  // over the I/O window with its own index.
  windows[regs::kIoWindow]->store8(io::kPowerUp, config.power_up);
  boot();
  counters.reserve(kCounterCount);
  for (std::size_t n = 0; n < kCounterCount; ++n) counters.emplace_back(*windows[regs::kIoWindow], n);
}

void Board::State::boot() {
  // The identification model takes the booted version; the rejection reason is kept for
  // firmware_rejected.
  const BootedFirmware booted = boot_firmware(flash, config.firmware_version);
  identification.boot(booted.version);
  firmware_rejected = booted.rejected;
}

InputSignal Board::State::input_of(std::size_t counter) const {
  const CounterInput& input = inputs[counter];
  // A wired counter sees its source counter's timer output, not its own stored signal.
  return input.wired_from ? counters[*input.wired_from].timer_output() : input.signal;
}

void Board::State::latch(std::uint32_t status_bits) {
  // Only status register 0 is latched, and only when some bit is set.
  if (status_bits != 0) interrupts.latch(0, status_bits);
}

void Board::State::catch_up(Nanoseconds clock_now) {
  // Time never moves back: a clock reading older than one already seen leaves now unchanged.
  now = std::max(now, clock_now);
  latch(digital.advance(now));
  mailbox.advance(now, faults);
  // Every register read comes here: a counter whose count does not follow
  // its input has nothing to catch up.
  for (std::size_t n = 0; n < kCounterCount; ++n)
    if (counters[n].counts_input()) counters[n].advance(now_ps(), input_of(n));
}

void Board::State::switch_input(std::size_t counter, CounterInput input) {
  // Taking the signal before and after the switch lets the counter see the edge the switch makes.
  const InputSignal before = input_of(counter);
  inputs[counter] = input;
  counters[counter].input_switched(now_ps(), before, input_of(counter));
}

void Board::State::counter_command_written(std::size_t counter) {
  // A command may change this counter's timer output, so every counter wired from it is told of
  // the change from the old output to the new one.
  const InputSignal output_before = counters[counter].timer_output();
  counters[counter].command_written(now_ps());
  const InputSignal output_after = counters[counter].timer_output();
  for (std::size_t n = 0; n < kCounterCount; ++n)
    if (inputs[n].wired_from == counter) counters[n].input_switched(now_ps(), output_before, output_after);
}

Board::Board(BoardConfig config, BoardClock& clock)
    : clock_(clock), state_(std::make_unique<State>(checked(config))) {
  // Subscribes only once State is complete, so time_advanced never reaches a partly built board.
  clock_.subscribe(this);
}

Board::~Board() { clock_.unsubscribe(this); }

const BoardConfig& Board::config() const { return state_->config; }

kf::BusLocation Board::location() const { return state_->config.location; }

std::vector<kf::ResourceDescriptor> Board::raw_resources() const {
  std::vector<kf::ResourceDescriptor> list;
  // The lock guards faults.window_missing: a window marked missing is left out of the list.
  const std::scoped_lock lock(state_->mutex);
  for (const ResourceSlot& slot : state_->config.resources) {
    if (!slot.window) {
      list.push_back(slot.descriptor);
    } else if (!state_->faults.window_missing[*slot.window]) {
      list.push_back({kf::ResourceType::Memory, state_->physical(*slot.window), kWindowLengths[*slot.window], 0, 0});
    }
  }
  // The interrupt descriptor always comes last; translated_resources relies on this through
  // list.back().
  list.push_back(
      {kf::ResourceType::Interrupt, 0, 0, state_->config.interrupt_level, state_->config.interrupt_level});
  return list;
}

std::vector<kf::ResourceDescriptor> Board::translated_resources() const {
  std::vector<kf::ResourceDescriptor> list = raw_resources();
  // Identical to raw_resources except that the interrupt carries the configured vector.
  list.back().vector = state_->config.interrupt_vector;
  return list;
}

std::size_t Board::window_count() const { return regs::kWindowCount; }

kf::WindowMemory Board::window(std::size_t index) const {
  // An index past the last window yields an empty WindowMemory.
  if (index >= regs::kWindowCount) return {};
  const RegisterImage& image = *state_->windows[index];
  return {state_->physical(index), image.length(), image.memfd(), image.mapped_length()};
}

std::uint32_t Board::read(std::size_t window, std::uint64_t offset, unsigned width) {
  // A width other than 1, 2 or 4 reads as 0xFFFFFFFF; an out-of-window 2-byte read gives 0xFFFF.
  if (window >= regs::kWindowCount || (width != 1 && width != 2 && width != 4) ||
      offset > kWindowLengths[window] - width)
    return all_ones(width == 1 || width == 2 ? width : 4);
  State& s = *state_;
  // Only accesses that touch signature or kind have side effects in this window; every other
  // identification read takes the lockless path.
  if (window == regs::kIdentificationWindow && !covers(offset, width, regs::ident::kSignature) &&
      !covers(offset, width, regs::ident::kKind))
    return read_constant_identification(offset, width);
  std::uint32_t value = 0;
  {
    const std::scoped_lock lock(s.mutex);
    s.catch_up(clock_.now());
    // Offset 0 reads are recorded for every window, not just identification.
    if (covers(offset, width, 0)) s.identification.offset_zero_read(window);
    if (window == regs::kIdentificationWindow) {
      if (covers(offset, width, regs::ident::kSignature)) s.identification.signature_read(s.faults);
      if (covers(offset, width, regs::ident::kKind)) s.identification.kind_read(s.faults);
    } else if (window == regs::kIoWindow) {
      // These hooks run before the bytes are copied, so the value returned already holds what the
      // models have just published.
      if (covers(offset, width, io::kIntStatus, 4 * io::kIntStatusRegisters)) s.interrupts.status_read();
      if (covers(offset, width, io::kDiPorts, kDiPortCount)) s.digital.publish_inputs();
    } else if (window == regs::kFlashWindow && covers(offset, width, regs::flash::kStatus, 4)) {
      s.mailbox.publish_status();
    }
    RegisterImage& image = s.image(window);
    // Bytes are assembled little-endian: the byte at offset + i becomes bits 8i to 8i + 7.
    for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{image.load8(offset + i)} << (8 * i);
  }
  // A read can change the line's level, for example by reading the status, so the line is told
  // once the mutex is free.
  report_line();
  return value;
}

// The identification registers other than signature and kind keep their
// values while the board runs (the firmware version changes only at a boot),
// and reading them changes nothing but the record of the last offset 0 read.
// So such a read takes no lock and brings nothing up to date: the driver's
// busy wait reads the switch register tens of thousands of times, and the
// service routine must not queue behind it for the board's lock.
std::uint32_t Board::read_constant_identification(std::uint64_t offset, unsigned width) {
  State& s = *state_;
  if (covers(offset, width, 0)) s.identification.offset_zero_read(regs::kIdentificationWindow);
  const RegisterImage& image = s.image(regs::kIdentificationWindow);
  std::uint32_t value = 0;
  for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{image.load8(offset + i)} << (8 * i);
  return value;
}

// Writes to the identification window are dropped, along with the same invalid accesses that read
// as all ones.
void Board::write(std::size_t window, std::uint64_t offset, unsigned width, std::uint32_t value) {
  if (window >= regs::kWindowCount || (width != 1 && width != 2 && width != 4) ||
      offset > kWindowLengths[window] - width || window == regs::kIdentificationWindow)
    return;
  State& s = *state_;
  {
    const std::scoped_lock lock(s.mutex);
    s.catch_up(clock_.now());
    RegisterImage& image = s.image(window);
    for (unsigned i = 0; i < width; ++i) {
      const std::uint64_t at = offset + i;
      const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
      if (window == regs::kIoWindow && at < 4 * io::kIntStatusRegisters) {
        // A status byte is not stored; it goes to acknowledge shifted into place within its 32-bit
        // register: byte offset 5 becomes bits 8 to 15 of register 1.
        s.interrupts.acknowledge(at / 4, std::uint32_t{byte} << (8 * (at % 4)));
      } else if (window == regs::kIoWindow &&
                 (at == io::kPowerUp || (at >= io::kDiPorts && at < io::di_port(kDiPortCount)))) {
        // The power-up byte and the DI port bytes keep their board-driven values whatever a write
        // holds.
        continue;  // read-only
      } else {
        image.store8(at, byte);
      }
    }
    // Interrupt blocks and counter commands are handled only after every byte is stored, so each
    // model sees the complete written value.
    if (window == regs::kIoWindow) {
      for (std::size_t p = 0; p < kDiPortCount; ++p)
        if (covers(offset, width, io::int_block(p), io::kIntBlockStride)) s.latch(s.digital.block_written(p));
      for (std::size_t n = 0; n < kCounterCount; ++n)
        if (covers(offset, width, io::counter_block(n) + io::kCntCommand, 4)) s.counter_command_written(n);
    } else if (window == regs::kFlashWindow && covers(offset, width, regs::flash::kCommand, 4)) {
      s.mailbox.command_written(s.now, s.faults);
    }
  }
  report_line();
}

void Board::connect_interrupt(kf::InterruptLine* line) {
  {
    // A line being replaced (or disconnected) may still be told of a change
    // by another thread: wait for that to end, so the old line can go away.
    std::unique_lock line_lock(state_->line_mutex);
    // Setting line_reported to false means the next report_line will raise the new line if the
    // board is asserting.
    state_->line_idle.wait(line_lock, [this] { return state_->line_reports == 0; });
    state_->line = line;
    state_->line_reported = false;
  }
  // A null line disconnects: report_line then returns at once.
  report_line();
}

bool Board::interrupt_asserted() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->interrupts.line_asserted();
}

// Atomic load; no lock needed.
std::chrono::steady_clock::time_point Board::line_raised_at() const { return state_->line_raised_at.load(); }

// Called by the clock when simulated time moves on, so models advance even with no bus traffic.
void Board::time_advanced(Nanoseconds now) {
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(now);
  }
  report_line();
}

// Tells the connected line about a change of level. Runs with no lock of the
// board held: the line may take the interrupt on this thread, and its service
// routine accesses the board.
void Board::report_line() {
  kf::InterruptLine* line = nullptr;
  bool asserted = false;
  {
    const std::scoped_lock line_lock(state_->line_mutex);
    if (state_->line == nullptr) return;
    asserted = interrupt_asserted();
    // Only changes are passed on, so a repeated level causes no call.
    if (asserted == state_->line_reported) return;
    state_->line_reported = asserted;
    if (asserted) state_->line_raised_at.store(std::chrono::steady_clock::now());
    line = state_->line;
    // The count marks a call in progress outside the lock; connect_interrupt waits for it to reach
    // zero before it replaces the line.
    ++state_->line_reports;
  }
  line->line_changed(asserted);
  const std::scoped_lock line_lock(state_->line_mutex);
  // The last report to finish wakes any connect_interrupt waiting to replace the line.
  if (--state_->line_reports == 0) state_->line_idle.notify_all();
}

}  // namespace zyn::board
