#include "interrupt_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zyn::devices {

namespace {

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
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

std::string clock_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(millis));
  return text;
}

}  // namespace zyn::devices
