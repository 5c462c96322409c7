"""Board events as file descriptors: waited for with a timeout, with
select/selectors, or in asyncio through an async iterator.

One Event object serves any number of waiters at once (threads calling
wait(), coroutines awaiting wait_async() or iterating with `async for`): each
wake-up is taken from the board once and handed to every waiter, so none
steals another's. A waiter that is cancelled or gives up leaves the others
waiting. Closing the board ends every waiter (wait() and wait_async() raise
ZynError BAD_HANDLE, `async for` ends); a kernel host that went away makes
them raise ZynError DEVICE_NOT_FOUND within about half a second."""
from __future__ import annotations

import asyncio
import ctypes
import errno
import os
import select
import threading
import time
import weakref
from collections import deque
from dataclasses import dataclass
from typing import TYPE_CHECKING, AsyncIterator, Callable, Deque, Optional

from . import _arguments, _host
from .errors import BAD_HANDLE, ZynError, check

if TYPE_CHECKING:
    from .board import Board

PROPERTY_CHANGED = 2
SNAPSHOT_RECORD_BYTES = 16
# How often a waiter that saw nothing asks the kernel host whether the board is still there.
_LIVENESS_SECONDS = 0.5


def di_interrupt(channel: int) -> int:
    """The event identifier of DI interrupt channel `channel`."""
    return 12 + 8 * _arguments.whole("channel", channel, 15)


def di_status_change(port: int) -> int:
    """The event identifier of the status change of DI port `port`."""
    return 268 + _arguments.whole("port", port, 15)


def di_pattern_match(port: int) -> int:
    """The event identifier of the pattern match of DI port `port`."""
    return 300 + _arguments.whole("port", port, 15)


@dataclass(frozen=True)
class Occurrence:
    """One wake-up of an event: its identifier, its last status word (1: it
    occurred), the number of times the board raised the event since the
    previous wake-up (occurrences that came while a wake-up was pending are
    merged into it; the driver counts them all, and the numbers of successive
    wake-ups add up to its count) and the DI ports captured at one occurrence
    (empty without a snapshot). A wake-up can carry 0 occurrences when the one
    that raised it was already counted in the wake-up before."""

    event_id: int
    status: int
    occurrences: int
    snapshot: bytes


class _Subscription:
    """One waiter's queue of wake-ups, and how to rouse it when one arrives."""

    def __init__(self) -> None:
        self.pending: Deque[Occurrence] = deque()
        self.rouse: Optional[Callable[[], None]] = None


def _settle(future: "asyncio.Future[None]") -> None:
    if not future.done():
        future.set_result(None)


def _rouse(loop: asyncio.AbstractEventLoop, future: "asyncio.Future[None]") -> None:
    """Settles a coroutine's future from any thread; a closed loop has no waiter left."""
    try:
        loop.call_soon_threadsafe(_settle, future)
    except RuntimeError:
        pass


class Event:
    """A board event. Its file descriptor (fileno()) turns readable while the
    event is signalled; consume(), wait() and the asyncio forms take the
    signal. The descriptor belongs to the board and closes with it."""

    def __init__(self, board: "Board", handle: int, event_id: int) -> None:
        self._board = board
        self._handle = handle
        self.event_id = event_id
        descriptor = ctypes.c_ssize_t(0)
        check(board._call(_host.SLOT_EVENT_GET_HANDLE, handle, event_id, ctypes.byref(descriptor)),
              f"event {event_id}")
        self._fd = int(descriptor.value)
        self._snapshot_count = 0
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        self._subscriptions: "weakref.WeakSet[_Subscription]" = weakref.WeakSet()
        self._polling = False
        self._end: Optional[ZynError] = None
        self._closed = False
        self._readers: dict[asyncio.AbstractEventLoop, int] = {}
        # Written once when the event ends, to end a thread polling the descriptor.
        self._end_read, self._end_write = os.pipe()
        os.set_blocking(self._end_write, False)
        weakref.finalize(self, _close_descriptors, self._end_read, self._end_write)
        self._counted = self.occurrences_so_far()

    def fileno(self) -> int:
        """The event's descriptor, readable while the event is signalled."""
        return self._fd

    def enable(self, start_port: int = 0, port_count: int = 2) -> None:
        """Enables the event's DI source on the board, which then captures
        `port_count` DI ports from `start_port` each time the event occurs
        (needs control of the board). A DI event occurs only while enabled;
        every open of the board that waits for it sees it."""
        start_port = _arguments.whole("start_port", start_port)
        port_count = _arguments.whole("port_count", port_count)
        check(self._board._call(_host.SLOT_DI_SNAP_START, self._handle, self.event_id, start_port, port_count,
                                None), f"enable event {self.event_id}")
        ports = self._board.dio.di_ports
        self._snapshot_count = min(port_count, ports, SNAPSHOT_RECORD_BYTES)

    def disable(self) -> None:
        """Disables the event's DI source (needs control of the board)."""
        check(self._board._call(_host.SLOT_DI_SNAP_STOP, self._handle, self.event_id),
              f"disable event {self.event_id}")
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

    def snapshot(self) -> bytes:
        """The DI ports the driver captured at the event's latest occurrence,
        all of one occurrence (empty while the event is not enabled here)."""
        if self._snapshot_count == 0:
            return b""
        buffer = ctypes.create_string_buffer(self._snapshot_count)
        check(self._board._call("ZynDiSnapRead", self._handle, self.event_id, self._snapshot_count, buffer),
              f"snapshot of event {self.event_id}")
        return buffer.raw

    # Taking wake-ups ----------------------------------------------------------

    def consume(self) -> Optional[Occurrence]:
        """Takes the pending signal without waiting: its occurrence, or None
        when the event is not signalled. Every waiter gets the occurrence too."""
        with self._lock:
            return self._take_locked()

    def _take_locked(self) -> Optional[Occurrence]:
        self._raise_if_ended_locked()
        try:
            os.read(self._fd, 8)
        except BlockingIOError:
            return None
        except OSError as error:
            if error.errno == errno.EAGAIN:
                return None
            failure = ZynError(BAD_HANDLE, f"event {self.event_id}", f"its descriptor failed: {error}")
            self._end_locked(failure)
            raise failure from None
        try:
            occurrence = self._read_wake_up()
        except ZynError as error:
            self._end_locked(error)
            raise
        for subscription in list(self._subscriptions):
            subscription.pending.append(occurrence)
            if subscription.rouse is not None:
                subscription.rouse()
        self._changed.notify_all()
        return occurrence

    def _read_wake_up(self) -> Occurrence:
        # The flag is cleared before the count and the snapshot are read: an
        # occurrence the count misses sets the flag again and signals anew.
        status = self.status
        if self._board.control:
            check(self._board._call(_host.SLOT_EVENT_CLEAR_FLAG, self._handle, self.event_id, 0, 0),
                  f"clear event {self.event_id}")
        counted = self.occurrences_so_far()
        occurrences = counted - self._counted
        self._counted = counted
        return Occurrence(self.event_id, status, occurrences, self.snapshot())

    def _raise_if_ended_locked(self) -> None:
        if self._end is not None:
            raise self._end
        if self._board.closed:
            closed = ZynError(BAD_HANDLE, f"board {self._board.device_number}", "the board is closed")
            self._end_locked(closed, closed=True)
            raise closed

    def _end_locked(self, error: ZynError, closed: bool = False) -> None:
        """Ends every waiter with `error`: threads, coroutines and iterators."""
        if self._end is not None:
            return
        self._end = error
        self._closed = closed
        try:
            os.write(self._end_write, b"x")
        except OSError:
            pass
        self._changed.notify_all()
        for subscription in list(self._subscriptions):
            if subscription.rouse is not None:
                subscription.rouse()
        for loop in list(self._readers):
            self._drop_reader(loop)

    def _board_closing(self) -> None:
        """Called by the board before its descriptors close."""
        with self._lock:
            self._end_locked(ZynError(BAD_HANDLE, f"board {self._board.device_number}", "the board is closed"),
                             closed=True)

    def _check_alive_locked(self) -> None:
        """Asks the kernel host for the event's count: a board that went away
        ends every waiter with the library's answer."""
        try:
            self.occurrences_so_far()
        except ZynError as error:
            self._end_locked(error)
            raise

    # Threads ------------------------------------------------------------------

    def wait(self, timeout: Optional[float] = None) -> Optional[Occurrence]:
        """Waits up to `timeout` seconds (None: without limit) for the event;
        its occurrence, or None when the time ran out. Any number of threads
        may wait at once: each gets every wake-up that comes while it waits."""
        limit = _arguments.timeout(timeout)
        deadline = None if limit is None else time.monotonic() + limit
        subscription = _Subscription()
        with self._changed:
            self._raise_if_ended_locked()
            self._subscriptions.add(subscription)
            try:
                while True:
                    if subscription.pending:
                        return subscription.pending.popleft()
                    self._raise_if_ended_locked()
                    left = None if deadline is None else deadline - time.monotonic()
                    if left is not None and left <= 0:
                        if self._take_locked() is None:
                            # "Nothing came" must not hide a board that went away.
                            self._check_alive_locked()
                        return subscription.pending.popleft() if subscription.pending else None
                    slice_ = _LIVENESS_SECONDS if left is None else min(left, _LIVENESS_SECONDS)
                    if self._polling:
                        # Another thread watches the descriptor and hands every wake-up round.
                        self._changed.wait(slice_)
                        continue
                    self._watch_descriptor_locked(slice_, idle_check=left is None or left > _LIVENESS_SECONDS)
            finally:
                self._subscriptions.discard(subscription)

    def _watch_descriptor_locked(self, seconds: float, idle_check: bool) -> None:
        """Polls the descriptor for up to `seconds` with the lock released,
        then takes a signal that came; without one, checks that the board is
        still there."""
        self._polling = True
        self._lock.release()
        try:
            poller = select.poll()
            poller.register(self._fd, select.POLLIN)
            poller.register(self._end_read, select.POLLIN)
            ready = poller.poll(int(seconds * 1000))
        finally:
            self._lock.acquire()
            self._polling = False
            self._changed.notify_all()
        if self._end is not None:
            return
        if any(fd == self._fd for fd, _ in ready):
            self._take_locked()
        elif idle_check:
            self._check_alive_locked()

    # asyncio ------------------------------------------------------------------

    async def wait_async(self) -> Occurrence:
        """Waits for the event in the running asyncio loop. Any number of
        coroutines may wait at once; cancelling one leaves the others waiting."""
        subscription = _Subscription()
        with self._lock:
            self._raise_if_ended_locked()
            self._subscriptions.add(subscription)
        try:
            return await self._next_async(subscription)
        finally:
            with self._lock:
                self._subscriptions.discard(subscription)

    async def _next_async(self, subscription: _Subscription) -> Occurrence:
        loop = asyncio.get_running_loop()
        while True:
            woken: asyncio.Future[None] = loop.create_future()
            with self._lock:
                subscription.rouse = lambda: _rouse(loop, woken)
                if not subscription.pending:
                    self._raise_if_ended_locked()
                    self._take_locked()
                if subscription.pending:
                    subscription.rouse = None
                    return subscription.pending.popleft()
                self._add_reader_locked(loop)
            try:
                done, _ = await asyncio.wait({woken}, timeout=_LIVENESS_SECONDS)
                if not done:
                    with self._lock:
                        if self._end is None and not subscription.pending:
                            self._check_alive_locked()
            finally:
                woken.cancel()
                with self._lock:
                    subscription.rouse = None
                    self._remove_reader_locked(loop)

    def _add_reader_locked(self, loop: asyncio.AbstractEventLoop) -> None:
        count = self._readers.get(loop, 0)
        if count == 0:
            loop.add_reader(self._fd, self._readable, loop)
        self._readers[loop] = count + 1

    def _remove_reader_locked(self, loop: asyncio.AbstractEventLoop) -> None:
        count = self._readers.get(loop, 0)
        if count > 1:
            self._readers[loop] = count - 1
        elif count == 1:
            self._drop_reader(loop)

    def _drop_reader(self, loop: asyncio.AbstractEventLoop) -> None:
        """Stops a loop watching the descriptor, from the loop's own thread."""
        self._readers.pop(loop, None)
        try:
            running = asyncio.get_running_loop()
        except RuntimeError:
            running = None
        if running is loop or loop.is_closed():
            if not loop.is_closed():
                loop.remove_reader(self._fd)
        else:
            loop.call_soon_threadsafe(loop.remove_reader, self._fd)

    def _readable(self, loop: asyncio.AbstractEventLoop) -> None:
        """The loop saw the descriptor readable: takes the wake-up for every waiter."""
        with self._lock:
            if self._end is not None:
                return
            try:
                self._take_locked()
            except ZynError:
                pass  # every waiter was ended with the error

    def __aiter__(self) -> AsyncIterator[Occurrence]:
        """Each occurrence from now on, for as long as the iteration runs; the
        iteration ends when the board closes."""
        return _OccurrenceStream(self)

    def __repr__(self) -> str:
        return f"<zyn48io.Event {self.event_id} fd={self._fd}>"


class _OccurrenceStream:
    """An `async for` over an event: subscribed from its start, so that no
    wake-up is missed between two steps of the loop."""

    def __init__(self, event: Event) -> None:
        self._event = event
        self._subscription = _Subscription()
        with event._lock:
            event._subscriptions.add(self._subscription)

    def __aiter__(self) -> "_OccurrenceStream":
        return self

    async def __anext__(self) -> Occurrence:
        try:
            return await self._event._next_async(self._subscription)
        except ZynError:
            if self._event._closed:
                await self.aclose()
                raise StopAsyncIteration from None
            raise

    async def aclose(self) -> None:
        """Ends the iteration's subscription."""
        with self._event._lock:
            self._event._subscriptions.discard(self._subscription)


def _close_descriptors(*descriptors: int) -> None:
    for descriptor in descriptors:
        try:
            os.close(descriptor)
        except OSError:
            pass
