#pragma once
// Reading and writing properties through the library's property entry points,
// and the readable and JSON forms of their values.
#include <cstdint>
#include <string>
#include <vector>

#include "board_session.h"
#include "json.h"
#include "catalog.h"

namespace zyn::cli {

struct PropertyValue {
  std::vector<std::uint8_t> bytes;  // the value as the library delivered it
  Json json;                        // the value in its form
  std::string text;                 // the value for people
};

ZynHandle object_handle(BoardSession& board, ObjectKind object);

// The current value (or the stored copy). Throws ToolError with the result.
PropertyValue read_property(BoardSession& board, const PropertyInfo& info, bool stored);
PropertyValue decode_property(const PropertyInfo& info, std::vector<std::uint8_t> bytes);

// The bytes the library expects for `words` given on the command line.
std::vector<std::uint8_t> encode_property(const PropertyInfo& info, const std::vector<std::string>& words);

// Writes to the board (notifying every open of the board with `notify`) or,
// with `stored`, the stored copy only.
void write_property(BoardSession& board, const PropertyInfo& info, const std::vector<std::uint8_t>& bytes,
                    bool stored, bool notify);

}  // namespace zyn::cli
