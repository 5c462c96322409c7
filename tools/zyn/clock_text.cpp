/*
 * Formats the current local time of day as hours, minutes, seconds and milliseconds.
 */
#include "clock_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zyn::cli {

std::string clock_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // to_time_t keeps whole seconds, so the milliseconds come from the epoch count modulo 1000.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(millis));
  return text;
}

}  // namespace zyn::cli
