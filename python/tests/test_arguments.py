"""Bad arguments: every binding call that takes a length, count, index,
period or frequency refuses a value the library cannot take as given (below 0,
beyond its 32-bit argument, a period the board cannot run) with a Python
exception naming the argument, before the value reaches ctypes. None of them
crashes the interpreter or reaches the board."""
from __future__ import annotations

import math
from typing import Any, Callable

import pytest

import zyn48io
from zyn48io import Board, ZynError

BIG = 2**32
Call = Callable[[Board], Any]

# (call, exception, the argument its message names)
BAD_ARGUMENTS: list[tuple[str, Call, type, str]] = [
    ("user area length -1", lambda b: b.read_user_area(1, -1), ValueError, "length"),
    ("user area length 2**32", lambda b: b.read_user_area(1, BIG), OverflowError, "length"),
    ("user area length 1.5", lambda b: b.read_user_area(1, 1.5), TypeError, "length"),
    ("user area read tag -1", lambda b: b.read_user_area(-1), ValueError, "tag"),
    ("user area read tag 2**32", lambda b: b.read_user_area(BIG), OverflowError, "tag"),
    ("user area write tag 2**32", lambda b: b.write_user_area(BIG, b"x"), OverflowError, "tag"),
    ("user area write data 256", lambda b: b.write_user_area(1, [256]), ValueError, "data"),
    ("DI read start -1", lambda b: b.dio.read(-1, 1), ValueError, "start"),
    ("DI read count -1", lambda b: b.dio.read(0, -1), ValueError, "count"),
    ("DI read count 2**32", lambda b: b.dio.read(0, BIG), OverflowError, "count"),
    ("DI read start 2**32 + 1", lambda b: b.dio.read(BIG + 1, 1), OverflowError, "start"),
    ("DO read-back count -1", lambda b: b.dio.read_back(0, -1), ValueError, "count"),
    ("DO read-back start 2**32", lambda b: b.dio.read_back(BIG), OverflowError, "start"),
    ("DO write start -1", lambda b: b.dio.write(-1, [0]), ValueError, "start"),
    ("DO write start 2**32", lambda b: b.dio.write(BIG, [0]), OverflowError, "start"),
    ("DO write data 300", lambda b: b.dio.write(0, [300]), ValueError, "data"),
    ("DO bit port -1", lambda b: b.dio.write_bit(-1, 0, 1), ValueError, "port"),
    ("DO bit bit 2**32", lambda b: b.dio.write_bit(0, BIG, 1), OverflowError, "bit"),
    ("DI bit bit 8", lambda b: b.dio.read_bit(0, 8), ValueError, "bit"),
    ("DI bit port -1", lambda b: b.dio.read_bit(-1, 0), ValueError, "port"),
    ("inversion masks 256", lambda b: setattr(b.dio, "inversion", [256, 0]), ValueError, "masks"),
    ("snapshot start -1", lambda b: b.dio.snapshot(12, -1, 2), ValueError, "start_port"),
    ("snapshot count 2**32", lambda b: b.dio.snapshot(12, 0, BIG), OverflowError, "port_count"),
    ("event id -12", lambda b: b.event(-12), ValueError, "event_id"),
    ("event id 2**32 + 12", lambda b: b.event(BIG + 12), OverflowError, "event_id"),
    ("event wait timeout -1", lambda b: b.event(12).wait(-1), ValueError, "timeout"),
    ("event wait timeout nan", lambda b: b.event(12).wait(math.nan), ValueError, "timeout"),
    ("DI interrupt channel -1", lambda b: zyn48io.di_interrupt(-1), ValueError, "channel"),
    ("status change port 16", lambda b: zyn48io.di_status_change(16), OverflowError, "port"),
    ("pattern match port text", lambda b: zyn48io.di_pattern_match("0"), TypeError, "port"),  # type: ignore[arg-type]
    ("counter reset start -1", lambda b: b.counters.reset(-1), ValueError, "start"),
    ("counter reset count 2**32", lambda b: b.counters.reset(0, BIG), OverflowError, "count"),
    ("event counting count -1", lambda b: b.counters.start_event_counting(0, -1), ValueError, "count"),
    ("frequency start 2**32", lambda b: b.counters.start_frequency_measure(BIG), OverflowError, "start"),
    ("pulse width count -1", lambda b: b.counters.start_pulse_width_input(0, -1), ValueError, "count"),
    ("counts count -1", lambda b: b.counters.counts(0, -1), ValueError, "count"),
    ("counts count 2**32", lambda b: b.counters.counts(0, BIG), OverflowError, "count"),
    ("frequencies start -1", lambda b: b.counters.frequencies(-1), ValueError, "start"),
    ("pulse widths count 2**32", lambda b: b.counters.pulse_widths(0, BIG), OverflowError, "count"),
    ("period channel -1", lambda b: b.counters.set_timer_pulse_period(-1, 1e-3), ValueError, "channel"),
    ("period channel 2**32", lambda b: b.counters.set_timer_pulse_period(BIG, 1e-3), OverflowError, "channel"),
    ("period 0 s", lambda b: b.counters.set_timer_pulse_period(0, 0), ValueError, "seconds"),
    ("period -1 s", lambda b: b.counters.set_timer_pulse_period(0, -1.0), ValueError, "seconds"),
    ("period inf", lambda b: b.counters.set_timer_pulse_period(0, math.inf), ValueError, "seconds"),
    ("period nan", lambda b: b.counters.set_timer_pulse_period(0, math.nan), ValueError, "seconds"),
    ("period 200 s", lambda b: b.counters.set_timer_pulse_period(0, 200.0), ValueError, "seconds"),
    ("timer start -1", lambda b: b.counters.start_timer_pulse(-1), ValueError, "start"),
    ("timer count 2**32", lambda b: b.counters.start_timer_pulse(0, BIG), OverflowError, "count"),
    ("timer hz 0", lambda b: b.counters.start_timer_pulse(0, hz=0), ValueError, "hz"),
    ("timer hz -5", lambda b: b.counters.start_timer_pulse(0, hz=-5), ValueError, "hz"),
    ("timer hz nan", lambda b: b.counters.start_timer_pulse(0, hz=math.nan), ValueError, "hz"),
    ("timer hz inf", lambda b: b.counters.start_timer_pulse(0, hz=math.inf), ValueError, "hz"),
    ("timer hz 0.005", lambda b: b.counters.start_timer_pulse(0, hz=0.005), ValueError, "hz"),
    ("counter words 2**33", lambda b: b.properties.write("cntr-ec-clk-polarity", [BIG * 2, 0]), ValueError,
     "cntr-ec-clk-polarity"),
    ("device number -1", lambda b: Board(-1), ValueError, "device_number"),
    ("device number 2**31", lambda b: Board(2**31), OverflowError, "device_number"),
]


@pytest.fixture(scope="module")
def board(simulator):
    with Board(0) as opened:
        yield opened


@pytest.mark.parametrize("call, exception, argument", [row[1:] for row in BAD_ARGUMENTS],
                         ids=[row[0] for row in BAD_ARGUMENTS])
def test_a_bad_argument_raises_naming_it(board, call, exception, argument):
    with pytest.raises(exception) as refused:
        call(board)
    assert argument in str(refused.value)
    assert board.dio.read() is not None  # the board still answers


def test_a_device_number_that_is_not_a_number_raises_zyn_error(simulator):
    for name in ("x", "0", 0.0, None):
        with pytest.raises(ZynError) as refused:
            Board(name)  # type: ignore[arg-type]
        assert refused.value.name == "INVALID_ARGUMENT"
        assert repr(name) in str(refused.value)


def test_lengths_and_counts_above_what_the_board_has_are_cut_not_refused(simulator, board):
    board.write_user_area(0x77, b"kept")
    whole = board.read_user_area(0x77, 1000)
    assert len(whole) == 28 and whole.startswith(b"kept")  # at most the area's 28 bytes
    assert board.read_user_area(0x77, 0) == b""
    simulator.sim("di", 0, 0x12)
    simulator.sim("di", 1, 0x34)
    assert board.dio.read(0, 2**32 - 1) == bytes([0x12, 0x34])  # cut to the 2 ports, no 4 GiB buffer
    assert len(board.counters.counts(0, 2**32 - 1)) == 2
    assert len(board.counters.frequencies(1, 5)) == 2
