#!/usr/bin/env python3
"""Prints each DI interrupt of a board with the DI ports captured at it, in asyncio.

    python3 examples/di_monitor.py [--board 0] [--channel 0] [--count N]
"""
import argparse
import asyncio
import time

import zyn48io


async def monitor(board_number: int, channel: int, count: int) -> None:
    with zyn48io.Board(board_number) as board:
        ports = board.dio.di_ports
        event = board.dio.snapshot(zyn48io.di_interrupt(channel), 0, ports)
        print(f"Watching DI interrupt {channel} of board {board_number} (Ctrl-C ends)", flush=True)
        seen = 0
        async for occurrence in event:
            seen += 1
            print(f"{time.strftime('%H:%M:%S')} DI interrupt {channel}: snapshot {occurrence.snapshot.hex(' ')}"
                  f" (occurrences {occurrence.occurrences})", flush=True)
            if count and seen >= count:
                break


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--board", type=int, default=0, help="device number (default 0)")
    parser.add_argument("--channel", type=int, default=0, help="DI interrupt channel (default 0)")
    parser.add_argument("--count", type=int, default=0, help="stop after this many interrupts (default: never)")
    arguments = parser.parse_args()
    try:
        asyncio.run(monitor(arguments.board, arguments.channel, arguments.count))
    except KeyboardInterrupt:
        pass
    except zyn48io.ZynError as error:
        raise SystemExit(f"di_monitor: {error}")


if __name__ == "__main__":
    main()
