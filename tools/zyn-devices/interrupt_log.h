#pragma once
// The log of the interrupt panel: one record per wake-up of the armed event,
// with the DI ports the driver captured and the board occurrences the driver
// merged into it; saved as CSV for a spreadsheet.
#include <cstdint>
#include <string>
#include <vector>

namespace zyn::devices {

struct InterruptRecord {
  std::string time;                    // local wall-clock time, "14:03:07.125"
  std::string event;                   // "DI interrupt, channel 0"
  std::uint32_t event_id = 0;
  std::vector<std::uint8_t> snapshot;  // DI port 0 first
  std::uint64_t occurrences = 0;       // board occurrences merged into this wake-up
};

// "0x3C 0x81".
std::string snapshot_text(const std::vector<std::uint8_t>& snapshot);

// The records as CSV (RFC 4180: comma-separated, CRLF line ends, fields with a
// comma, quote or line break quoted) under the header
// time,event,event id,snapshot,occurrences.
std::string interrupt_log_csv(const std::vector<InterruptRecord>& records);

}  // namespace zyn::devices
