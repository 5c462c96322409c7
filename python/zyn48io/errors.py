"""The one exception the package raises, carrying the library's result code."""
from __future__ import annotations

RESULT_NAMES: dict[int, str] = {
    0x00000000: "OK",
    0xA0000001: "WARN_ADJUSTED",
    0xE0000000: "BAD_HANDLE",
    0xE0000001: "OUT_OF_RANGE",
    0xE0000004: "NO_MEMORY",
    0xE0000005: "INVALID_ARGUMENT",
    0xE0000006: "BUFFER_TOO_SMALL",
    0xE0000007: "DATA_TOO_LONG",
    0xE0000008: "FUNCTION_NOT_SUPPORTED",
    0xE0000009: "EVENT_NOT_SUPPORTED",
    0xE000000A: "PROPERTY_NOT_SUPPORTED",
    0xE000000B: "PROPERTY_READ_ONLY",
    0xE000000D: "ADDRESS_NOT_MAPPED",
    0xE000000E: "VALUE_NOT_ALLOWED",
    0xE000000F: "NO_CONTROL_ACCESS",
    0xE0000010: "CONTROL_ACCESS_TAKEN",
    0xE0000012: "INCOMPATIBLE",
    0xE0000015: "DEVICE_NOT_FOUND",
    0xE0000016: "WRONG_BOARD",
    0xE0000017: "CONFIG_NOT_FOUND",
    0xE0000019: "CHANNEL_BUSY",
    0xE000001C: "BOARD_COMMAND_FAILED",
    0xE000001D: "BOARD_REPLY_MISMATCH",
    0xE000FFFF: "SYSTEM_ERROR",
}

# Results of the host loader (finding and loading a board's library).
HOST_ERROR_NAMES: dict[int, str] = {
    2: "HOST_NOT_FOUND",
    87: "HOST_INVALID_ARGUMENT",
    122: "HOST_BUFFER_TOO_SMALL",
    126: "HOST_MODULE_NOT_FOUND",
    127: "HOST_NO_ENTRY_POINT",
    193: "HOST_BAD_LIBRARY",
}

WARN_ADJUSTED = 0xA0000001
BAD_HANDLE = 0xE0000000
INVALID_ARGUMENT = 0xE0000005
# The library's answer for a board whose kernel host went away.
DEVICE_NOT_FOUND = 0xE0000015


def result_name(code: int) -> str:
    """The name of a result code ("OUT_OF_RANGE"), or its hexadecimal value when unknown."""
    return RESULT_NAMES.get(code) or HOST_ERROR_NAMES.get(code) or f"0x{code:08X}"


class ZynError(Exception):
    """A failure answered by the library or its loader.

    `code` is the result code, `name` its name ("NO_CONTROL_ACCESS"),
    `operation` the call that answered it.
    """

    code: int
    name: str
    operation: str

    def __init__(self, code: int, operation: str, detail: str = "") -> None:
        self.code = code
        self.name = result_name(code)
        self.operation = operation
        text = f"{operation}: {self.name} (0x{code:08X})"
        super().__init__(f"{text}: {detail}" if detail else text)


def check(code: int, operation: str) -> int:
    """Raises ZynError for a failure; answers the code for success and warnings."""
    if code & 0xC0000000 == 0xC0000000:
        raise ZynError(code, operation)
    return code
