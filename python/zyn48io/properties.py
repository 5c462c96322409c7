"""Device and function properties by name, with their value forms and units.

The names are those of the command-line tool zyn, with '-' or '_' alike:
board.properties["di_inverse_ports"] and board.properties["di-inverse-ports"]
are one property."""
from __future__ import annotations

import ctypes
import struct
from dataclasses import dataclass
from typing import Any, Callable, Iterator, Mapping

from .errors import ZynError, check

DEVICE, DIO, COUNTER = "device", "dio", "counter"


@dataclass(frozen=True)
class PropertyInfo:
    """What a property is: its identifier, the object that answers it, the
    form of its value, whether it can be written, its unit and a summary."""

    name: str
    id: int
    object: str
    form: str
    access: str  # "read", "write", "stored-write" (written to the stored copy) or "stored"
    unit: str
    summary: str

    @property
    def writable(self) -> bool:
        """Whether the property can be written (to the board or its stored copy)."""
        return self.access != "read"


def _p(name: str, id: int, object: str, form: str, access: str, unit: str, summary: str) -> PropertyInfo:
    return PropertyInfo(name, id, object, form, access, unit, summary)


CATALOG: tuple[PropertyInfo, ...] = (
    _p("device-number", 0, DEVICE, "Int32", "read", "", "the board's device number"),
    _p("device-kind", 1, DEVICE, "Int32", "read", "", "the handle kind of a device (2)"),
    _p("description", 2, DEVICE, "Text", "stored-write", "", "the board's description"),
    _p("product-id", 8, DEVICE, "UInt32", "read", "", "the product identifier (2067)"),
    _p("board-id", 9, DEVICE, "UInt32", "read", "", "the board-identifier switch"),
    _p("board-version", 10, DEVICE, "Text", "read", "", "the board's hardware information: bits 31-16, 15-8 and 7-0 in hexadecimal (not its firmware version)"),
    _p("driver-version", 11, DEVICE, "Text", "read", "", "the driver's version"),
    _p("library-version", 12, DEVICE, "Text", "read", "", "the library's version"),
    _p("location", 13, DEVICE, "Text", "read", "", "where the board sits on its bus"),
    _p("base-addresses", 14, DEVICE, "Addresses", "read", "", "the physical address of each register window"),
    _p("interrupt", 15, DEVICE, "UInt32", "read", "", "the board's interrupt"),
    _p("device-events", 18, DEVICE, "Int32List", "read", "", "the device's event identifiers"),
    _p("init-on-load", 20, DEVICE, "UInt32", "read", "",
       "whether the DO ports take their initial state at start (a stored value)"),
    _p("channel-number-max", 26, DIO, "Int32", "read", "", "the highest DI channel number"),
    _p("dio-fixed-bytes", 82, DIO, "Bytes", "read", "", "two fixed bytes: 2, 0"),
    _p("diint-trig-edge-choices", 85, DIO, "Bytes", "read", "", "the trigger edges allowed (1 rising, 2 falling)"),
    _p("diint-channel-map", 86, DIO, "Channels", "read", "", "1 at each DI channel with an interrupt"),
    _p("di-cos-channel-map", 88, DIO, "Channels", "read", "", "1 at each DI channel with status-change detection"),
    _p("di-pm-channel-map", 89, DIO, "Channels", "read", "", "1 at each DI channel with pattern matching"),
    _p("di-snap-event-ids", 90, DIO, "Int32List", "read", "", "the events that take DI snapshots"),
    _p("diint-trig-edge", 124, DIO, "Channels", "write", "",
       "per DI interrupt channel: the edge, 1 rising, 2 falling"),
    _p("di-cos-ch-enabled", 126, DIO, "Channels", "write", "", "per DI channel: 1 = status-change detection on"),
    _p("di-pm-ch-enabled", 127, DIO, "Channels", "write", "", "per DI channel: 1 = part of the pattern match"),
    _p("di-pm-ports-val", 128, DIO, "Bytes", "write", "", "per pattern-match port: the pattern"),
    _p("do-port-init-state", 129, DIO, "Bytes", "stored", "", "per DO port: the state the port takes at start"),
    _p("di-inverse-ports", 354, DIO, "Bytes", "write", "",
       "per DI port: the inversion mask of DI reads (reads show the stored copy)"),
    _p("cntr-resolution", 23, COUNTER, "Int32", "read", "bits", "the counters' width"),
    _p("cntr-channel-number-max", 26, COUNTER, "Int32", "read", "", "the highest counter channel number"),
    _p("cntr-functions-ch0", 174, COUNTER, "Int32List", "read", "", "the functions counter 0 runs"),
    _p("cntr-functions-ch1", 175, COUNTER, "Int32List", "read", "", "the functions counter 1 runs"),
    _p("cntr-fixed-zero", 213, COUNTER, "Int32", "read", "", "always 0"),
    _p("cntr-po-hi-period", 285, COUNTER, "Seconds", "read", "s", "per counter: the pulse output's high period"),
    _p("cntr-po-lo-period", 286, COUNTER, "Seconds", "read", "s", "per counter: the pulse output's low period"),
    _p("cntr-po-hi-period-range", 308, COUNTER, "PeriodRange", "read", "s", "the pulse output's high period range"),
    _p("cntr-po-lo-period-range", 309, COUNTER, "PeriodRange", "read", "s", "the pulse output's low period range"),
    _p("cntr-ec-clk-polarity-choices", 287, COUNTER, "Int32List", "read", "",
       "the clock polarities event counting allows"),
    _p("cntr-ec-gate-polarity-choices", 288, COUNTER, "Int32List", "read", "",
       "the gate polarities event counting allows"),
    _p("cntr-ec-gate-enabled-choices", 289, COUNTER, "Int32List", "read", "",
       "the gate settings event counting allows"),
    _p("cntr-po-gate-enabled-choices", 306, COUNTER, "Int32List", "read", "",
       "the gate settings the pulse output allows"),
    _p("cntr-po-gate-polarity-choices", 307, COUNTER, "Int32List", "read", "",
       "the gate polarities the pulse output allows"),
    _p("cntr-ec-clk-polarity", 290, COUNTER, "Words", "write", "",
       "per counter: event counting's clock polarity, 1 positive, 0 negative"),
    _p("cntr-ec-gate-polarity", 291, COUNTER, "Words", "write", "",
       "per counter: event counting's gate polarity, 1 positive, 0 negative"),
    _p("cntr-ec-gate-enabled", 292, COUNTER, "Words", "write", "", "per counter: 1 = event counting is gated"),
    _p("cntr-po-gate-enabled", 311, COUNTER, "Words", "write", "", "per counter: 1 = the pulse output is gated"),
    _p("cntr-po-gate-polarity", 312, COUNTER, "Words", "write", "",
       "per counter: the pulse output's gate polarity, 1 or 0"),
)

_BY_NAME: dict[str, PropertyInfo] = {info.name: info for info in CATALOG}


def info(name: str) -> PropertyInfo:
    """The catalog entry of a property name ('-' and '_' alike); KeyError for an unknown name."""
    try:
        return _BY_NAME[name.replace("_", "-")]
    except KeyError:
        raise KeyError(f"no property named {name!r}") from None


def decode(form: str, data: bytes) -> Any:
    """The Python value of a property's bytes."""
    if form == "Int32":
        return struct.unpack_from("<i", data)[0]
    if form == "UInt32":
        return struct.unpack_from("<I", data)[0]
    if form == "Text":
        return data.decode("utf-16-le", "replace").split("\0", 1)[0]
    if form == "Addresses":
        return list(struct.unpack(f"<{len(data) // 8}Q", data[: len(data) // 8 * 8]))
    if form == "Int32List":
        return list(struct.unpack(f"<{len(data) // 4}i", data[: len(data) // 4 * 4]))
    if form == "Words":
        return list(struct.unpack(f"<{len(data) // 4}I", data[: len(data) // 4 * 4]))
    if form == "Seconds":
        return list(struct.unpack(f"<{len(data) // 8}d", data[: len(data) // 8 * 8]))
    if form == "PeriodRange":
        return struct.unpack_from("<iidd", data)
    return bytes(data)


def encode(form: str, value: Any) -> bytes:
    """The bytes of a Python value for a property of the given form;
    ValueError for a value the form cannot hold."""
    try:
        return _encode(form, value)
    except struct.error as error:
        raise ValueError(f"a {form} value cannot hold {value!r}: {error}") from None
    except TypeError as error:
        raise ValueError(f"a {form} value cannot be made of {value!r}: {error}") from None


def _encode(form: str, value: Any) -> bytes:
    if form in ("Int32", "UInt32"):
        return struct.pack("<i" if form == "Int32" else "<I", value)
    if form == "Text":
        return (str(value) + "\0").encode("utf-16-le")
    if form == "Words":
        return struct.pack(f"<{len(value)}I", *value)
    if form == "Seconds":
        return struct.pack(f"<{len(value)}d", *value)
    if form in ("Bytes", "Channels"):
        return bytes(value)
    raise ValueError(f"a {form} value cannot be written")


class Properties(Mapping[str, Any]):
    """The properties of one board, read and written by name.

    props["description"] reads the current value; props["description"] = "x"
    writes it (for a stored-only property, the stored copy). read(..., stored=True)
    and write(..., stored=True) reach the stored copy explicitly; unit(name) and
    info(name) describe a property.
    """

    def __init__(self, entry: Callable[[Any], Callable[..., int]], handle_of: Callable[[str], int]) -> None:
        self._entry = entry
        self._handle_of = handle_of

    def info(self, name: str) -> PropertyInfo:
        """The catalog entry of a property ('-' and '_' alike); KeyError for an unknown name."""
        return info(name)

    def unit(self, name: str) -> str:
        """The unit of a property's value ("s", "bits"), empty when it has none."""
        return info(name).unit

    def read_bytes(self, name: str, stored: bool = False) -> bytes:
        """The raw bytes of a property's value."""
        from . import _host

        entry = info(name)
        handle = self._handle_of(entry.object)
        length = ctypes.c_uint32(0)
        stored = stored or entry.access == "stored"
        while True:
            capacity = max(length.value, 1)
            buffer = ctypes.create_string_buffer(capacity)
            if stored:
                code = self._entry(_host.SLOT_PROPERTY_READ_FROM_REGISTRY)(
                    handle, entry.id, capacity, buffer, ctypes.byref(length))
            else:
                code = self._entry(_host.SLOT_PROPERTY_READ)(
                    handle, entry.id, capacity, buffer, ctypes.byref(length), None)
            if code == 0xE0000006 and length.value > capacity:  # learned the full length: read again
                continue
            check(code, f"read property {entry.name}")
            return buffer.raw[: length.value]

    def read(self, name: str, stored: bool = False) -> Any:
        """A property's value: the board's, or with stored=True the stored copy."""
        return decode(info(name).form, self.read_bytes(name, stored))

    def write(self, name: str, value: Any, stored: bool = False, notify: bool = False) -> None:
        """Writes a property to the board (notify: signal the property-changed
        event in every open of the board), or with stored=True its stored copy."""
        from . import _host

        entry = info(name)
        handle = self._handle_of(entry.object)
        try:
            data = encode(entry.form, value)
        except ValueError as error:
            raise ValueError(f"property {entry.name}: {error}") from None
        buffer = ctypes.create_string_buffer(data, len(data))
        if stored or entry.access in ("stored", "stored-write"):
            code = self._entry(_host.SLOT_PROPERTY_WRITE_TO_REGISTRY)(handle, entry.id, len(data), buffer)
        else:
            code = self._entry(_host.SLOT_PROPERTY_WRITE)(handle, entry.id, len(data), buffer, int(notify))
        check(code, f"write property {entry.name}")

    def __getitem__(self, name: str) -> Any:
        """The board's value of a property."""
        return self.read(name)

    def __setitem__(self, name: str, value: Any) -> None:
        """Writes a property (a stored-only property: its stored copy)."""
        self.write(name, value)

    def __iter__(self) -> Iterator[str]:
        """The names of the catalog."""
        return iter(_BY_NAME)

    def __len__(self) -> int:
        """How many properties the catalog names."""
        return len(_BY_NAME)
