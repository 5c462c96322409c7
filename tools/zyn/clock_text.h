#pragma once
// The time of day an event is reported with, by `zyn watch` and the test panels' log.
#include <string>

namespace zyn::cli {

// The local time of day with milliseconds: "14:03:27.041".
std::string clock_text();

}  // namespace zyn::cli
