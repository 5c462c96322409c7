"""Counter functions on the simulated board: counts, frequency, pulse widths
and the timer pulse with its period."""
from __future__ import annotations

import pytest

from zyn48io import Board

from conftest import eventually


@pytest.fixture
def board(simulator):
    with Board(0) as opened:
        opened.counters.reset(0, 2)
        yield opened
    simulator.sim("counter-input", 0, 0)
    simulator.sim("counter-input", 1, 0)


def test_event_counting_counts_the_input_pulses(simulator, board):
    board.counters.start_event_counting(1)
    simulator.sim("pulses", 1, 25)
    assert eventually(lambda: board.counters.counts(1)[0] == 25)
    assert board.counters.counts(0, 2)[1] == 25


def test_frequency_and_pulse_widths_of_a_pulse_train(simulator, board):
    board.counters.start_frequency_measure(0)
    board.counters.start_pulse_width_input(1)
    simulator.sim("pulse-train", 0, 1000, 0.5)
    simulator.sim("pulse-train", 1, 500, 0.25)
    assert eventually(lambda: abs(board.counters.frequencies(0)[0] - 1000) < 10)
    high, low = eventually(lambda: board.counters.pulse_widths(1)[0] if board.counters.pulse_widths(1)[0][0] else None)
    assert high == pytest.approx(0.5e-3, rel=0.02)
    assert low == pytest.approx(1.5e-3, rel=0.02)


def test_timer_pulse_drives_a_wired_counter_at_its_period(simulator, board):
    simulator.sim("wire", 0, 1)
    board.counters.start_timer_pulse(0, hz=2000)
    board.counters.start_frequency_measure(1)
    assert eventually(lambda: abs(board.counters.frequencies(1)[0] - 2000) < 20)


def test_timer_pulse_refuses_a_frequency_of_zero(board):
    with pytest.raises(ValueError):
        board.counters.start_timer_pulse(0, hz=0)



def test_timer_pulse_with_hz_wraps_round_to_channel_0_as_the_start_does(simulator, board):
    board.counters.start_timer_pulse(1, 2, hz=1000)  # channels 1 and 0, both at 1000 Hz
    board.counters.reset(1)
    simulator.sim("wire", 0, 1)
    board.counters.start_frequency_measure(1)
    assert eventually(lambda: abs(board.counters.frequencies(1)[0] - 1000) < 10)


def test_a_period_longer_than_the_board_runs_is_refused_not_shortened(board):
    board.counters.set_timer_pulse_period(0, 100.0)  # 4e9 ticks: fits
    with pytest.raises(ValueError) as refused:
        board.counters.set_timer_pulse_period(0, 200.0)
    assert "107.37" in str(refused.value)
    with pytest.raises(ValueError) as too_slow:
        board.counters.start_timer_pulse(0, hz=1 / 200)
    assert "107.37" in str(too_slow.value)
