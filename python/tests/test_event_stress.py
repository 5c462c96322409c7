"""Bursts of DI pulses at the stimulus channel's full rate while a waiter takes
the wake-ups (the Python binding, and `zyn watch`): after each round of
bursts, what the waiter reported adds up to what the driver counted, with no
further occurrence needed to catch up. An occurrence that lands while a
wake-up is being taken must signal again or be in that wake-up's count.

ZYN_STRESS_BURSTS sets the number of bursts of each test (default 300)."""
from __future__ import annotations

import json
import os
import random
import signal
import subprocess
import threading
from typing import Callable, Iterator

import pytest

from zyn48io import Board, di_interrupt

from conftest import ZYN, eventually

BURSTS = int(os.environ.get("ZYN_STRESS_BURSTS", "300"))
# How long the books may take to balance after a round (generous: a loaded machine).
SETTLE_SECONDS = 30.0


def rounds(total: int) -> Iterator[int]:
    """Rounds of 1 to 8 bursts, adding up to `total`: each round ends at a
    point where nothing more comes, where a lost wake-up would stay lost."""
    chooser = random.Random(31)
    while total > 0:
        size = min(total, chooser.randint(1, 8))
        total -= size
        yield size


class Tally:
    """The occurrences a waiter reported, added up from another thread."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self.occurrences = 0
        self.wake_ups = 0

    def add(self, occurrences: int) -> None:
        with self._lock:
            self.occurrences += occurrences
            self.wake_ups += 1

    def total(self) -> int:
        with self._lock:
            return self.occurrences


def run_rounds(simulator, counted: Callable[[], int], tally: Tally) -> None:
    sent = 0
    for size in rounds(BURSTS):
        simulator.sim("pulse-di", 0, 0, 1, "--repeat", size)
        sent += size
        balanced = eventually(lambda: tally.total() == counted(), timeout=SETTLE_SECONDS)
        assert balanced, (f"after {sent} bursts the driver counted {counted()} occurrences, the waiter reported "
                          f"{tally.total()} in {tally.wake_ups} wake-ups and no wake-up is pending")
    print(f"{sent} bursts: {counted()} occurrences counted and reported in {tally.wake_ups} wake-ups")


def test_python_waiter_reports_every_occurrence_the_driver_counts(simulator):
    with Board(0) as board:
        event = board.dio.snapshot(di_interrupt(0), 0, 2)
        start = event.occurrences_so_far()
        tally = Tally()
        stop = threading.Event()

        def take() -> None:
            while not stop.is_set():
                occurrence = event.wait(timeout=0.2)
                if occurrence is not None:
                    assert len(occurrence.snapshot) == 2
                    tally.add(occurrence.occurrences)

        waiter = threading.Thread(target=take)
        waiter.start()
        try:
            run_rounds(simulator, lambda: event.occurrences_so_far() - start, tally)
        finally:
            stop.set()
            waiter.join(30)


def test_zyn_watch_reports_every_occurrence_the_driver_counts(simulator):
    watch = subprocess.Popen([str(ZYN), "watch", "0", "di-interrupt:0", "--json"], env=simulator.environment,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    tally = Tally()
    armed = threading.Event()

    def read() -> None:
        assert watch.stdout is not None
        for line in watch.stdout:
            record = json.loads(line)
            if "armed" in record:
                armed.set()
            elif "occurrences" in record:
                tally.add(int(record["occurrences"]))

    reader = threading.Thread(target=read)
    reader.start()
    try:
        assert armed.wait(60), "zyn watch did not arm the event"
        with Board(0, control=False) as board:
            event = board.event(di_interrupt(0))
            start = event.occurrences_so_far()
            run_rounds(simulator, lambda: event.occurrences_so_far() - start, tally)
    finally:
        watch.send_signal(signal.SIGINT)
        try:
            watch.wait(30)
        except subprocess.TimeoutExpired:
            watch.kill()
        reader.join(30)
    assert watch.returncode == 0, watch.stderr.read() if watch.stderr else ""
