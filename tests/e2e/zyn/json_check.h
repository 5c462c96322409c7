#pragma once
// A strict check that text is one JSON document (RFC 8259 grammar), for the
// tests of --json output.
#include <string_view>

namespace zyn::cli_test {

bool is_json(std::string_view text);

}  // namespace zyn::cli_test
