"""A TMQ-6608RX board: opened by device number, its digital I/O, counters,
properties, user area and events."""
from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Any, Optional, Sequence

from . import _host
from .errors import WARN_ADJUSTED, ZynError, check
from .events import Event
from .properties import COUNTER, DEVICE, DIO, Properties

KIND_DIO = 5
KIND_COUNTER = 6
TICK_SECONDS = 25e-9
DO_PORTS = 1  # the DO ports of a TMQ-6608RX
_USER_AREA_BYTES = 28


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
    for reading only. Use it as a context manager, or call close()."""

    def __init__(self, device_number: int, control: bool = True) -> None:
        self.device_number = device_number
        self.control = control
        self._library: Optional[_host.HostLibrary] = _host.HostLibrary(device_number)
        self._device: Optional[int] = None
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
        self._events: dict[int, Event] = {}

    def _function_handle(self, kind: int) -> int:
        handle = ctypes.c_void_p()
        check(self._call(_host.SLOT_DEVICE_GET_FUNC_HANDLE, self._device, kind, 0, ctypes.byref(handle)),
              f"function {kind} of board {self.device_number}")
        return handle.value

    def _handle_of(self, object: str) -> int:
        self._require_open()
        return {DEVICE: self._device, DIO: self._dio_handle, COUNTER: self._counter_handle}[object]

    def _require_open(self) -> None:
        if self._device is None:
            raise ZynError(0xE0000000, f"board {self.device_number}", "the board is closed")

    def _call(self, key: Any, *arguments: Any) -> int:
        self._require_open()
        return self._library.entry(key)(*arguments)

    @property
    def firmware_version(self) -> str:
        """The firmware the board runs, "a.b.c.d"."""
        result = _host.FirmwareCheckResult()
        check(self._call("ZynFirmwareCheck", self._device, None, ctypes.byref(result)),
              f"read the firmware version of board {self.device_number}")
        return result.device_version.decode()

    @property
    def closed(self) -> bool:
        return self._device is None

    def close(self) -> None:
        """Closes the board (its events' descriptors with it) and frees its control access."""
        if self._device is not None:
            device, self._device = self._device, None
            self._library.entry(_host.SLOT_DEVICE_CLOSE)(device)
        if self._library is not None:
            self._library.unload()
            self._library = None

    def __enter__(self) -> "Board":
        return self

    def __exit__(self, *exception: Any) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_library", None) is not None:
            self.close()

    def reset(self, reload: bool = False) -> None:
        """Resets the board's functions; reload=True restores the stored settings to the board."""
        check(self._call(_host.SLOT_DEVICE_RESET, self._device, int(reload)), f"reset board {self.device_number}")

    def read_user_area(self, tag: int, length: int = _USER_AREA_BYTES) -> bytes:
        """The user area's data (at most 28 bytes) when its tag is `tag`."""
        buffer = ctypes.create_string_buffer(max(length, 1))
        check(self._call(_host.SLOT_DEVICE_READ_USER_AREA, self._device, tag, length, buffer),
              "read the user area")
        return buffer.raw[: min(length, _USER_AREA_BYTES)]

    def write_user_area(self, tag: int, data: bytes) -> None:
        """Stores `tag` and up to 28 bytes of data in the user area."""
        buffer = ctypes.create_string_buffer(bytes(data), max(len(data), 1))
        check(self._call(_host.SLOT_DEVICE_WRITE_USER_AREA, self._device, tag, len(data), buffer),
              "write the user area")

    def event(self, event_id: int) -> Event:
        """The board's event `event_id` (events.di_interrupt(0), ...); the same object on every call."""
        if event_id not in self._events:
            handle = self._device if event_id == 2 else self._dio_handle
            self._events[event_id] = Event(self, handle, event_id)
        return self._events[event_id]

    def __repr__(self) -> str:
        state = "closed" if self.closed else ("control" if self.control else "read-only")
        return f"<zyn48io.Board {self.device_number} {state}>"


def _bytes_array(data: Sequence[int]) -> ctypes.Array:
    return (ctypes.c_uint8 * max(len(data), 1))(*data)


class Dio:
    """The board's digital inputs and outputs, port by port (8 bits a port)."""

    def __init__(self, board: Board) -> None:
        self._board = board

    @property
    def di_ports(self) -> int:
        """How many DI ports the board has."""
        return (self._board.properties["channel-number-max"] + 1) // 8

    def _read(self, slot: int, start: int, count: int, ports: int, what: str) -> bytes:
        buffer = (ctypes.c_uint8 * max(count, 1))()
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

    def write(self, start: int, data: bytes | Sequence[int]) -> None:
        """Writes the DO ports from `start` (needs control of the board)."""
        data = bytes(data)
        check(self._board._call(_host.SLOT_DO_WRITE_PORTS, self._board._dio_handle, start, len(data),
                                _bytes_array(data)), "write DO ports")

    def write_bit(self, port: int, bit: int, value: bool | int) -> None:
        """Sets or clears one DO bit (needs control of the board)."""
        check(self._board._call(_host.SLOT_DIO_WRITE_DO_BIT, self._board._dio_handle, port, bit, int(bool(value))),
              "write DO bit")

    def read_bit(self, port: int, bit: int) -> bool:
        """One DI bit (channel 8 * port + bit)."""
        if not 0 <= bit < 8:
            raise ValueError("a bit is 0 to 7")
        return bool(self.read(port, 1)[0] >> bit & 1)

    @property
    def inversion(self) -> bytes:
        """The inversion mask of each DI port, as stored for the board."""
        return self._board.properties["di-inverse-ports"]

    @inversion.setter
    def inversion(self, masks: bytes | Sequence[int]) -> None:
        """Applies the masks to DI reads at once and stores them, which is
        where the board's mask is read from (needs control of the board)."""
        self._board.properties.write("di-inverse-ports", bytes(masks))
        self._board.properties.write("di-inverse-ports", bytes(masks), stored=True)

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

    def _run(self, key: Any, start: int, count: int, what: str) -> None:
        check(self._board._call(key, self._board._counter_handle, start, count), what)

    def reset(self, start: int = 0, count: int = 1) -> None:
        self._run(_host.SLOT_COUNTER_RESET, start, count, "reset counters")

    def start_event_counting(self, start: int = 0, count: int = 1) -> None:
        self._run(_host.SLOT_EVENT_COUNT_START, start, count, "start event counting")

    def start_frequency_measure(self, start: int = 0, count: int = 1) -> None:
        self._run(_host.SLOT_FREQUENCY_MEASURE_START, start, count, "start frequency measurement")

    def start_pulse_width_input(self, start: int = 0, count: int = 1) -> None:
        self._run(_host.SLOT_PWM_IN_START, start, count, "start pulse-width input")

    def set_timer_pulse_period(self, channel: int, seconds: float) -> None:
        """The period of a channel's timer pulse (in 25 ns ticks, at least 2),
        used by its next start_timer_pulse."""
        ticks = (ctypes.c_uint32 * 1)(round(seconds / TICK_SECONDS))
        check(self._board._call("ZynTimerPulseSetPeriod", self._board._counter_handle, channel, 1, ticks),
              "set the timer pulse period")

    def start_timer_pulse(self, start: int = 0, count: int = 1, hz: Optional[float] = None) -> None:
        """Starts the timer pulse output; with hz, its period is set first."""
        if hz is not None:
            if hz <= 0:
                raise ValueError("hz must be above 0")
            for channel in range(start, start + count):
                self.set_timer_pulse_period(channel, 1.0 / hz)
        self._run("ZynTimerPulseStart", start, count, "start the timer pulse")

    def counts(self, start: int = 0, count: int = 1) -> list[int]:
        """The event counts of `count` channels from `start`."""
        values = (ctypes.c_uint32 * max(count, 1))()
        check(self._board._call(_host.SLOT_EVENT_COUNT_READ, self._board._counter_handle, start, count, values),
              "read event counts")
        return list(values[:count])

    def frequencies(self, start: int = 0, count: int = 1) -> list[float]:
        """Frequencies in hertz; 0.0 for a channel without a valid measurement."""
        values = (ctypes.c_double * max(count, 1))()
        check(self._board._call(_host.SLOT_FREQUENCY_MEASURE_READ, self._board._counter_handle, start, count,
                                values), "read frequencies")
        return list(values[:count])

    def pulse_widths(self, start: int = 0, count: int = 1) -> list[tuple[float, float]]:
        """(high, low) periods in seconds; (0.0, 0.0) for a channel without a valid measurement."""
        high = (ctypes.c_double * max(count, 1))()
        low = (ctypes.c_double * max(count, 1))()
        check(self._board._call(_host.SLOT_PWM_IN_READ, self._board._counter_handle, start, count, high, low),
              "read pulse widths")
        return list(zip(high[:count], low[:count]))
