"""The settings dialog of `zyn settings`, the device manager `zyn-devices` and the test panels of `zyn panel`
as a screen reader or a switch device meets them: through the accessibility
bus (AT-SPI), in a process of their own. Runs under an X server and a session
bus of its own (see run-atspi-tests); every wait polls with a generous limit."""
from __future__ import annotations

import os
import subprocess
import time
from pathlib import Path
from typing import Callable, Iterator, Optional

import pyatspi
import pytest

BUILD = Path(os.environ["ZYN_BUILD_DIR"]).resolve()
ZYN = BUILD / "tools" / "zyn" / "zyn"
ZYN_DEVICES = BUILD / "tools" / "zyn-devices" / "zyn-devices"
CAPTION = "Kestrano TMQ-6608RX Setting"
LIMIT = 90.0  # seconds: both cores may be busy with other work


def eventually(condition: Callable[[], object], limit: float = LIMIT) -> object:
    deadline = time.monotonic() + limit
    while True:
        try:
            value = condition()
        except Exception:  # an object may go away while it is read
            value = None
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


def descendants(root) -> Iterator:
    """Every accessible object under root, depth first."""
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:
            continue
        stack.extend(child for child in reversed(children) if child is not None)


def has_state(node, state) -> bool:
    return node.getState().contains(state)


def top_level(name: str):
    """The showing frame or dialog of any application on the bus named `name`."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == name and has_state(window, pyatspi.STATE_SHOWING):
                return window
    return None


def find(root, role, name: Optional[str] = None):
    for node in descendants(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def press(button) -> None:
    """The button's own action, as a screen reader or switch device presses it."""
    button.queryAction().doAction(0)


def choose(tree, name: str) -> None:
    """Selects the tree's item `name` through the tree's selection, and waits until it is selected."""
    cell = next(cell for cell in tree_cells(tree) if cell.name == name)
    tree.querySelection().selectChild(cell.getIndexInParent())
    assert eventually(lambda: [c.name for c in tree_cells(tree) if has_state(c, pyatspi.STATE_SELECTED)] == [name])


def unnamed_focusable(window) -> list[str]:
    return [f"{node.getRoleName()} in {node.parent.getRoleName() if node.parent else '-'}"
            for node in descendants(window)
            if has_state(node, pyatspi.STATE_FOCUSABLE) and has_state(node, pyatspi.STATE_SHOWING) and not node.name]


def tree_cells(tree) -> list:
    return [cell for cell in (tree.getChildAtIndex(i) for i in range(tree.childCount))
            if cell is not None and cell.getRole() != pyatspi.ROLE_TABLE_COLUMN_HEADER]


class Zyn:
    def __init__(self, environment: dict[str, str]) -> None:
        self.environment = environment

    def run(self, *arguments: str) -> subprocess.CompletedProcess:
        return subprocess.run([str(ZYN), *arguments], env=self.environment, capture_output=True, text=True,
                              timeout=300)

    def start(self, program: Path, *arguments: str) -> subprocess.Popen:
        return subprocess.Popen([str(program), *arguments], env=self.environment, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)


@pytest.fixture()
def zyn(tmp_path: Path) -> Iterator[Zyn]:
    environment = dict(os.environ, ZYN_ROOT=str(tmp_path), ZYN_LIBRARY_PATH=str(BUILD / "lib"))
    tool = Zyn(environment)
    started = tool.run("kernel", "start", "--board", "switch=3,bus=2,slot=5")
    assert started.returncode == 0, started.stdout + started.stderr
    programs: list[subprocess.Popen] = []
    tool.programs = programs
    try:
        yield tool
    finally:
        for program in programs:
            if program.poll() is None:
                program.kill()
            program.communicate(timeout=60)
        tool.run("kernel", "stop")


def open_settings(zyn: Zyn):
    program = zyn.start(ZYN, "settings", "0", "--modeless")
    zyn.programs.append(program)
    dialog = eventually(lambda: top_level(CAPTION))
    assert dialog is not None, "no settings dialog on the accessibility bus"
    return program, dialog


def test_the_settings_dialog_reads_as_it_shows(zyn: Zyn) -> None:
    program, dialog = open_settings(zyn)
    tree = eventually(lambda: find(dialog, pyatspi.ROLE_TREE_TABLE, "Settings"))
    assert tree is not None, "the categories are no tree"
    names = [cell.name for cell in tree_cells(tree)]
    assert names[:3] == ["Device", "Digital Input/Output", "DI Interrupt"], names
    assert "Update Firmware" in names
    selected = [cell.name for cell in tree_cells(tree) if has_state(cell, pyatspi.STATE_SELECTED)]
    assert selected == ["Device"]

    # Every page, chosen through the tree as a screen reader chooses: every control that takes the focus has a name.
    for index, name in enumerate(names):
        choose(tree, name)
        assert eventually(lambda: not unnamed_focusable(dialog), 30), (name, unnamed_focusable(dialog))

    press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
    assert eventually(lambda: program.poll() is not None), "Cancel pressed through its action left the dialog open"
    assert program.returncode == 0


def test_the_device_manager_reads_as_it_shows(zyn: Zyn) -> None:
    program = zyn.start(ZYN_DEVICES)
    zyn.programs.append(program)
    manager = eventually(lambda: top_level("Device Manager"))
    assert manager is not None
    tree = eventually(lambda: find(manager, pyatspi.ROLE_TREE_TABLE, "Devices"))
    assert tree is not None, "the devices are no tree"
    assert [cell.name for cell in tree_cells(tree)] == ["Data acquisition boards", "TMQ-6608RX,BID#3 (2:5.0)"]
    assert not unnamed_focusable(manager), unnamed_focusable(manager)
    press(find(manager, pyatspi.ROLE_PUSH_BUTTON, "Close"))
    assert eventually(lambda: program.poll() is not None), "Close pressed through its action left the window open"
    assert program.returncode == 0


def pages_tree(dialog):
    tree = eventually(lambda: find(dialog, pyatspi.ROLE_TREE_TABLE, "Settings"))
    assert tree is not None, "the categories are no tree"
    return tree


def message_box_button(program_pid: int, button: str):
    """The button of a message box the program shows (a dialog other than the settings dialog)."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.get_process_id() != program_pid:
            continue
        for window in app:
            if window is None or window.name == CAPTION or not has_state(window, pyatspi.STATE_SHOWING):
                continue
            found = find(window, pyatspi.ROLE_PUSH_BUTTON, button)
            if found is not None:
                return found
    return None


def test_ok_that_could_not_apply_ends_zyn_with_status_1_and_the_reason(zyn: Zyn) -> None:
    program, dialog = open_settings(zyn)
    choose(pages_tree(dialog), "DO Port Initial Status")  # a page that writes to the board
    stopped = zyn.run("kernel", "stop")
    assert stopped.returncode == 0, stopped.stdout + stopped.stderr

    press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "OK"))
    answer = eventually(lambda: message_box_button(program.pid, "OK"))
    assert answer is not None, "no message box said that OK could not apply"
    press(answer)
    assert eventually(lambda: program.poll() is not None), "the dialog stayed open after its message box"
    out, err = program.communicate(timeout=60)
    assert program.returncode == 1, out + err
    assert "OK could not apply every page" in err, err
    assert "closed" not in out, out


def viewable(caption: str) -> bool:
    """Whether a window titled `caption` is mapped and viewable, asked on a connection
    of this process's own: the question reaches the X server only, no event reaches
    the window's program."""
    found = subprocess.run(["xwininfo", "-name", caption], capture_output=True, text=True)
    return found.returncode == 0 and "IsViewable" in found.stdout


@pytest.mark.parametrize("button", ["OK", "Cancel"])
def test_a_modeless_dialog_closed_through_its_action_leaves_the_screen_without_another_event(
        zyn: Zyn, button: str) -> None:
    program, dialog = open_settings(zyn)
    assert eventually(lambda: viewable(CAPTION))
    press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, button))
    # Nothing else happens on the display meanwhile: no pointer motion, no key, no other window.
    assert eventually(lambda: not viewable(CAPTION)), f"{button} pressed through its action left the window on screen"
    assert eventually(lambda: program.poll() is not None)
    assert program.returncode == 0, program.communicate(timeout=60)


def test_the_test_panels_read_as_they_show(zyn: Zyn) -> None:
    program = zyn.start(ZYN, "panel", "0")
    zyn.programs.append(program)
    panels = eventually(lambda: top_level("Board 0 Test Panels"))
    assert panels is not None, "no test panels on the accessibility bus"
    tabs = eventually(lambda: find(panels, pyatspi.ROLE_PAGE_TAB_LIST))
    assert tabs is not None, "the panels are no tabs"
    names = [tabs.getChildAtIndex(i).name for i in range(tabs.childCount)]
    assert names == ["Digital input", "Digital output", "Interrupts", "Counters"], names
    # Every panel, chosen through the tabs as a screen reader chooses: every control that takes the focus has a name.
    for index, name in enumerate(names):
        tabs.querySelection().selectChild(index)
        assert eventually(lambda: has_state(tabs.getChildAtIndex(index), pyatspi.STATE_SELECTED), 30), name
        assert eventually(lambda: not unnamed_focusable(panels), 30), (name, unnamed_focusable(panels))
    assert find(panels, pyatspi.ROLE_TOGGLE_BUTTON, "DO port 0 bit 7") is not None
    press(find(panels, pyatspi.ROLE_PUSH_BUTTON, "Close"))
    assert eventually(lambda: program.poll() is not None), "Close pressed through its action left the panels open"
    assert program.returncode == 0
