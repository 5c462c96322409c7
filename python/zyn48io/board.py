"""A TMQ-6608RX board: opened by device number, its digital I/O, counters,
properties, user area and events."""
from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Any, Optional, Sequence, Union

from . import _arguments, _host
from .errors import BAD_HANDLE, INVALID_ARGUMENT, WARN_ADJUSTED, ZynError, check
from .events import PROPERTY_CHANGED, Event
from .properties import COUNTER, DEVICE, DIO, Properties

KIND_DIO = 5
KIND_COUNTER = 6
TICK_SECONDS = 25e-9
# A timer pulse period is a 32-bit count of 25 ns ticks.
LONGEST_PERIOD_SECONDS = _arguments.U32_MAX * TICK_SECONDS
DO_PORTS = 1  # the DO ports of a TMQ-6608RX
_USER_AREA_BYTES = 28
# No board has more ports or counter channels than this: reads are cut to it.
_MOST_ELEMENTS = 16

Bytes = Union[bytes, bytearray, Sequence[int]]


@dataclass(frozen=True)
class BoardInfo:
    """A board the system knows, as boards() lists it."""

    device_number: int
    model: str
    description: str
    location: str
    board_version: str  # the board's hardware information (the board-version property)
    firmware_version: str
    driver_version: str
    library_version: str


def boards() -> list[BoardInfo]:
    """Every board of the system database, by device number."""
    found = []
    for number in _host.list_boards():
        with Board(number, control=False) as board:
            props = board.properties
            product = props["product-id"]
            found.append(BoardInfo(
                device_number=number,
                model="TMQ-6608RX" if product == 2067 else f"product 0x{product:04X}",
                description=props["description"],
                location=props["location"],
                board_version=props["board-version"],
                firmware_version=board.firmware_version,
                driver_version=props["driver-version"],
                library_version=props["library-version"],
            ))
    return found


class Board:
    """An open board. With control=True (the default) it takes the board's
    control access, which one process holds at a time; control=False opens it
    for reading only. Use it as a context manager, or call close().

    Every failure of the board, the library or the kernel host raises
    ZynError; a kernel host that went away answers DEVICE_NOT_FOUND. A
    device number that is not an integer raises ZynError INVALID_ARGUMENT;
    numbers, counts and periods Python can check itself raise ValueError,
    OverflowError or TypeError naming the argument."""

    def __init__(self, device_number: int, control: bool = True) -> None:
        if isinstance(device_number, bool) or not isinstance(device_number, int):
            raise ZynError(INVALID_ARGUMENT, "open a board",
                           f"a board is named by its device number (an int), not {device_number!r}")
        self.device_number = _arguments.whole("device_number", device_number, _arguments.I32_MAX)
        self.control = bool(control)
        self._events: dict[int, Event] = {}
        self._device: Optional[int] = None
        self._library: Optional[_host.HostLibrary] = None
        self._library = _host.HostLibrary(device_number)
        try:
            handle = ctypes.c_void_p()
            check(self._library.entry(_host.SLOT_DEVICE_OPEN)(device_number, 1 if control else 0,
                                                               ctypes.byref(handle)),
                  f"open board {device_number}")
            self._device = handle.value
            self._dio_handle = self._function_handle(KIND_DIO)
            self._counter_handle = self._function_handle(KIND_COUNTER)
        except BaseException:
            self.close()
            raise
        self.properties = Properties(self._library.entry, self._handle_of)
        self.dio = Dio(self)
        self.counters = Counters(self)

    def _function_handle(self, kind: int) -> int:
        handle = ctypes.c_void_p()
        check(self._call(_host.SLOT_DEVICE_GET_FUNC_HANDLE, self._device, kind, 0, ctypes.byref(handle)),
              f"function {kind} of board {self.device_number}")
        return handle.value or 0

    def _handle_of(self, object: str) -> int:
        self._require_open()
        handles = {DEVICE: self._device, DIO: self._dio_handle, COUNTER: self._counter_handle}
        return handles[object] or 0

    def _require_open(self) -> None:
        if self._device is None or self._library is None:
            raise ZynError(BAD_HANDLE, f"board {self.device_number}", "the board is closed")

    def _call(self, key: _host.EntryKey, *arguments: Any) -> int:
        """Calls an entry point of the board's library: its result code."""
        self._require_open()
        assert self._library is not None
        try:
            return self._library.entry(key)(*arguments)
        except ctypes.ArgumentError as error:
            raise ZynError(INVALID_ARGUMENT, f"entry point {key}", str(error)) from None

    @property
    def firmware_version(self) -> str:
        """The firmware the board runs, "a.b.c.d"."""
        result = _host.FirmwareCheckResult()
        check(self._call("ZynFirmwareCheck", self._device, None, ctypes.byref(result)),
              f"read the firmware version of board {self.device_number}")
        version: bytes = result.device_version
        return version.decode()

    @property
    def closed(self) -> bool:
        """Whether the board was closed."""
        return self._device is None

    def close(self) -> None:
        """Closes the board (its events' descriptors with it) and frees its
        control access. Every waiter on its events ends."""
        for event in list(getattr(self, "_events", {}).values()):
            event._board_closing()
        library = getattr(self, "_library", None)
        if self._device is not None:
            device, self._device = self._device, None
            if library is not None:
                library.entry(_host.SLOT_DEVICE_CLOSE)(device)
        if library is not None:
            library.unload()
            self._library = None

    def __enter__(self) -> "Board":
        """The board itself, closed when the with block ends."""
        return self

    def __exit__(self, *exception: Any) -> None:
        """Closes the board."""
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_library", None) is not None:
            self.close()

    def reset(self, reload: bool = False) -> None:
        """Resets the board's functions; reload=True restores the stored settings to the board."""
        check(self._call(_host.SLOT_DEVICE_RESET, self._device, int(bool(reload))),
              f"reset board {self.device_number}")

    def read_user_area(self, tag: int, length: int = _USER_AREA_BYTES) -> bytes:
        """The user area's data (at most 28 bytes, at most `length`) when its
        tag is `tag`; ZynError BOARD_REPLY_MISMATCH for another tag."""
        tag = _arguments.whole("tag", tag)
        wanted = min(_arguments.whole("length", length), _USER_AREA_BYTES)
        buffer = ctypes.create_string_buffer(max(wanted, 1))
        check(self._call(_host.SLOT_DEVICE_READ_USER_AREA, self._device, tag, wanted, buffer),
              "read the user area")
        return buffer.raw[:wanted]

    def write_user_area(self, tag: int, data: Bytes) -> None:
        """Stores `tag` and up to 28 bytes of data in the user area."""
        tag = _arguments.whole("tag", tag)
        payload = _byte_string("data", data)
        buffer = ctypes.create_string_buffer(payload, max(len(payload), 1))
        check(self._call(_host.SLOT_DEVICE_WRITE_USER_AREA, self._device, tag, len(payload), buffer),
              "write the user area")

    def event(self, event_id: int) -> Event:
        """The board's event `event_id` (zyn48io.di_interrupt(0), ...); the
        same object on every call, which any number of waiters may share."""
        event_id = _arguments.whole("event_id", event_id)
        self._require_open()
        if event_id not in self._events:
            handle = self._device if event_id == PROPERTY_CHANGED else self._dio_handle
            self._events[event_id] = Event(self, handle or 0, event_id)
        return self._events[event_id]

    def __repr__(self) -> str:
        state = "closed" if self.closed else ("control" if self.control else "read-only")
        return f"<zyn48io.Board {self.device_number} {state}>"


def _byte_string(name: str, data: Bytes) -> bytes:
    """`data` as bytes; ValueError naming the argument for an element outside 0..255."""
    try:
        return bytes(data)
    except (TypeError, ValueError) as error:
        raise ValueError(f"{name} must be bytes or integers 0..255: {error}") from None


def _bytes_array(data: bytes) -> "ctypes.Array[ctypes.c_uint8]":
    return (ctypes.c_uint8 * max(len(data), 1))(*data)


def _range(start: int, count: int) -> tuple[int, int]:
    """A start and a count checked to fit the library's 32-bit arguments."""
    return _arguments.whole("start", start), _arguments.whole("count", count)


class Dio:
    """The board's digital inputs and outputs, port by port (8 bits a port)."""

    def __init__(self, board: Board) -> None:
        self._board = board

    @property
    def di_ports(self) -> int:
        """How many DI ports the board has."""
        highest: int = self._board.properties["channel-number-max"]
        return (highest + 1) // 8

    def _read(self, slot: int, start: int, count: int, ports: int, what: str) -> bytes:
        start, count = _range(start, count)
        # The library cuts a count above the ports to the ports (at most 16): the buffer needs no more.
        buffer = (ctypes.c_uint8 * max(min(count, _MOST_ELEMENTS), 1))()
        code = check(self._board._call(slot, self._board._dio_handle, start, count, buffer), what)
        # A count above the ports was cut to the ports: only those bytes were filled.
        return bytes(buffer[: min(count, ports) if code == WARN_ADJUSTED else count])

    def read(self, start: int = 0, count: int = 2) -> bytes:
        """The DI ports from `start` (with each port's inversion mask applied).
        A range past the ports wraps round to port 0."""
        return self._read(_host.SLOT_DI_READ_PORTS, start, count, self.di_ports, "read DI ports")

    def read_back(self, start: int = 0, count: int = 1) -> bytes:
        """What the DO ports from `start` drive."""
        return self._read(_host.SLOT_DO_READ_BACK_PORTS, start, count, DO_PORTS, "read back DO ports")

    def write(self, start: int, data: Bytes) -> None:
        """Writes the DO ports from `start` (needs control of the board)."""
        start = _arguments.whole("start", start)
        payload = _byte_string("data", data)
        check(self._board._call(_host.SLOT_DO_WRITE_PORTS, self._board._dio_handle, start, len(payload),
                                _bytes_array(payload)), "write DO ports")

    def write_bit(self, port: int, bit: int, value: Union[bool, int]) -> None:
        """Sets or clears one DO bit (needs control of the board)."""
        port = _arguments.whole("port", port)
        bit = _arguments.whole("bit", bit)
        check(self._board._call(_host.SLOT_DIO_WRITE_DO_BIT, self._board._dio_handle, port, bit, int(bool(value))),
              "write DO bit")

    def read_bit(self, port: int, bit: int) -> bool:
        """One DI bit (channel 8 * port + bit)."""
        port = _arguments.whole("port", port)
        if _arguments.whole("bit", bit) >= 8:
            raise ValueError(f"bit must be 0 to 7, not {bit}")
        return bool(self.read(port, 1)[0] >> bit & 1)

    @property
    def inversion(self) -> bytes:
        """The inversion mask of each DI port, as stored for the board.
        Setting it applies the masks to DI reads at once and stores them,
        which is where the board's mask is read from (needs control)."""
        value: bytes = self._board.properties["di-inverse-ports"]
        return value

    @inversion.setter
    def inversion(self, masks: Bytes) -> None:
        payload = _byte_string("masks", masks)
        self._board.properties.write("di-inverse-ports", payload)
        self._board.properties.write("di-inverse-ports", payload, stored=True)

    def snapshot(self, event_id: int, start: int = 0, count: int = 2) -> Event:
        """Enables a DI event with its snapshot: each occurrence carries the DI
        ports from `start` captured when it happened. Returns the event."""
        event = self._board.event(event_id)
        event.enable(start, count)
        return event


class Counters:
    """The board's counter channels. Starts take a channel or a range; reads
    answer one value per channel."""

    def __init__(self, board: Board) -> None:
        self._board = board

    def _run(self, key: _host.EntryKey, start: int, count: int, what: str) -> None:
        start, count = _range(start, count)
        check(self._board._call(key, self._board._counter_handle, start, count), what)

    def _read_count(self, start: int, count: int) -> tuple[int, int, int]:
        """A read's start and count, and how many values the library can
        answer for it: reads wrap and cut the count to the channels."""
        start, count = _range(start, count)
        return start, count, min(count, _MOST_ELEMENTS)

    def reset(self, start: int = 0, count: int = 1) -> None:
        """Resets `count` counters from `start` (needs control of the board)."""
        self._run(_host.SLOT_COUNTER_RESET, start, count, "reset counters")

    def start_event_counting(self, start: int = 0, count: int = 1) -> None:
        """Starts counting input edges on `count` counters from `start`."""
        self._run(_host.SLOT_EVENT_COUNT_START, start, count, "start event counting")

    def start_frequency_measure(self, start: int = 0, count: int = 1) -> None:
        """Starts measuring the input frequency on `count` counters from `start`."""
        self._run(_host.SLOT_FREQUENCY_MEASURE_START, start, count, "start frequency measurement")

    def start_pulse_width_input(self, start: int = 0, count: int = 1) -> None:
        """Starts measuring high and low periods on `count` counters from `start`."""
        self._run(_host.SLOT_PWM_IN_START, start, count, "start pulse-width input")

    def set_timer_pulse_period(self, channel: int, seconds: float, count: int = 1) -> None:
        """The period of the timer pulse of `count` channels from `channel`
        (wrapping round to channel 0 as a start does), in 25 ns ticks, at
        least 2 and at most 2**32 - 1 (about 107.37 s): a longer period raises
        ValueError. Used by the channels' next start_timer_pulse."""
        channel = _arguments.whole("channel", channel)
        count = _arguments.whole("count", count)
        period = _arguments.seconds("seconds", seconds)
        ticks = round(period / TICK_SECONDS)
        if ticks > _arguments.U32_MAX:
            raise ValueError(f"seconds: a timer pulse period of {period:g} s is longer than the board's longest, "
                             f"{LONGEST_PERIOD_SECONDS:.6f} s (2**32 - 1 ticks of 25 ns)")
        periods = (ctypes.c_uint32 * max(min(count, _MOST_ELEMENTS), 1))(*([ticks] * min(count, _MOST_ELEMENTS)))
        check(self._board._call("ZynTimerPulseSetPeriod", self._board._counter_handle, channel, count, periods),
              "set the timer pulse period")

    def start_timer_pulse(self, start: int = 0, count: int = 1, hz: Optional[float] = None) -> None:
        """Starts the timer pulse output of `count` channels from `start`;
        with hz, their period is set first (ValueError for a frequency whose
        period the board cannot run, below about 0.0093 Hz)."""
        start, count = _range(start, count)
        if hz is not None:
            frequency = _arguments.seconds("hz", hz)
            if frequency * LONGEST_PERIOD_SECONDS < 1:
                raise ValueError(f"hz: {frequency:g} Hz needs a period longer than the board's longest, "
                                 f"{LONGEST_PERIOD_SECONDS:.6f} s; the lowest frequency is "
                                 f"{1 / LONGEST_PERIOD_SECONDS:.6f} Hz")
            self.set_timer_pulse_period(start, 1.0 / frequency, count)
        self._run("ZynTimerPulseStart", start, count, "start the timer pulse")

    def counts(self, start: int = 0, count: int = 1) -> list[int]:
        """The event counts of `count` channels from `start`."""
        start, count, room = self._read_count(start, count)
        values = (ctypes.c_uint32 * max(room, 1))()
        code = check(self._board._call(_host.SLOT_EVENT_COUNT_READ, self._board._counter_handle, start, count,
                                       values), "read event counts")
        return list(values[:self._answered(code, count)])

    def frequencies(self, start: int = 0, count: int = 1) -> list[float]:
        """Frequencies in hertz; 0.0 for a channel without a valid measurement."""
        start, count, room = self._read_count(start, count)
        values = (ctypes.c_double * max(room, 1))()
        code = check(self._board._call(_host.SLOT_FREQUENCY_MEASURE_READ, self._board._counter_handle, start,
                                       count, values), "read frequencies")
        return list(values[:self._answered(code, count)])

    def pulse_widths(self, start: int = 0, count: int = 1) -> list[tuple[float, float]]:
        """(high, low) periods in seconds; (0.0, 0.0) for a channel without a valid measurement."""
        start, count, room = self._read_count(start, count)
        high = (ctypes.c_double * max(room, 1))()
        low = (ctypes.c_double * max(room, 1))()
        code = check(self._board._call(_host.SLOT_PWM_IN_READ, self._board._counter_handle, start, count, high,
                                       low), "read pulse widths")
        answered = self._answered(code, count)
        return list(zip(high[:answered], low[:answered]))

    def _answered(self, code: int, count: int) -> int:
        """How many values a read filled: all asked for, or the channels when the count was cut."""
        if code != WARN_ADJUSTED:
            return count
        channels: int = self._board.properties["cntr-channel-number-max"] + 1
        return min(count, channels)
