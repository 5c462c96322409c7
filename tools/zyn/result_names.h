#pragma once
// The names of the library's result codes, as the public header spells them.
#include <string>

#include "zyn48io.h"

namespace zyn::cli {

// "ZYN_RESULT_NO_CONTROL_ACCESS"; "unknown result" for a value the header does not name.
std::string result_name(ZynResult result);
// "0xE000000F".
std::string result_value(ZynResult result);
// "ZYN_RESULT_NO_CONTROL_ACCESS (0xE000000F)".
std::string describe_result(ZynResult result);
// A word for the user: what the result means in this tool.
std::string result_meaning(ZynResult result);

}  // namespace zyn::cli
