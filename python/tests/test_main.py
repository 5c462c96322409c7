"""`python -m zyn48io`, run as a user runs it: list the boards, watch DI
interrupts while the simulator raises them, and refuse a bad command line."""
from __future__ import annotations

import os
import subprocess
import sys
import time

from conftest import PACKAGE


def run_main(simulator, *arguments: str, **popen: object) -> subprocess.Popen[str]:
    environment = dict(simulator.environment, PYTHONPATH=str(PACKAGE))
    return subprocess.Popen([sys.executable, "-m", "zyn48io", *arguments], env=environment, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen)  # type: ignore[call-overload]


def finished(simulator, *arguments: str) -> tuple[int, str, str]:
    process = run_main(simulator, *arguments)
    out, err = process.communicate(timeout=120)
    return process.returncode, out, err


def test_list_shows_the_board(simulator):
    code, out, _ = finished(simulator, "list")
    assert code == 0
    header, board = out.splitlines()
    assert header.split()[:2] == ["board", "model"]
    assert board.split()[:2] == ["0", "TMQ-6608RX"]


def test_watch_prints_each_interrupt_with_its_snapshot(simulator):
    simulator.sim("di", 1, 0x5A)
    watch = run_main(simulator, "watch", "0", "di-interrupt:0", "--count", "2", "--timeout", "120")
    assert watch.stdout is not None
    assert watch.stdout.readline().startswith("Watching board 0")
    deadline = time.monotonic() + 120
    while watch.poll() is None and time.monotonic() < deadline:
        simulator.sim("pulse-di", 0, 0, 1)  # until two wake-ups came (pulses may merge into one)
        time.sleep(0.2)
    out, err = watch.communicate(timeout=120)
    assert watch.returncode == 0, err
    lines = out.splitlines()
    assert len(lines) == 2
    assert all("event 12" in line and "snapshot" in line and " 5a" in line for line in lines)
    assert all(int(line.rsplit(" ", 1)[1]) >= 1 for line in lines)  # occurrences

def test_bad_command_lines_and_boards_are_refused(simulator):
    code, _, err = finished(simulator, "watch", "0", "no-such-event")
    assert code == 2 and "names no event" in err
    code, _, err = finished(simulator, "watch", "7", "--timeout", "1")
    assert code == 1 and "HOST_NOT_FOUND" in err
    code, out, _ = finished(simulator, "--help")
    assert code == 0 and "watch" in out and "list" in out
    assert os.environ.get("ZYN_ROOT")  # the module's kernel host, not the system's
