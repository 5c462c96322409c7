#pragma once
// The kernel host's log: one line per event on stderr (the journal under systemd).
#include <string_view>

namespace zyn::khost {

void log(std::string_view line);

}  // namespace zyn::khost
