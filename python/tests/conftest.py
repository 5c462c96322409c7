"""A kernel host of its own for each test module: a fresh state directory,
zyn-kernel started on it by `zyn kernel start` with one simulated board, and
ZYN_ROOT and ZYN_LIBRARY_PATH pointing the package at it and at the build."""
from __future__ import annotations

import json
import os
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable, Iterator

import pytest

PACKAGE = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(PACKAGE))

BUILD = Path(os.environ.get("ZYN_BUILD_DIR", PACKAGE.parent / "build")).resolve()
ZYN = BUILD / "tools" / "zyn" / "zyn"


class Simulator:
    """The simulated board, driven through `zyn sim` as a user would."""

    def __init__(self, environment: dict[str, str]) -> None:
        self.environment = environment

    def zyn(self, *arguments: str, check: bool = True) -> str:
        done = subprocess.run([str(ZYN), *arguments], env=self.environment, capture_output=True, text=True,
                              timeout=600)
        if check and done.returncode != 0:
            raise AssertionError(f"zyn {' '.join(arguments)}: {done.stdout}{done.stderr}")
        return done.stdout

    def kernel_pid(self) -> int:
        """The process of the kernel host this module started."""
        return int(json.loads(self.zyn("kernel", "status", "--json"))["pid"])

    def sim(self, verb: str, *arguments: object) -> str:
        """`zyn sim VERB 0 ARGUMENTS...` on board 0."""
        return self.zyn("sim", verb, "0", *(str(a) for a in arguments))


@pytest.fixture(scope="module")
def simulator(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Simulator]:
    if not ZYN.exists():
        pytest.fail(f"no zyn in the build {BUILD}: build first (scripts/build build) or set ZYN_BUILD_DIR")
    root = tmp_path_factory.mktemp("zyn-root")
    saved = {name: os.environ.get(name) for name in ("ZYN_ROOT", "ZYN_LIBRARY_PATH")}
    os.environ["ZYN_ROOT"] = str(root)
    os.environ["ZYN_LIBRARY_PATH"] = str(BUILD / "lib")
    simulator = Simulator(dict(os.environ))
    simulator.zyn("kernel", "start", "--board", "switch=3,bus=1,slot=4")
    try:
        yield simulator
    finally:
        simulator.zyn("kernel", "stop", check=False)
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


def eventually(condition: Callable[[], object], timeout: float = 60.0) -> object:
    """Waits (generously) until condition() answers something true, and answers it."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.05)
