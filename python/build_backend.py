"""Builds the zyn48io wheel with the standard library alone, so that
`pip install ./python` needs nothing from a package index: pip's isolated
build would otherwise fetch setuptools, and this machine's index is out of
reach.

`pip install ./python -C zyn-prefix=P` (or ZYN_PREFIX=P in the environment)
records P's library folder in the wheel (zyn48io/_installed.py), so that the
binding finds the package installed under P without ZYN_LIBRARY_PATH."""
from __future__ import annotations

import base64
import hashlib
import os
import zipfile
from pathlib import Path

NAME = "zyn48io"
VERSION = "1.0.0"
HERE = Path(__file__).resolve().parent
DIST_INFO = f"{NAME}-{VERSION}.dist-info"
METADATA = f"""Metadata-Version: 2.1
Name: {NAME}
Version: {VERSION}
Summary: Drive TMQ-6608RX data-acquisition boards from Python through the library Zyn48io
Requires-Python: >=3.9
"""
WHEEL = """Wheel-Version: 1.0
Generator: zyn48io build_backend
Root-Is-Purelib: true
Tag: py3-none-any
"""


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _prefix(config_settings) -> str:
    """The prefix the binding is to use, from `-C zyn-prefix=P` or ZYN_PREFIX; empty for none."""
    prefix = (config_settings or {}).get("zyn-prefix") or os.environ.get("ZYN_PREFIX", "")
    if prefix and not (Path(prefix) / "lib").is_dir():
        raise ValueError(f"zyn-prefix {prefix}: no lib folder there (install the package with "
                         f"`cmake --install build --prefix {prefix}` first)")
    return str(Path(prefix).resolve()) if prefix else ""


def _files(prefix: str = "") -> list[tuple[str, bytes]]:
    package = HERE / NAME
    files = [(f"{NAME}/{path.name}", path.read_bytes())
             for path in sorted(package.iterdir()) if path.suffix in (".py", ".typed") and path.name != "_installed.py"]
    if prefix:
        recorded = f'"""Written at installation: the library folder of the package this binding uses."""\n' \
                   f'LIBRARY_FOLDER = {str(Path(prefix) / "lib")!r}\n'
        files.append((f"{NAME}/_installed.py", recorded.encode()))
    return files + [(f"{DIST_INFO}/METADATA", METADATA.encode()), (f"{DIST_INFO}/WHEEL", WHEEL.encode())]


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    wheel_name = f"{NAME}-{VERSION}-py3-none-any.whl"
    files = _files(_prefix(config_settings))
    record = [_record_line(name, data) for name, data in files] + [f"{DIST_INFO}/RECORD,,"]
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files:
            wheel.writestr(name, data)
        wheel.writestr(f"{DIST_INFO}/RECORD", "\n".join(record) + "\n")
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    import tarfile

    base = f"{NAME}-{VERSION}"
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as sdist:
        for path in ["pyproject.toml", "build_backend.py", "README.md", NAME]:
            sdist.add(HERE / path, arcname=f"{base}/{path}",
                      filter=lambda info: None if "__pycache__" in info.name else info)
    return name
