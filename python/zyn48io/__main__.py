"""python -m zyn48io: try a board without writing code.

    python -m zyn48io list
    python -m zyn48io watch BOARD [EVENT ...] [--snapshot START,COUNT] [--count N] [--timeout SECONDS]

`list` prints the boards the system knows; `watch` enables DI events (by
default DI interrupt 0) with a snapshot of DI ports and prints each wake-up
with its snapshot and the board occurrences merged into it, until Ctrl-C,
--count wake-ups or --timeout seconds. Exit status: 0 on success, 1 for a
failure of the board, the library or the kernel host, 2 for a command line
that cannot be acted on.
"""
from __future__ import annotations

import argparse
import asyncio
import sys
import time
from typing import Optional, Sequence

from .board import Board, boards
from .errors import ZynError
from .events import Event, Occurrence, di_interrupt, di_pattern_match, di_status_change

_EVENT_FORMS = "di-interrupt:N, status-change:N, pattern-match:N or an event identifier"


def event_id(text: str) -> int:
    """An event named as `zyn watch` names it (di-interrupt:0, status-change:1,
    pattern-match:0) or by its identifier (12)."""
    kind, _, number = text.partition(":")
    makers = {"di-interrupt": di_interrupt, "status-change": di_status_change, "pattern-match": di_pattern_match}
    try:
        if kind in makers and number:
            return makers[kind](int(number, 0))
        if not number:
            return int(kind, 0)
    except ValueError:
        pass
    raise argparse.ArgumentTypeError(f"{text!r} names no event: use {_EVENT_FORMS}")


def snapshot_range(text: str) -> tuple[int, int]:
    """START,COUNT of the DI ports captured with each event."""
    try:
        start, count = (int(part, 0) for part in text.split(","))
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r}: give START,COUNT, for example 0,2") from None
    if start < 0 or count < 1:
        raise argparse.ArgumentTypeError(f"{text!r}: START is 0 or more, COUNT at least 1")
    return start, count


def _count(text: str) -> int:
    try:
        value = int(text, 0)
    except ValueError:
        value = -1
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text!r}: give a whole number, 0 or more")
    return value


def _seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        value = -1.0
    if not value > 0 or value == float("inf"):
        raise argparse.ArgumentTypeError(f"{text!r}: give a number of seconds above 0")
    return value


def list_boards() -> int:
    found = boards()
    if not found:
        print("No boards: is the kernel host running (zyn kernel start)?")
        return 0
    rows = [("board", "model", "location", "board version", "description")]
    rows += [(str(info.device_number), info.model, info.location, info.board_version, info.description)
             for info in found]
    widths = [max(len(row[column]) for row in rows) for column in range(4)]
    for row in rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)) + "  " + row[4])
    return 0


def _line(occurrence: Occurrence, seen: int) -> str:
    snapshot = f"  snapshot {occurrence.snapshot.hex(' ')}" if occurrence.snapshot else ""
    return (f"{time.strftime('%H:%M:%S')}  event {occurrence.event_id}{snapshot}  count {seen}"
            f"  occurrences {occurrence.occurrences}")


async def _watch_events(events: Sequence[Event], count: int) -> int:
    queue: asyncio.Queue[Occurrence] = asyncio.Queue()

    async def follow(event: Event) -> None:
        async for occurrence in event:
            await queue.put(occurrence)

    followers = [asyncio.create_task(follow(event)) for event in events]
    seen = 0
    try:
        while not count or seen < count:
            getter = asyncio.create_task(queue.get())
            done, _ = await asyncio.wait([getter, *followers], return_when=asyncio.FIRST_COMPLETED)
            if getter not in done:
                getter.cancel()
                for follower in done:
                    follower.result()  # raises the follower's ZynError
                return seen
            seen += 1
            print(_line(getter.result(), seen), flush=True)
    finally:
        for follower in followers:
            follower.cancel()
    return seen


def watch(board_number: int, names: Sequence[int], snapshot: tuple[int, int], count: int,
          timeout: Optional[float]) -> int:
    with Board(board_number) as board:
        start, ports = snapshot
        events = [board.dio.snapshot(event, start, ports) for event in names]
        print(f"Watching board {board_number}: events {', '.join(str(e) for e in names)}; snapshot of DI ports "
              f"{start}..{start + ports - 1}; " + (f"until {count} events" if count else "Ctrl-C ends"), flush=True)
        try:
            seen = asyncio.run(asyncio.wait_for(_watch_events(events, count), timeout))
        except asyncio.TimeoutError:
            return 0
    if count and seen < count:
        print(f"python -m zyn48io: {seen} of {count} events arrived before the end", file=sys.stderr)
        return 1
    return 0


def parser() -> argparse.ArgumentParser:
    top = argparse.ArgumentParser(prog="python -m zyn48io", description=__doc__,
                                  formatter_class=argparse.RawDescriptionHelpFormatter,
                                  epilog="Each command takes --help.")
    commands = top.add_subparsers(dest="command", required=True, metavar="COMMAND")
    commands.add_parser("list", help="list the boards the system knows",
                        description="List the boards: device number, model, location, firmware, description.")
    watching = commands.add_parser(
        "watch", help="print each wake-up of DI events with its snapshot",
        description="Enable DI events with a snapshot of DI ports (needs control of the board) and print each "
                    "wake-up: time, event, snapshot bytes, count, and the board occurrences merged into it.")
    watching.add_argument("board", type=int, metavar="BOARD", help="device number")
    watching.add_argument("events", type=event_id, nargs="*", metavar="EVENT",
                          help=f"{_EVENT_FORMS} (default di-interrupt:0)")
    watching.add_argument("--snapshot", type=snapshot_range, default=(0, 2), metavar="START,COUNT",
                          help="the DI ports captured with each event (default 0,2)")
    watching.add_argument("--count", type=_count, default=0, help="end after this many wake-ups (an error if "
                          "they do not all arrive)")
    watching.add_argument("--timeout", type=_seconds, default=None, help="end after this many seconds")
    return top


def main(argv: Optional[Sequence[str]] = None) -> int:
    arguments = parser().parse_args(argv)
    try:
        if arguments.command == "list":
            return list_boards()
        return watch(arguments.board, arguments.events or [di_interrupt(0)], arguments.snapshot, arguments.count,
                     arguments.timeout)
    except KeyboardInterrupt:
        return 0
    except ZynError as error:
        print(f"python -m zyn48io: {error}", file=sys.stderr)
        return 1
    except (ValueError, OverflowError, TypeError) as error:
        print(f"python -m zyn48io: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
