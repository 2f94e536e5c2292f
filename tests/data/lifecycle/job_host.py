"""A host without an event loop of its own: a script that drives the library
through ctypes. It sends the command lines given after the library's path,
reports each one once its call has returned, then the page query, then WEP."""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1])
lib._PRNCOM.argtypes = [ctypes.c_char_p]
lib._GETPRN.argtypes = [ctypes.c_char_p]

for line in sys.argv[2:]:
    if lib._PRNCOM(line.encode()) != 0:
        sys.exit("job_host: refused: " + line)
    print("done:", line, flush=True)
print("seite:", lib._GETPRN(b"seite"), flush=True)
lib.WEP(0)
