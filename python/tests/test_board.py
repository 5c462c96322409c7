"""Boards, opening and closing, digital I/O, properties, user area and errors,
against a kernel host with a simulated board."""
from __future__ import annotations

import re
from pathlib import Path

import pytest

import zyn48io
from zyn48io import Board, ZynError
from zyn48io.properties import CATALOG, decode, encode

from conftest import PACKAGE


@pytest.fixture
def board(simulator):
    with Board(0) as opened:
        yield opened


def test_boards_lists_the_simulated_board(simulator):
    (info,) = zyn48io.boards()
    assert info.device_number == 0
    assert info.model == "TMQ-6608RX"
    assert "1" in info.location and "4" in info.location  # bus 1, slot 4
    assert info.board_version and info.driver_version and info.library_version
    assert info.firmware_version == "1.0.3.0"  # the simulated board's default firmware


def test_closing_frees_control_for_the_next_open(simulator):
    with Board(0) as first:
        with pytest.raises(ZynError) as taken:
            Board(0)
        assert taken.value.name == "CONTROL_ACCESS_TAKEN"
        assert taken.value.code == 0xE0000010
    assert first.closed
    with pytest.raises(ZynError) as closed:
        first.dio.read()
    assert closed.value.name == "BAD_HANDLE"
    with Board(0) as second:
        second.dio.write(0, [0x00])


@pytest.mark.parametrize("operation, name", [
    (lambda b: b.dio.write(0, [1]), "NO_CONTROL_ACCESS"),
    (lambda b: b.dio.write_bit(0, 0, 1), "NO_CONTROL_ACCESS"),
    (lambda b: b.counters.start_event_counting(0), "NO_CONTROL_ACCESS"),
    (lambda b: b.reset(), "NO_CONTROL_ACCESS"),
    (lambda b: b.write_user_area(1, b"x"), "NO_CONTROL_ACCESS"),
    (lambda b: b.properties.write("di-inverse-ports", b"\x00\x00"), "NO_CONTROL_ACCESS"),
    (lambda b: b.properties.write("product-id", 1), "PROPERTY_READ_ONLY"),
])
def test_a_read_only_board_refuses_changes(simulator, operation, name):
    with Board(0, control=False) as board:
        assert board.dio.read() is not None  # reading needs no control
        with pytest.raises(ZynError) as refused:
            operation(board)
        assert refused.value.name == name


def test_a_board_the_system_does_not_know_raises(simulator):
    with pytest.raises(ZynError) as unknown:
        Board(7)
    assert unknown.value.name == "HOST_NOT_FOUND"
    assert "7" in str(unknown.value)


def test_di_ports_with_wrap_and_inversion(simulator, board):
    simulator.sim("di", 0, 0x3C)
    simulator.sim("di", 1, 0x81)
    assert board.dio.read() == bytes([0x3C, 0x81])
    assert board.dio.read(3, 5) == bytes([0x81, 0x3C])  # start wraps to port 1, count cut to the 2 ports
    assert board.dio.read_bit(0, 2) and not board.dio.read_bit(0, 0)
    board.dio.inversion = [0xFF, 0x00]
    try:
        assert board.dio.inversion == bytes([0xFF, 0x00])
        assert board.dio.read() == bytes([0xC3, 0x81])
    finally:
        board.dio.inversion = [0x00, 0x00]


def test_do_write_bit_and_read_back_reach_the_board(simulator, board):
    board.dio.write(0, [0xA5])
    board.dio.write_bit(0, 1, True)
    board.dio.write_bit(0, 0, 0)
    assert board.dio.read_back() == bytes([0xA6])
    assert "0xA6" in simulator.sim("read-do", 0)


@pytest.mark.parametrize("operation, name", [
    (lambda b: b.dio.write(1, [0]), "OUT_OF_RANGE"),
    (lambda b: b.dio.write(0, [0, 0]), "OUT_OF_RANGE"),
    (lambda b: b.dio.write_bit(0, 8, 1), "OUT_OF_RANGE"),
    (lambda b: b.counters.start_event_counting(2), "OUT_OF_RANGE"),
    (lambda b: b.counters.set_timer_pulse_period(0, 25e-9), "VALUE_NOT_ALLOWED"),
    (lambda b: b.write_user_area(1, bytes(29)), "DATA_TOO_LONG"),
    (lambda b: b.event(2000), "EVENT_NOT_SUPPORTED"),
])
def test_bad_requests_raise_their_result(board, operation, name):
    with pytest.raises(ZynError) as refused:
        operation(board)
    assert refused.value.name == name
    assert name in str(refused.value)


def test_properties_by_name_with_units(board):
    props = board.properties
    assert props["device-number"] == 0
    assert props["board_id"] == 3  # '_' and '-' alike
    assert props["product-id"] == 2067
    assert props.unit("cntr-po-hi-period") == "s"
    assert props.unit("cntr-resolution") == "bits"
    assert props["cntr-resolution"] == 32
    kind, zero, shortest, longest = props["cntr-po-hi-period-range"]
    assert 0 < shortest < longest
    assert props["cntr-functions-ch0"] == [2, 5, 6]
    assert len(props["diint-channel-map"]) == 16  # one byte a DI channel
    with pytest.raises(KeyError):
        props["no-such-property"]


def test_description_is_stored_and_read_back(simulator, board):
    board.properties["description"] = "Prüfstand 3"
    assert board.properties["description"] == "Prüfstand 3"
    with Board(0, control=False) as reader:
        assert reader.properties["description"] == "Prüfstand 3"


def test_user_area_keeps_tag_and_data(board):
    board.write_user_area(0x1234, b"calibrated")
    assert board.read_user_area(0x1234, 10) == b"calibrated"
    with pytest.raises(ZynError) as wrong_tag:
        board.read_user_area(0x9999)
    assert wrong_tag.value.name == "BOARD_REPLY_MISMATCH"


@pytest.mark.parametrize("form, value", [
    ("Int32", -5), ("UInt32", 0xFFFFFFFF), ("Text", "Bench A"), ("Words", [1, 0]),
    ("Seconds", [0.5, 2.5e-8]), ("Bytes", b"\x01\xff"),
])
def test_values_survive_encoding(form, value):
    assert decode(form, encode(form, value)) == value


def test_catalog_agrees_with_the_public_header_and_zyn():
    """The names, identifiers, forms, access and units are zyn's own (doc/catalog.txt),
    and each identifier is the header's."""
    root = PACKAGE.parent
    header = (root / "src/wnt_dll/include/zyn48io.h").read_text()
    macros = {name: int(value, 0) for name, value in re.findall(r"#define (ZYN_PROP_\w+)\s+(\w+)u", header)}
    lines = [line.split("|") for line in (root / "doc/catalog.txt").read_text().splitlines()
             if line.startswith("property|")]
    expected = {fields[1]: (macros[fields[2]], fields[3], fields[4], fields[5], fields[6]) for fields in lines}
    ours = {p.name: (p.id, p.object, p.form, p.access, p.unit) for p in CATALOG}
    assert ours == expected
