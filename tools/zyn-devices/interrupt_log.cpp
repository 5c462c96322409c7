/*
 * Turns interrupt records into text: the snapshot as space-separated hex bytes, and the whole log
 * as CSV that quotes only the fields needing it.
 */
#include "interrupt_log.h"

#include <cstdio>

namespace zyn::devices {

namespace {

std::string csv_field(const std::string& text) {
  // Fields without a comma, quote or line break are written bare.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // Each quote is doubled, so a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string snapshot_text(const std::vector<std::uint8_t>& snapshot) {
  std::string text;
  for (const std::uint8_t byte : snapshot) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    // A space goes only between bytes: {0x3C, 0x81} gives "0x3C 0x81", and an empty snapshot gives
    // an empty field.
    text += (text.empty() ? "" : " ") + std::string(hex);
  }
  return text;
}

std::string interrupt_log_csv(const std::vector<InterruptRecord>& records) {
  std::string csv = "time,event,event id,snapshot,occurrences\r\n";
  for (const InterruptRecord& record : records) {
    csv += csv_field(record.time) + "," + csv_field(record.event) + "," + std::to_string(record.event_id) + "," +
           csv_field(snapshot_text(record.snapshot)) + "," + std::to_string(record.occurrences) + "\r\n";
  }
  return csv;
}

}  // namespace zyn::devices
