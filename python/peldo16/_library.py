"""Finds the shared library and declares its exports' types."""
from __future__ import annotations

import ctypes
import os
import pathlib
from typing import Any, Dict, Iterator, List, Optional, Tuple

_SONAME = "libpeldo16.so.1"


def _candidates() -> Iterator[str]:
    env = os.environ.get("PELDO16_LIBRARY")
    if env:
        yield env
        return
    here = pathlib.Path(__file__).resolve().parent
    # Installed: PREFIX/lib/python3.X/dist-packages/peldo16 (or
    # PREFIX/lib/python3/dist-packages/peldo16) beside PREFIX/lib.
    prefix_lib = here.parents[2]
    yield str(prefix_lib / _SONAME)
    for multiarch in sorted(prefix_lib.glob("*-linux-gnu*")):
        yield str(multiarch / _SONAME)
    # The system's loader (ld.so.cache, LD_LIBRARY_PATH).
    yield _SONAME
    # The build tree of the repository this package lies in.
    yield str(here.parents[1] / "build" / "library" / _SONAME)


def _load() -> Tuple[ctypes.CDLL, str]:
    tried = []
    for candidate in _candidates():
        if os.sep in candidate and not os.path.exists(candidate):
            tried.append(candidate)
            continue
        try:
            return ctypes.CDLL(candidate), candidate
        except OSError as error:
            tried.append("%s (%s)" % (candidate, error))
    raise OSError("peldo16: cannot load the library; tried " + ", ".join(tried) +
                  "; set PELDO16_LIBRARY to the path of " + _SONAME)


#: The loaded library: its exports with their C types.
lib: ctypes.CDLL
#: The path (or soname) the library was loaded from.
library_path: str
lib, library_path = _load()

_c = ctypes
# Every export, as the C header declares it.
_EXPORTS: Dict[str, Tuple[Optional[Any], List[Any]]] = {
    "WEP": (_c.c_int16, [_c.c_int16]),
    "_KALDATEXEC": (_c.c_int32, [_c.c_char_p]),
    "_PLAUSI": (_c.c_int16, [_c.c_char_p, _c.c_int16]),
    "_TEXTLISTE": (_c.c_int16, [_c.c_char_p, _c.c_char_p, _c.c_int16]),
    "_ABOUTBOX": (None, [_c.c_char_p, _c.c_char_p]),
    "_READSTRINI": (None, [_c.c_char_p, _c.c_char_p, _c.c_char_p, _c.c_char_p]),
    "_CHARCHG": (None, [_c.c_char_p, _c.c_char_p, _c.c_char_p]),
    "_PRNCOM": (_c.c_int32, [_c.c_char_p]),
    "_GETPRNS": (_c.c_int32, [_c.c_char_p, _c.c_char_p]),
    "_GETPRN": (_c.c_int32, [_c.c_char_p]),
    "_PRNTEXT": (_c.c_int32, [_c.c_int16, _c.c_int16, _c.c_char_p]),
    "_PRNDRAW": (_c.c_int32, [_c.c_char_p, _c.c_int16, _c.c_int16, _c.c_int16, _c.c_int16]),
    "_PRNGOXY": (None, [_c.c_int16, _c.c_int16]),
    "_PRNSEP": (None, [_c.c_char_p]),
}
for _name, (_result, _args) in _EXPORTS.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _args
