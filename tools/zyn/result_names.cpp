/*
 * Maps the library's result codes to their header names and to short meanings for users. One
 * constant table holds a row per known code, and a linear search finds a row. Each lookup function
 * falls back to "unknown result" when no row matches, while the hex form needs no table.
 */
#include "result_names.h"

#include <array>
#include <cstdio>

namespace zyn::cli {

namespace {

struct ResultName {
  ZynResult value;
  const char* name;
  const char* meaning;
};

// Stringizing the code makes the name exactly the identifier's spelling, so table names match the
// header.
#define ZYN_RESULT_ROW(code, meaning) ResultName{code, #code, meaning}

constexpr std::array kResults{
    ZYN_RESULT_ROW(ZYN_RESULT_OK, "success"),
    ZYN_RESULT_ROW(ZYN_RESULT_WARN_ADJUSTED, "the range was adjusted to the board"),
    ZYN_RESULT_ROW(ZYN_RESULT_BAD_HANDLE, "bad handle"),
    ZYN_RESULT_ROW(ZYN_RESULT_OUT_OF_RANGE, "out of the board's range"),
    ZYN_RESULT_ROW(ZYN_RESULT_NO_MEMORY, "out of memory"),
    ZYN_RESULT_ROW(ZYN_RESULT_INVALID_ARGUMENT, "invalid argument"),
    ZYN_RESULT_ROW(ZYN_RESULT_BUFFER_TOO_SMALL, "too little data"),
    ZYN_RESULT_ROW(ZYN_RESULT_DATA_TOO_LONG, "data too long"),
    ZYN_RESULT_ROW(ZYN_RESULT_FUNCTION_NOT_SUPPORTED, "function not supported"),
    ZYN_RESULT_ROW(ZYN_RESULT_EVENT_NOT_SUPPORTED, "event not supported"),
    ZYN_RESULT_ROW(ZYN_RESULT_PROPERTY_NOT_SUPPORTED, "property not supported"),
    ZYN_RESULT_ROW(ZYN_RESULT_PROPERTY_READ_ONLY, "the property is read-only"),
    ZYN_RESULT_ROW(ZYN_RESULT_ADDRESS_NOT_MAPPED, "no register window at that address"),
    ZYN_RESULT_ROW(ZYN_RESULT_VALUE_NOT_ALLOWED, "value not allowed"),
    ZYN_RESULT_ROW(ZYN_RESULT_NO_CONTROL_ACCESS, "the board is open for reading only"),
    ZYN_RESULT_ROW(ZYN_RESULT_CONTROL_ACCESS_TAKEN, "another process controls the board"),
    ZYN_RESULT_ROW(ZYN_RESULT_INCOMPATIBLE, "incompatible library or driver"),
    ZYN_RESULT_ROW(ZYN_RESULT_DEVICE_NOT_FOUND, "no such board"),
    ZYN_RESULT_ROW(ZYN_RESULT_WRONG_BOARD, "not a TMQ-6608RX"),
    ZYN_RESULT_ROW(ZYN_RESULT_CONFIG_NOT_FOUND, "the board is not published in the system database"),
    ZYN_RESULT_ROW(ZYN_RESULT_CHANNEL_BUSY, "the channel runs another function"),
    ZYN_RESULT_ROW(ZYN_RESULT_BOARD_COMMAND_FAILED, "the board did not carry out the command"),
    ZYN_RESULT_ROW(ZYN_RESULT_BOARD_REPLY_MISMATCH, "the board's answer does not match"),
    ZYN_RESULT_ROW(ZYN_RESULT_SYSTEM_ERROR, "system error (is the kernel host running?)"),
};

#undef ZYN_RESULT_ROW

// Returns the first row with that value, or null for a code the table lacks.
const ResultName* find(ZynResult result) {
  for (const ResultName& row : kResults)
    if (row.value == result) return &row;
  return nullptr;
}

}  // namespace

std::string result_name(ZynResult result) {
  const ResultName* row = find(result);
  return row ? row->name : "unknown result";
}

std::string result_value(ZynResult result) {
  char text[16];
  // The value is padded to eight uppercase hex digits after "0x"; the 16-byte buffer holds those
  // 10 characters and the terminator.
  std::snprintf(text, sizeof text, "0x%08X", result);
  return text;
}

// An unknown code still shows its number, as in "unknown result (0x...)".
std::string describe_result(ZynResult result) { return result_name(result) + " (" + result_value(result) + ")"; }

std::string result_meaning(ZynResult result) {
  const ResultName* row = find(result);
  return row ? row->meaning : "unknown result";
}

}  // namespace zyn::cli
