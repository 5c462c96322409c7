"""A kernel host that goes away (killed): every waiter ends with ZynError
and every call that reaches the kernel host raises ZynError; closing the
board afterwards is quiet. The tests of this module share one board and run
in order: the first kills the kernel host."""
from __future__ import annotations

import asyncio
import os
import signal
from typing import Any, Callable, Iterator

import pytest

from zyn48io import Board, Event, ZynError, di_interrupt

from conftest import eventually

Call = Callable[[Board, Event], Any]

# Calls that make a request to the kernel host.
REQUESTS: list[tuple[str, Call]] = [
    ("counter counts", lambda b, e: b.counters.counts(0, 2)),
    ("counter start", lambda b, e: b.counters.start_event_counting(0)),
    ("event counts", lambda b, e: e.occurrences_so_far()),
    ("user area", lambda b, e: b.read_user_area(1)),
    ("new event", lambda b, e: b.event(di_interrupt(1))),
    ("empty wait", lambda b, e: e.wait(timeout=0)),
]
# Calls the library serves from the board's mapped registers without a request:
# the mappings outlive the host, its liveness page tells that it has gone.
MAPPED: list[tuple[str, Call]] = [
    ("DI read", lambda b, e: b.dio.read()),
    ("DO write", lambda b, e: b.dio.write(0, [1])),
    ("reset", lambda b, e: b.reset()),
]


@pytest.fixture(scope="module")
def lost(simulator) -> Iterator[tuple[Board, Event]]:
    board = Board(0)
    event = board.dio.snapshot(di_interrupt(0), 0, 2)
    yield board, event
    board.close()
    assert board.closed


def test_a_killed_kernel_host_ends_every_waiter_and_request_with_zyn_error(simulator, lost):
    board, event = lost
    pid = simulator.kernel_pid()

    async def scenario() -> None:
        async def iterate() -> list[object]:
            return [occurrence async for occurrence in event]

        iterating = asyncio.create_task(iterate())
        waiting = asyncio.create_task(event.wait_async())
        threaded = asyncio.create_task(asyncio.to_thread(event.wait, None))
        await asyncio.to_thread(eventually, lambda: len(event._subscriptions) == 3)
        os.kill(pid, signal.SIGKILL)
        for waiter in (iterating, waiting, threaded):
            with pytest.raises(ZynError):
                await asyncio.wait_for(waiter, 60)

    asyncio.run(scenario())
    for name, call in REQUESTS:
        with pytest.raises(ZynError) as gone:
            call(board, event)
        assert gone.value.code >= 0xE0000000, name


DEVICE_GONE_ROWS = [pytest.param(name, call, id=name) for name, call in REQUESTS + MAPPED]


@pytest.mark.parametrize("name, call", DEVICE_GONE_ROWS)
def test_after_the_kernel_host_died_every_call_answers_device_gone(lost, name, call):
    board, event = lost
    with pytest.raises(ZynError) as gone:
        call(board, event)
    assert gone.value.name == "DEVICE_NOT_FOUND"
