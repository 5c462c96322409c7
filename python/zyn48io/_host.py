"""Loading a board's library the way every host does: through the C host
loader of the package (libzyn_user_platform), which reads the board's
DriverName in the system database, loads that library and fills the host's
table of entry points.

The loader is looked for in the folders of ZYN_LIBRARY_PATH, then in the
library folder of the prefix the binding was installed from (recorded in
_installed.py by `cmake --install` or by `pip install ./python -C
zyn-prefix=P`), then where the system finds libraries."""
from __future__ import annotations

import ctypes
import os
from pathlib import Path
from typing import Any, Callable, Optional, Union

from .errors import ZynError

TABLE_SLOTS = 80

SLOT_EVENT_GET_HANDLE = 0
SLOT_EVENT_GET_LAST_STATUS = 1
SLOT_EVENT_CLEAR_FLAG = 2
SLOT_PROPERTY_READ = 3
SLOT_PROPERTY_READ_FROM_REGISTRY = 4
SLOT_PROPERTY_WRITE = 5
SLOT_PROPERTY_WRITE_TO_REGISTRY = 6
SLOT_DEVICE_OPEN = 8
SLOT_DEVICE_CLOSE = 9
SLOT_DEVICE_RESET = 10
SLOT_DEVICE_GET_FUNC_HANDLE = 11
SLOT_DI_READ_PORTS = 39
SLOT_DO_WRITE_PORTS = 40
SLOT_DO_READ_BACK_PORTS = 41
SLOT_DI_SNAP_START = 52
SLOT_DI_SNAP_STOP = 53
SLOT_COUNTER_RESET = 57
SLOT_COUNTER_READ = 58
SLOT_EVENT_COUNT_START = 60
SLOT_EVENT_COUNT_READ = 61
SLOT_FREQUENCY_MEASURE_START = 64
SLOT_FREQUENCY_MEASURE_READ = 65
SLOT_DEVICE_READ_USER_AREA = 66
SLOT_DEVICE_WRITE_USER_AREA = 67
SLOT_PWM_IN_START = 68
SLOT_PWM_IN_READ = 69
SLOT_DIO_WRITE_DO_BIT = 79

_u32 = ctypes.c_uint32
_i32 = ctypes.c_int32
_ptr = ctypes.c_void_p
_pu32 = ctypes.POINTER(ctypes.c_uint32)

# The signature of each slot: argument types after which the result (uint32).
_SIGNATURES: dict[int, tuple[Any, ...]] = {
    SLOT_EVENT_GET_HANDLE: (_ptr, _u32, ctypes.POINTER(ctypes.c_ssize_t)),
    SLOT_EVENT_GET_LAST_STATUS: (_ptr, _u32, _pu32, _pu32),
    SLOT_EVENT_CLEAR_FLAG: (_ptr, _u32, _u32, _u32),
    SLOT_PROPERTY_READ: (_ptr, _u32, _u32, _ptr, _pu32, _pu32),
    SLOT_PROPERTY_READ_FROM_REGISTRY: (_ptr, _u32, _u32, _ptr, _pu32),
    SLOT_PROPERTY_WRITE: (_ptr, _u32, _u32, _ptr, _u32),
    SLOT_PROPERTY_WRITE_TO_REGISTRY: (_ptr, _u32, _u32, _ptr),
    SLOT_DEVICE_OPEN: (_i32, _u32, ctypes.POINTER(_ptr)),
    SLOT_DEVICE_CLOSE: (_ptr,),
    SLOT_DEVICE_RESET: (_ptr, _u32),
    SLOT_DEVICE_GET_FUNC_HANDLE: (_ptr, _u32, _u32, ctypes.POINTER(_ptr)),
    SLOT_DI_READ_PORTS: (_ptr, _u32, _u32, _ptr),
    SLOT_DO_WRITE_PORTS: (_ptr, _u32, _u32, _ptr),
    SLOT_DO_READ_BACK_PORTS: (_ptr, _u32, _u32, _ptr),
    SLOT_DI_SNAP_START: (_ptr, _u32, _u32, _u32, ctypes.POINTER(_ptr)),
    SLOT_DI_SNAP_STOP: (_ptr, _u32),
    SLOT_COUNTER_RESET: (_ptr, _u32, _u32),
    SLOT_COUNTER_READ: (_ptr, _u32, _u32, _ptr, _ptr),
    SLOT_EVENT_COUNT_START: (_ptr, _u32, _u32),
    SLOT_EVENT_COUNT_READ: (_ptr, _u32, _u32, _ptr),
    SLOT_FREQUENCY_MEASURE_START: (_ptr, _u32, _u32),
    SLOT_FREQUENCY_MEASURE_READ: (_ptr, _u32, _u32, _ptr),
    SLOT_DEVICE_READ_USER_AREA: (_ptr, _u32, _u32, _ptr),
    SLOT_DEVICE_WRITE_USER_AREA: (_ptr, _u32, _u32, _ptr),
    SLOT_PWM_IN_START: (_ptr, _u32, _u32),
    SLOT_PWM_IN_READ: (_ptr, _u32, _u32, _ptr, _ptr),
    SLOT_DIO_WRITE_DO_BIT: (_ptr, _u32, _u32, _u32),
}

# Entry points the library exports by name only.
class FirmwareCheckResult(ctypes.Structure):
    """ZynFirmwareCheckResult of zyn48io.h."""

    _fields_ = [
        ("verdict", _u32),
        ("message", ctypes.c_char * 160),
        ("caption", ctypes.c_char * 16),
        ("model", ctypes.c_char * 33),
        ("file_version", ctypes.c_char * 29),
        ("device_version", ctypes.c_char * 20),
        ("file_size", ctypes.c_uint64),
        ("fingerprint", ctypes.c_uint64),
        ("block_size", _u32),
        ("blocks", _u32),
        ("first_offset", _u32),
    ]


_BY_NAME: dict[str, tuple[Any, ...]] = {
    "ZynFirmwareCheck": (_ptr, ctypes.c_char_p, ctypes.POINTER(FirmwareCheckResult)),
    "ZynTimerPulseStart": (_ptr, _u32, _u32),
    "ZynTimerPulseSetPeriod": (_ptr, _u32, _u32, _pu32),
    "ZynEventGetCounts": (_ptr, _u32, ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(ctypes.c_uint64)),
    "ZynDiSnapRead": (_ptr, _u32, _u32, _ptr),
}

EntryKey = Union[int, str]
Entry = Callable[..., int]

_LOADER_FILE = "libzyn_user_platform.so.1"
_loader: Optional[ctypes.CDLL] = None


def installed_library_folder() -> Optional[Path]:
    """The library folder of the prefix the binding was installed from, or
    None for a binding used from its source tree."""
    try:
        from . import _installed  # type: ignore[attr-defined]
    except ImportError:
        return None
    folder = Path(str(_installed.LIBRARY_FOLDER))
    return folder if folder.is_absolute() else (Path(__file__).resolve().parent / folder).resolve()


def loader_candidates() -> list[str]:
    """Where the host loader is looked for, in order; the last entry is the
    bare file name, which the system's dynamic loader resolves."""
    folders = [folder for folder in os.environ.get("ZYN_LIBRARY_PATH", "").split(":") if folder]
    installed = installed_library_folder()
    if installed is not None:
        folders.append(str(installed))
    return [os.path.join(folder, _LOADER_FILE) for folder in folders] + [_LOADER_FILE]


def _loader_library() -> ctypes.CDLL:
    """The host loader, loaded once."""
    global _loader
    if _loader is None:
        candidates = loader_candidates()
        path = next((c for c in candidates[:-1] if os.path.exists(c)), candidates[-1])
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            raise ZynError(126, "load the host loader", f"{path}: {error}; for a package installed under a "
                           "prefix P, install the binding with `pip install ./python -C zyn-prefix=P` or set "
                           "ZYN_LIBRARY_PATH=P/lib") from None
        library.ZynHostListBoards.argtypes = (ctypes.POINTER(_i32), _u32, _pu32)
        library.ZynHostListBoards.restype = _u32
        library.ZynHostLoad.argtypes = (_i32, _u32, ctypes.POINTER(_ptr), ctypes.POINTER(_ptr))
        library.ZynHostLoad.restype = _u32
        library.ZynHostProcedure.argtypes = (_ptr, ctypes.c_char_p)
        library.ZynHostProcedure.restype = _ptr
        library.ZynHostUnload.argtypes = (_ptr,)
        library.ZynHostUnload.restype = None
        library.ZynHostErrorText.argtypes = (_u32,)
        library.ZynHostErrorText.restype = ctypes.c_char_p
        _loader = library
    return _loader


def _host_error(code: int, operation: str) -> ZynError:
    text = _loader_library().ZynHostErrorText(code)
    return ZynError(code, operation, text.decode("utf-8", "replace") if text else "")


def list_boards() -> list[int]:
    """The device numbers the system database knows, ascending."""
    loader = _loader_library()
    count = _u32(16)
    while True:
        numbers = (_i32 * max(count.value, 1))()
        code = loader.ZynHostListBoards(numbers, len(numbers), ctypes.byref(count))
        if code == 0:
            return list(numbers[: count.value])
        if code == 2:  # no system database yet: no boards
            return []
        if code != 122:  # 122: more boards than room: ask again with their count
            raise _host_error(code, "list the boards")


class HostLibrary:
    """A board's library, loaded for one device number, with its entry points."""

    def __init__(self, device_number: int) -> None:
        loader = _loader_library()
        table = (_ptr * TABLE_SLOTS)()
        handle = _ptr()
        code = loader.ZynHostLoad(device_number, ctypes.sizeof(table), table, ctypes.byref(handle))
        if code != 0:
            raise _host_error(code, f"load the library of board {device_number}")
        self._handle: Optional[int] = handle.value
        self._entries: dict[EntryKey, Entry] = {}
        for slot, arguments in _SIGNATURES.items():
            address = table[slot]
            if address:
                self._entries[slot] = ctypes.CFUNCTYPE(_u32, *arguments)(address)
        for name, arguments in _BY_NAME.items():
            address = loader.ZynHostProcedure(self._handle, name.encode())
            if address:
                self._entries[name] = ctypes.CFUNCTYPE(_u32, *arguments)(address)

    def entry(self, key: EntryKey) -> Entry:
        """The entry point of a slot number or a by-name export."""
        try:
            return self._entries[key]
        except KeyError:
            raise ZynError(0xE0000008, f"entry point {key}", "the library does not offer it") from None

    def unload(self) -> None:
        """Unloads the library; its entry points are gone afterwards."""
        if self._handle is not None:
            self._entries.clear()
            _loader_library().ZynHostUnload(self._handle)
            self._handle = None
