"""Drive TMQ-6608RX data-acquisition boards from Python.

    import zyn48io
    for info in zyn48io.boards():
        print(info.device_number, info.model, info.location)
    with zyn48io.Board(0) as board:
        print(board.dio.read().hex())
        board.dio.write(0, [0xA5])

The library of each board is loaded the way every host loads it: by the board's
DriverName in the system database, through the package's host loader
(libzyn_user_platform.so.1, found in the folders of ZYN_LIBRARY_PATH, in the
library folder of the prefix the binding was installed from, or where the
system finds libraries).

Every failure of the board, the library or the kernel host raises ZynError;
arguments Python checks itself raise ValueError, OverflowError or TypeError.
`python -m zyn48io --help` lists boards and watches events from the shell.
"""
from .board import Board, BoardInfo, Counters, Dio, boards
from .errors import ZynError, result_name
from .events import Event, Occurrence, di_interrupt, di_pattern_match, di_status_change, PROPERTY_CHANGED
from .properties import CATALOG, Properties, PropertyInfo

__all__ = [
    "Board", "BoardInfo", "Counters", "Dio", "boards", "ZynError", "result_name", "Event", "Occurrence",
    "di_interrupt", "di_pattern_match", "di_status_change", "PROPERTY_CHANGED", "CATALOG", "Properties",
    "PropertyInfo",
]
__version__ = "1.0.0"
