"""A host without an event loop of its own: a script that drives the library
through ctypes. With a display, "end" of a recorded job shows the preview and
returns once the user has closed it."""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1])
lib._PRNCOM.argtypes = [ctypes.c_char_p]
lib._GETPRN.argtypes = [ctypes.c_char_p]


def send(line):
    if lib._PRNCOM(line.encode()) != 0:
        sys.exit("preview_host: refused: " + line)


send("titel;Vorschau ohne Ereignisschleife")
send("begin")
send("go;0;30")
send("T;20;100;Seite eins")
send("ff")
send("go;0;30")
send("T;20;100;Seite zwei")
print("recorded", flush=True)
send("end")
print("returned", lib._GETPRN(b"seite"), flush=True)
lib.WEP(0)
