"""Events: a DI interrupt driven by the simulator, waited for with a timeout,
through selectors and in asyncio, each with its snapshot."""
from __future__ import annotations

import asyncio
import selectors
import threading
import time

import pytest

from zyn48io import PROPERTY_CHANGED, Board, ZynError, di_interrupt

from conftest import eventually


@pytest.fixture
def board(simulator):
    simulator.sim("di", 0, 0x00)
    simulator.sim("di", 1, 0x00)
    with Board(0) as opened:
        yield opened


def test_wait_times_out_without_an_interrupt_then_sees_one(simulator, board):
    event = board.event(di_interrupt(0))
    assert board.event(di_interrupt(0)) is event
    assert event.wait(timeout=0.2) is None
    event.enable(0, 2)
    assert event.wait(timeout=0.2) is None
    simulator.sim("di", 1, 0x5A)
    simulator.sim("pulse-di", 0, 0, 1)
    occurrence = event.wait(timeout=60)
    assert occurrence is not None
    assert occurrence.event_id == 12
    assert occurrence.status == 1
    assert occurrence.occurrences == 1
    assert occurrence.snapshot[1] == 0x5A
    assert len(occurrence.snapshot) == 2
    assert event.status == 0  # consumed and cleared


def test_interrupts_while_a_wake_up_is_pending_are_merged_into_it_and_counted(simulator, board):
    event = board.dio.snapshot(di_interrupt(0), 0, 2)
    for _ in range(3):
        counted = event.occurrences_so_far()
        simulator.sim("pulse-di", 0, 0, 1)
        deadline = time.monotonic() + 60
        while event.occurrences_so_far() == counted and time.monotonic() < deadline:
            time.sleep(0.005)
    occurrence = event.wait(timeout=60)
    assert occurrence is not None and occurrence.occurrences == 3
    assert event.wait(timeout=0.2) is None  # one wake-up for the three
    simulator.sim("pulse-di", 0, 0, 1)
    occurrence = event.wait(timeout=60)
    assert occurrence is not None and occurrence.occurrences == 1


def test_selectors_report_the_event_readable(simulator, board):
    event = board.dio.snapshot(di_interrupt(1), 1, 1)  # DI channel 8: port 1, bit 0
    with selectors.DefaultSelector() as selector:
        selector.register(event, selectors.EVENT_READ)
        assert selector.select(timeout=0.1) == []
        simulator.sim("pulse-di", 1, 0, 1)
        (key, _), = selector.select(timeout=60)
        assert key.fileobj is event
    assert event.consume() is not None
    assert event.consume() is None  # the signal was taken


def test_asyncio_yields_each_interrupt_with_its_snapshot(simulator, board):
    event = board.dio.snapshot(di_interrupt(0), 0, 2)

    async def two_interrupts():
        occurrences = []
        for level in (0x11, 0x22):
            simulator.sim("di", 1, level)
            await asyncio.to_thread(simulator.sim, "pulse-di", 0, 0, 1)
            occurrences.append(await asyncio.wait_for(event.__aiter__().__anext__(), 60))
        return occurrences

    first, second = asyncio.run(two_interrupts())
    assert (first.snapshot[1], second.snapshot[1]) == (0x11, 0x22)


def test_a_read_only_board_sees_the_event_the_controller_enabled(simulator, board):
    with Board(0, control=False) as reader:
        event = reader.event(di_interrupt(0))
        with pytest.raises(ZynError) as refused:
            event.enable()
        assert refused.value.name == "NO_CONTROL_ACCESS"
        board.dio.snapshot(di_interrupt(0), 0, 2)
        simulator.sim("pulse-di", 0, 0, 1)
        occurrence = event.wait(timeout=60)
        assert occurrence is not None and occurrence.status == 1
        assert occurrence.snapshot == b""  # the reader enabled no snapshot of its own


def test_closing_the_board_ends_its_events(board):
    event = board.event(di_interrupt(0))
    board.close()
    with pytest.raises(ZynError) as closed:
        event.wait(timeout=0)
    assert closed.value.name == "BAD_HANDLE"


def test_a_notified_property_write_signals_every_open(board):
    with Board(0, control=False) as reader:
        changed = reader.event(PROPERTY_CHANGED)
        board.properties.write("di-inverse-ports", b"\x00\x00")
        assert changed.wait(timeout=0.2) is None  # written without notify
        board.properties.write("di-inverse-ports", b"\x00\x00", notify=True)
        assert changed.wait(timeout=60) is not None


def _waiters(event) -> int:
    return len(event._subscriptions)


def test_every_waiter_is_woken_and_a_cancelled_one_disturbs_none(simulator, board):
    """Tasks, an async iteration and a thread wait on the one event object at
    once: each gets the wake-up; cancelling one waiter leaves the others,
    and the iteration keeps its place for the next occurrence."""
    event = board.dio.snapshot(di_interrupt(0), 0, 2)

    async def scenario():
        waiters = [asyncio.create_task(event.wait_async()) for _ in range(3)]
        stream = event.__aiter__()
        streamed = asyncio.create_task(stream.__anext__())
        threaded = asyncio.create_task(asyncio.to_thread(event.wait, 60))
        cancelled = asyncio.create_task(event.wait_async())
        await asyncio.to_thread(eventually, lambda: _waiters(event) == 6)
        cancelled.cancel()
        with pytest.raises(asyncio.CancelledError):
            await cancelled
        simulator.sim("di", 1, 0x42)
        await asyncio.to_thread(simulator.sim, "pulse-di", 0, 0, 1)
        first = await asyncio.wait_for(asyncio.gather(*waiters, streamed, threaded), 60)
        later = asyncio.create_task(event.wait_async())
        await asyncio.to_thread(eventually, lambda: _waiters(event) == 2)  # the iteration and the new task
        simulator.sim("di", 1, 0x43)
        await asyncio.to_thread(simulator.sim, "pulse-di", 0, 0, 1)
        second = await asyncio.wait_for(asyncio.gather(stream.__anext__(), later), 60)
        return first, second

    first, second = asyncio.run(scenario())
    assert len(set(first)) == 1  # one wake-up, handed to every waiter
    assert first[0].snapshot[1] == 0x42 and first[0].occurrences == 1
    assert len(set(second)) == 1
    assert second[0].snapshot[1] == 0x43 and second[0].occurrences == 1


def test_every_thread_waiting_is_woken(simulator, board):
    event = board.dio.snapshot(di_interrupt(0), 0, 2)
    results: list[object] = [None] * 4

    def wait(slot: int) -> None:
        results[slot] = event.wait(timeout=60)

    threads = [threading.Thread(target=wait, args=(slot,)) for slot in range(4)]
    for thread in threads:
        thread.start()
    assert eventually(lambda: _waiters(event) == 4)
    simulator.sim("pulse-di", 0, 0, 1)
    for thread in threads:
        thread.join(90)
    assert all(result is not None for result in results)
    assert len(set(results)) == 1


def test_closing_the_board_ends_every_waiter(simulator):
    board = Board(0)
    event = board.dio.snapshot(di_interrupt(0), 0, 2)

    async def scenario():
        async def iterate():
            return [occurrence async for occurrence in event]

        iterating = asyncio.create_task(iterate())
        waiting = asyncio.create_task(event.wait_async())
        threaded = asyncio.create_task(asyncio.to_thread(event.wait, None))
        await asyncio.to_thread(eventually, lambda: _waiters(event) == 3)
        board.close()
        assert await asyncio.wait_for(iterating, 30) == []  # the iteration ends
        for waiter in (waiting, threaded):
            with pytest.raises(ZynError) as closed:
                await asyncio.wait_for(waiter, 30)
            assert closed.value.name == "BAD_HANDLE"

    asyncio.run(scenario())
    with pytest.raises(ZynError):
        event.wait(timeout=0)
