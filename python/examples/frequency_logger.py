#!/usr/bin/env python3
"""Logs the frequency on a counter's input, one line a reading, as CSV.

    python3 examples/frequency_logger.py [--board 0] [--counter 0] [--every 1.0] [--readings N]
"""
import argparse
import time

import zyn48io


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--board", type=int, default=0, help="device number (default 0)")
    parser.add_argument("--counter", type=int, default=0, help="counter channel (default 0)")
    parser.add_argument("--every", type=float, default=1.0, help="seconds between readings (default 1)")
    parser.add_argument("--readings", type=int, default=0, help="stop after this many (default: never)")
    arguments = parser.parse_args()
    try:
        with zyn48io.Board(arguments.board) as board:
            board.counters.start_frequency_measure(arguments.counter)
            print("time,hz", flush=True)
            taken = 0
            while not arguments.readings or taken < arguments.readings:
                time.sleep(arguments.every)
                (hz,) = board.counters.frequencies(arguments.counter)
                print(f"{time.strftime('%Y-%m-%dT%H:%M:%S')},{hz:.3f}", flush=True)
                taken += 1
    except KeyboardInterrupt:
        pass
    except zyn48io.ZynError as error:
        raise SystemExit(f"frequency_logger: {error}")


if __name__ == "__main__":
    main()
