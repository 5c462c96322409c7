#pragma once
// How often OK or Save found pages it could not apply, in this process: the
// dialog reports it to the user in a message box, and a tool that opened the
// dialog for a user on the command line asks for it afterwards.
#include <cstdint>

namespace zyn::settings {

void count_apply_failure();
std::uint32_t apply_failures();

}  // namespace zyn::settings
