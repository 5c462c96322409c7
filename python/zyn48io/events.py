"""Board events as file descriptors: waited for with a timeout, with
select/selectors, or in asyncio through an async iterator."""
from __future__ import annotations

import asyncio
import ctypes
import errno
import os
import select
import time
from dataclasses import dataclass
from typing import TYPE_CHECKING, AsyncIterator, Optional

from . import _host
from .errors import check

if TYPE_CHECKING:
    from .board import Board

PROPERTY_CHANGED = 2
_SNAPSHOT_RECORD_BYTES = 16


def di_interrupt(channel: int) -> int:
    """The event identifier of DI interrupt channel `channel`."""
    return 12 + 8 * channel


def di_status_change(port: int) -> int:
    """The event identifier of the status change of DI port `port`."""
    return 268 + port


def di_pattern_match(port: int) -> int:
    """The event identifier of the pattern match of DI port `port`."""
    return 300 + port


@dataclass(frozen=True)
class Occurrence:
    """One wake-up of an event: its identifier, its last status word, the
    number of times the board raised the event since the previous wake-up
    (occurrences that came while a wake-up was pending are merged into it; the
    driver counts them all) and the DI ports captured (empty without a
    snapshot)."""

    event_id: int
    status: int
    occurrences: int
    snapshot: bytes


class Event:
    """A board event. Its file descriptor (fileno()) turns readable while the
    event is signalled; wait() consumes the signal. The descriptor belongs to
    the board and closes with it."""

    def __init__(self, board: "Board", handle: int, event_id: int) -> None:
        self._board = board
        self._handle = handle
        self.event_id = event_id
        descriptor = ctypes.c_ssize_t(0)
        check(board._call(_host.SLOT_EVENT_GET_HANDLE, handle, event_id, ctypes.byref(descriptor)),
              f"event {event_id}")
        self._fd = int(descriptor.value)
        self._snapshot_record: Optional[int] = None
        self._snapshot_count = 0
        self._counted = self.occurrences_so_far()

    def fileno(self) -> int:
        return self._fd

    def enable(self, start_port: int = 0, port_count: int = 2) -> None:
        """Enables the event's DI source on the board, which then captures
        `port_count` DI ports from `start_port` each time the event occurs
        (needs control of the board). A DI event occurs only while enabled;
        every open of the board that waits for it sees it."""
        record = ctypes.c_void_p()
        check(self._board._call(_host.SLOT_DI_SNAP_START, self._handle, self.event_id, start_port, port_count,
                                ctypes.byref(record)), f"enable event {self.event_id}")
        self._snapshot_record = record.value
        self._snapshot_count = min(port_count, _SNAPSHOT_RECORD_BYTES)

    def disable(self) -> None:
        """Disables the event's DI source (needs control of the board)."""
        check(self._board._call(_host.SLOT_DI_SNAP_STOP, self._handle, self.event_id),
              f"disable event {self.event_id}")
        self._snapshot_record = None
        self._snapshot_count = 0

    @property
    def status(self) -> int:
        """The event's last status word (1 once it occurred, until cleared)."""
        status = ctypes.c_uint32(0)
        extra = ctypes.c_uint32(0)
        check(self._board._call(_host.SLOT_EVENT_GET_LAST_STATUS, self._handle, self.event_id,
                                ctypes.byref(status), ctypes.byref(extra)), f"status of event {self.event_id}")
        return status.value

    def occurrences_so_far(self) -> int:
        """How often the board raised the event since its device was created,
        as the driver counts them (every open of the board reads the same)."""
        occurrences = ctypes.c_uint64(0)
        check(self._board._call("ZynEventGetCounts", self._handle, self.event_id, ctypes.byref(occurrences), None),
              f"counts of event {self.event_id}")
        return occurrences.value

    def consume(self) -> Optional[Occurrence]:
        """Takes the pending signal without waiting: its occurrence, or None
        when the event is not signalled (or another waiter took the signal)."""
        self._board._require_open()
        try:
            os.read(self._fd, 8)
        except BlockingIOError:
            return None
        except OSError as error:
            if error.errno == errno.EAGAIN:
                return None
            raise
        status = self.status
        # Counted before the flag clears: every occurrence up to here was merged into this wake-up.
        counted = self.occurrences_so_far()
        occurrences = counted - self._counted
        self._counted = counted
        if self._board.control:
            check(self._board._call(_host.SLOT_EVENT_CLEAR_FLAG, self._handle, self.event_id, 0, 0),
                  f"clear event {self.event_id}")
        snapshot = b""
        if self._snapshot_record:
            snapshot = ctypes.string_at(self._snapshot_record, self._snapshot_count)
        return Occurrence(self.event_id, status, occurrences, snapshot)

    def wait(self, timeout: Optional[float] = None) -> Optional[Occurrence]:
        """Waits up to `timeout` seconds (None: without limit) for the event;
        its occurrence, or None when the time ran out."""
        self._board._require_open()
        deadline = None if timeout is None else time.monotonic() + timeout
        poller = select.poll()
        poller.register(self._fd, select.POLLIN)
        while True:
            left = None if deadline is None else max(0.0, deadline - time.monotonic())
            if poller.poll(None if left is None else int(left * 1000)):
                occurrence = self.consume()
                if occurrence is not None:
                    return occurrence
            if left == 0.0:
                return None

    async def wait_async(self) -> Occurrence:
        """Waits for the event in the running asyncio loop."""
        loop = asyncio.get_running_loop()
        while True:
            occurrence = self.consume()
            if occurrence is not None:
                return occurrence
            readable = loop.create_future()
            loop.add_reader(self._fd, lambda: readable.done() or readable.set_result(None))
            try:
                await readable
            finally:
                loop.remove_reader(self._fd)

    def __aiter__(self) -> AsyncIterator[Occurrence]:
        return self._occurrences()

    async def _occurrences(self) -> AsyncIterator[Occurrence]:
        while True:
            yield await self.wait_async()

    def __repr__(self) -> str:
        return f"<zyn48io.Event {self.event_id} fd={self._fd}>"


