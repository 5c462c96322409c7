/*
 * Arms one DI event on the attached board, logs each wake-up with the driver's occurrence count
 * and a snapshot of the DI ports, and saves the log as CSV. build_events lists the events that the
 * board's channel maps allow. arm changes the event's settings properties and keeps each old value
 * in saved_, then gets the event's descriptor, takes a baseline count and starts the snapshot; any
 * failure restores the settings. On each tick, refresh checks the descriptor without waiting and
 * logs a wake-up when it is signalled. disarm stops the snapshot, clears the flag and restores the
 * saved settings.
 */
#include "interrupt_page.h"

#include <poll.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "clock_text.h"
#include "test_panel_ids.h"

namespace zyn::devices {

namespace {

// This is also the cap on the ports the snapshot starts and reads: a board with 20 DI ports
// snapshots ports 0 to 15.
constexpr std::uint32_t kSnapshotBytes = 16;  // the most a snapshot record holds
constexpr std::uint32_t kFirstStatusChange = ZYN_EVENT_DI_STATUS_CHANGE(0);
constexpr std::uint32_t kFirstPatternMatch = ZYN_EVENT_DI_PATTERN_MATCH(0);
constexpr std::uint8_t kEdgeRising = 1;
constexpr std::uint8_t kEdgeFalling = 2;

enum class EventKind { Interrupt, StatusChange, PatternMatch };

// Compares against the first id of each range from the highest down, so it takes pattern-match ids
// to lie above status-change ids, and those above interrupt ids.
EventKind kind_of(std::uint32_t id) {
  if (id >= kFirstPatternMatch) return EventKind::PatternMatch;
  if (id >= kFirstStatusChange) return EventKind::StatusChange;
  return EventKind::Interrupt;
}

// The port an event watches: a DI interrupt channel k watches bit 0 of port k.
std::uint32_t port_of(std::uint32_t id) {
  switch (kind_of(id)) {
    case EventKind::PatternMatch:
      return id - kFirstPatternMatch;
    case EventKind::StatusChange:
      return id - kFirstStatusChange;
    case EventKind::Interrupt:
      break;
  }
  return (id - ZYN_EVENT_DI_INTERRUPT(0)) / 8;
}

std::string event_name(std::uint32_t id) {
  const std::string port = std::to_string(port_of(id));
  switch (kind_of(id)) {
    case EventKind::PatternMatch:
      return "Pattern match, port " + port;
    case EventKind::StatusChange:
      return "Status change, port " + port;
    case EventKind::Interrupt:
      break;
  }
  // The channel and port numbers are the same number, by the rule above port_of.
  return "DI interrupt, channel " + port + " (port " + port + " bit 0)";
}

// A byte typed as hex ("3C", "0x3C"); none when it is not one.
std::optional<std::uint8_t> parse_byte(const wxString& typed) {
  // Surrounding spaces are dropped, and strtoul in base 16 accepts an optional 0x prefix, so "3C",
  // " 0x3C " and "3c" all give 0x3C.
  const std::string text = typed.Strip(wxString::both).utf8_string();
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  // Trailing characters, as in "3G", or a value above FF, as in "100", give none.
  if (*end != '\0' || value > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

wxStaticText* label(wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, text); }

}  // namespace

InterruptPage::InterruptPage(wxWindow* parent) : PanelPage(parent) {
  auto* page = new wxBoxSizer(wxVERTICAL);
  // Four columns, so each row holds two label-and-control pairs.
  auto* settings = new wxFlexGridSizer(4, wxSize(8, 6));
  event_ = new wxChoice(this, panel::kIdEvent);
  name_for_access(event_, "Event");
  edge_ = new wxChoice(this, panel::kIdEdge);
  edge_->Append("Rising");
  edge_->Append("Falling");
  edge_->SetSelection(0);
  name_for_access(edge_, "Edge");
  // By default all eight bits are watched and the pattern is all zeros.
  bits_ = new wxTextCtrl(this, panel::kIdBits, "0xFF", wxDefaultPosition, wxSize(70, -1));
  name_for_access(bits_, "Bits (hex)");
  pattern_ = new wxTextCtrl(this, panel::kIdPattern, "0x00", wxDefaultPosition, wxSize(70, -1));
  name_for_access(pattern_, "Pattern (hex)");
  settings->Add(label(this, "Event:"), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(event_, 0, wxEXPAND);
  settings->Add(label(this, "Edge:"), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(edge_);
  settings->Add(label(this, "Bits (hex):"), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(bits_);
  settings->Add(label(this, "Pattern (hex):"), 0, wxALIGN_CENTER_VERTICAL);
  settings->Add(pattern_);
  page->Add(settings, 0, wxALL, 8);

  auto* arm_row = new wxBoxSizer(wxHORIZONTAL);
  arm_ = new wxButton(this, panel::kIdArm, "Arm");
  arm_row->Add(arm_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  state_ = new wxStaticText(this, panel::kIdInterruptState, "Not armed.");
  name_for_access(state_, "Interrupt state");
  arm_row->Add(state_, 1, wxALIGN_CENTER_VERTICAL);
  page->Add(arm_row, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);

  log_ = new wxListCtrl(this, panel::kIdLog, wxDefaultPosition, wxSize(-1, 160), wxLC_REPORT | wxLC_SINGLE_SEL);
  name_for_access(log_, "Interrupt log");
  // The list's rows sit in a window of its own that takes the focus.
  for (wxWindow* rows : log_->GetChildren()) name_for_access(rows, "Interrupt log");
  log_->AppendColumn("Time", wxLIST_FORMAT_LEFT, 100);
  log_->AppendColumn("Event", wxLIST_FORMAT_LEFT, 290);
  log_->AppendColumn("Snapshot", wxLIST_FORMAT_LEFT, 110);
  log_->AppendColumn("Occurrences", wxLIST_FORMAT_RIGHT, 90);
  page->Add(log_, 1, wxALL | wxEXPAND, 8);

  auto* log_row = new wxBoxSizer(wxHORIZONTAL);
  clear_ = new wxButton(this, panel::kIdClearLog, "Clear log");
  save_ = new wxButton(this, panel::kIdSaveLog, "Save as CSV...");
  log_row->Add(clear_, 0, wxRIGHT, 8);
  log_row->Add(save_);
  page->Add(log_row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(page);

  // Choosing an event updates which of the setting fields can be edited.
  event_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { event_chosen(); });
  arm_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { arm_clicked(); });
  clear_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { clear_log(); });
  save_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save_clicked(); });
}

// The events the board offers, from its channel maps: a DI interrupt at each
// interrupt-capable channel (bit 0 of its port), a status change and a
// pattern match for each port that has the detection.
void InterruptPage::build_events() {
  events_.clear();
  event_->Clear();
  const auto channels = [this](std::uint32_t property) {
    // There is room for eight channel bytes per port up to kMaxPorts. A failed read counts as zero
    // length, so that kind of event is not offered.
    std::vector<std::uint8_t> bytes(8 * panel::kMaxPorts);
    std::uint32_t length = 0;
    if (board_->call().property_read(board_->dio(), property, static_cast<std::uint32_t>(bytes.size()), bytes.data(),
                                     &length, nullptr) != ZYN_RESULT_OK)
      length = 0;
    bytes.resize(std::min<std::size_t>(length, bytes.size()));
    return bytes;
  };
  const auto ports_with = [](const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint32_t> ports;
    for (std::size_t channel = 0; channel < bytes.size(); ++channel)
      if (bytes[channel] != 0 && (ports.empty() || ports.back() != channel / 8))
        ports.push_back(static_cast<std::uint32_t>(channel / 8));
    return ports;
  };
  // Events are listed interrupts first, then status changes, then pattern matches, each kind by
  // ascending port.
  for (const std::uint32_t port : ports_with(channels(ZYN_PROP_DIINT_CHANNEL_MAP)))
    events_.push_back({ZYN_EVENT_DI_INTERRUPT(port), event_name(ZYN_EVENT_DI_INTERRUPT(port))});
  for (const std::uint32_t port : ports_with(channels(ZYN_PROP_DI_COS_CHANNEL_MAP)))
    events_.push_back({ZYN_EVENT_DI_STATUS_CHANGE(port), event_name(ZYN_EVENT_DI_STATUS_CHANGE(port))});
  for (const std::uint32_t port : ports_with(channels(ZYN_PROP_DI_PM_CHANNEL_MAP)))
    events_.push_back({ZYN_EVENT_DI_PATTERN_MATCH(port), event_name(ZYN_EVENT_DI_PATTERN_MATCH(port))});
  for (const EventChoice& event : events_) event_->Append(wxString::FromUTF8(event.name));
  if (!events_.empty()) event_->SetSelection(0);
  // Runs even with no events, so the setting fields are updated to match.
  event_chosen();
}

void InterruptPage::event_chosen() {
  const int chosen = event_->GetSelection();
  // No selection counts as an interrupt event, which greys the bits and pattern fields.
  const auto kind = chosen >= 0 ? kind_of(events_[static_cast<std::size_t>(chosen)].id) : EventKind::Interrupt;
  // Settings can be edited only with control and while nothing is armed, since arm reads them only
  // when it arms.
  const bool idle = !armed_ && board_ != nullptr && board_->access() == BoardAccess::Control;
  edge_->Enable(idle && kind == EventKind::Interrupt);
  bits_->Enable(idle && kind != EventKind::Interrupt);
  pattern_->Enable(idle && kind == EventKind::PatternMatch);
}

void InterruptPage::enable_controls() {
  const bool control = board_ != nullptr && board_->access() == BoardAccess::Control;
  event_->Enable(control && !armed_);
  // The button is not greyed while armed, because the same button disarms.
  arm_->Enable(control && !events_.empty());
  arm_->SetLabel(armed_ ? "Disarm" : "Arm");
  event_chosen();
}

void InterruptPage::attach(LibraryBoard* board) {
  // The events of a board that went away went with it.
  armed_.reset();
  // Discarded rather than written back, since there is no board left to restore them on.
  saved_.clear();
  handle_ = 0;
  board_ = board;
  if (board_ != nullptr) build_events();
  show_state(board_ != nullptr && board_->access() != BoardAccess::Control
                 ? "Arming an event needs control of the board."
                 : "Not armed.");
  enable_controls();
}

void InterruptPage::show_state(const std::string& text) { set_text(state_, text); }

void InterruptPage::arm_clicked() {
  if (armed_) {
    disarm();
    show_state("Not armed.");
  } else if (const int chosen = event_->GetSelection(); chosen >= 0 && board_ != nullptr) {
    const EventChoice event = events_[static_cast<std::size_t>(chosen)];
    const std::string problem = arm(event);
    show_state(problem.empty() ? "Armed: " + event.name + ", snapshot of DI ports 0.." +
                                     std::to_string(std::min(board_->di_ports(), kSnapshotBytes) - 1) + "."
                               : problem);
  }
  enable_controls();
}

std::string InterruptPage::change_setting(std::uint32_t property,
                                          const std::function<bool(std::vector<std::uint8_t>&)>& edit) {
  // Up to 64 bytes are read, and the result is trimmed to the length the driver reports.
  std::vector<std::uint8_t> bytes(64);
  std::uint32_t length = 0;
  ZynResult result = board_->call().property_read(board_->dio(), property, static_cast<std::uint32_t>(bytes.size()),
                                                  bytes.data(), &length, nullptr);
  if (result == ZYN_RESULT_OK) {
    bytes.resize(std::min<std::size_t>(length, bytes.size()));
    // The edit works on a copy, so the value as read can be kept for restoring.
    std::vector<std::uint8_t> changed = bytes;
    // Nothing has been written for this property, so nothing is saved.
    if (!edit(changed)) return "The board has no such port for this event.";
    result = board_->call().property_write(board_->dio(), property, static_cast<std::uint32_t>(changed.size()),
                                           changed.data(), 0);
    // Saved only after a successful write, so restore_settings rewrites just the properties that
    // were changed.
    if (result == ZYN_RESULT_OK) saved_.push_back({property, std::move(bytes)});
  }
  // An empty string means the property was written.
  return result == ZYN_RESULT_OK ? "" : "Cannot arm: property " + std::to_string(property) + ": " + result_text(result);
}

void InterruptPage::restore_settings() {
  // Written back newest first, so for a pattern match the value property is restored before the
  // enable property. The results are not checked.
  for (auto setting = saved_.rbegin(); setting != saved_.rend(); ++setting)
    board_->call().property_write(board_->dio(), setting->property, static_cast<std::uint32_t>(setting->bytes.size()),
                                  setting->bytes.data(), 0);
  saved_.clear();
}

std::string InterruptPage::arm(const EventChoice& event) {
  const std::uint32_t port = port_of(event.id);
  const auto bits = parse_byte(bits_->GetValue());
  const auto pattern = parse_byte(pattern_->GetValue());
  const EventKind kind = kind_of(event.id);
  // Interrupts use the edge and ignore these fields, so an unreadable value matters only for the
  // other kinds.
  if (kind != EventKind::Interrupt && !bits) return "Bits: type a byte in hex, 00 to FF.";
  if (kind == EventKind::PatternMatch && !pattern) return "Pattern: type a byte in hex, 00 to FF.";
  // Channel bytes hold one byte per DI channel, eight per port.
  const auto set_port_channels = [&](std::vector<std::uint8_t>& channels) {
    // All eight of the port's channel bytes must exist. Bit k of the typed byte goes to channel 8
    // × port + k, so bits 0x05 enable channels 0 and 2 of the port.
    if (channels.size() < 8 * (port + 1)) return false;
    for (std::uint32_t bit = 0; bit < 8; ++bit) channels[8 * port + bit] = (*bits >> bit) & 1;
    return true;
  };
  std::string problem;
  switch (kind) {
    case EventKind::Interrupt:
      problem = change_setting(ZYN_PROP_DIINT_TRIG_EDGE, [&](std::vector<std::uint8_t>& channels) {
        // Only the port's first channel byte, its bit 0, gets the edge: selection 1 is Falling,
        // anything else Rising.
        if (channels.size() <= 8 * port) return false;
        channels[8 * port] = edge_->GetSelection() == 1 ? kEdgeFalling : kEdgeRising;
        return true;
      });
      break;
    case EventKind::StatusChange:
      problem = change_setting(ZYN_PROP_DI_COS_CH_ENABLED, set_port_channels);
      break;
    case EventKind::PatternMatch:
      problem = change_setting(ZYN_PROP_DI_PM_CH_ENABLED, set_port_channels);
      // The pattern value is written only once the enables were written.
      if (problem.empty())
        problem = change_setting(ZYN_PROP_DI_PM_PORTS_VAL, [&](std::vector<std::uint8_t>& values) {
          if (values.size() <= port) return false;
          values[port] = *pattern;
          return true;
        });
      break;
  }
  const LibraryEntries& call = board_->call();
  ZynResult result = ZYN_RESULT_OK;
  // From here on, handle_ is used as a descriptor for read and poll.
  if (problem.empty()) result = call.event_get_handle(board_->dio(), event.id, &handle_);
  if (problem.empty() && result == ZYN_RESULT_OK) {
    // A signal left from an earlier arming is no wake-up of this one.
    std::uint64_t stale = 0;
    // Reading the eight-byte count drains a signal left over from before.
    if (::read(static_cast<int>(handle_), &stale, sizeof stale) < 0) stale = 0;
    // Cleared before the baseline is taken, so the first logged wake-up counts only occurrences
    // after arming.
    call.event_clear_flag(board_->dio(), event.id, 0, 0);
    // occurrences_ becomes the baseline that each later count is measured against.
    result = call.event_get_counts(board_->dio(), event.id, &occurrences_, nullptr);
  }
  if (problem.empty() && result == ZYN_RESULT_OK)
    result = call.di_snap_start(board_->dio(), event.id, 0, std::min(board_->di_ports(), kSnapshotBytes), nullptr);
  // ZYN_RESULT_WARN_ADJUSTED is not treated as a failure here.
  if (problem.empty() && result != ZYN_RESULT_OK && result != ZYN_RESULT_WARN_ADJUSTED)
    problem = "Cannot arm " + event.name + ": " + result_text(result);
  // Any failure, including one after the settings were written, puts the old settings back before
  // it is reported.
  if (!problem.empty()) {
    restore_settings();
    return problem;
  }
  armed_ = event;
  return {};
}

void InterruptPage::disarm() {
  // Without a board there is nothing to stop, and armed_ is left as it is.
  if (!armed_ || board_ == nullptr) return;
  board_->call().di_snap_stop(board_->dio(), armed_->id);
  board_->call().event_clear_flag(board_->dio(), armed_->id, 0, 0);
  restore_settings();
  armed_.reset();
}

void InterruptPage::release() {
  disarm();
  enable_controls();
}

// A wake-up is taken in this order: the descriptor's signal, the clearing of
// the flag, then the driver's count and the snapshot. An occurrence after the
// clearing signals again, so none is left without a wake-up.
void InterruptPage::take_wake_up() {
  const LibraryEntries& call = board_->call();
  const std::uint32_t id = armed_->id;
  call.event_clear_flag(board_->dio(), id, 0, 0);
  // Starts at the last count, so a failed count read records zero occurrences.
  std::uint64_t occurrences = occurrences_;
  call.event_get_counts(board_->dio(), id, &occurrences, nullptr);
  // Occurrences are the difference from the last count: 40 before and 43 now logs 3 and makes 43
  // the new baseline.
  InterruptRecord record{cli::clock_text(), armed_->name, id, {}, occurrences - occurrences_};
  occurrences_ = occurrences;
  record.snapshot.resize(std::min(board_->di_ports(), kSnapshotBytes));
  if (call.di_snap_read(board_->dio(), id, static_cast<std::uint32_t>(record.snapshot.size()), record.snapshot.data()) !=
      ZYN_RESULT_OK)
    record.snapshot.clear();
  append(record);
}

void InterruptPage::refresh(Clock::time_point /*now*/) {
  if (!armed_ || board_ == nullptr) return;
  // A zero timeout makes this a check rather than a wait, so the tick never blocks on the
  // descriptor.
  pollfd entry{static_cast<int>(handle_), POLLIN, 0};
  if (::poll(&entry, 1, 0) != 1) return;
  std::uint64_t signals = 0;
  if (::read(entry.fd, &signals, sizeof signals) != sizeof signals) return;  // another waiter took it
  // The signal count read here is only drained; the number logged comes from the driver's count.
  take_wake_up();
}

void InterruptPage::append(const InterruptRecord& record) {
  records_.push_back(record);
  // Appended as the last row, and the view scrolls to it.
  const long row = log_->InsertItem(log_->GetItemCount(), wxString::FromUTF8(record.time));
  log_->SetItem(row, 1, wxString::FromUTF8(record.event));
  log_->SetItem(row, 2, wxString::FromUTF8(snapshot_text(record.snapshot)));
  log_->SetItem(row, 3, std::to_string(record.occurrences));
  log_->EnsureVisible(row);
}

void InterruptPage::clear_log() {
  records_.clear();
  log_->DeleteAllItems();
}

bool InterruptPage::save_log(const std::string& path) {
  // Binary mode keeps the CRLF line ends unchanged, and trunc replaces any earlier file.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << interrupt_log_csv(records_);
  file.close();
  // Checked after close, so a failed open, write or flush all lead to the failure message.
  if (!file) {
    show_state("The log could not be written to " + path + ".");
    return false;
  }
  show_state("Saved " + std::to_string(records_.size()) + " entries to " + path + ".");
  return true;
}

void InterruptPage::save_clicked() {
  wxFileDialog dialog(this, "Save the interrupt log", "", "interrupts.csv", "CSV files (*.csv)|*.csv|All files|*",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  // A cancelled dialog does nothing; otherwise save_log reports the outcome in the state line.
  if (dialog.ShowModal() == wxID_OK) save_log(dialog.GetPath().utf8_string());
}

}  // namespace zyn::devices
