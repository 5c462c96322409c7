"""Checks of the numbers Python hands to the library: each is refused here,
with the argument named, before ctypes could cut it to 32 bits or a buffer
could be sized from it."""
from __future__ import annotations

import math
from typing import Optional

U32_MAX = 0xFFFFFFFF
I32_MAX = 0x7FFFFFFF


def whole(name: str, value: object, limit: int = U32_MAX) -> int:
    """`value` as an int from 0 to `limit`: TypeError for a value that is not
    an integer (bool included), ValueError below 0, OverflowError above."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if value < 0:
        raise ValueError(f"{name} must be 0 or more, not {value}")
    if value > limit:
        raise OverflowError(f"{name} must be at most {limit}, not {value}")
    return value


def seconds(name: str, value: object) -> float:
    """`value` as a finite float above 0: TypeError for a non-number,
    ValueError for 0, a negative value, infinity or NaN."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    number = float(value)
    if not math.isfinite(number) or number <= 0:
        raise ValueError(f"{name} must be a finite number above 0, not {value}")
    return number


def timeout(value: Optional[float]) -> Optional[float]:
    """A wait's timeout: None (no limit) or a finite number of seconds, 0 or more."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"timeout must be a number or None, not {type(value).__name__}")
    number = float(value)
    if math.isnan(number) or number < 0:
        raise ValueError(f"timeout must be 0 or more, not {value}")
    return None if math.isinf(number) else number
