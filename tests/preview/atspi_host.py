"""A host that brings up one window of the library and waits in it: the
preview of a two-page job, the calendar, the about box or the list editor.
The checker reads the window through the accessibility bus meanwhile."""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1])
what = sys.argv[2]
lib._PRNCOM.argtypes = [ctypes.c_char_p]
if what == "preview":
    for line in ["titel;Barrierefrei", "begin", "T;20;30;Rechnung Nr. 17", "ff", "T;20;30;Seite zwei", "end"]:
        lib._PRNCOM(line.encode())
elif what == "calendar":
    lib._KALDATEXEC.argtypes = [ctypes.c_char_p]
    lib._KALDATEXEC(b"24.12.1996")
elif what == "about":
    lib._ABOUTBOX.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib._ABOUTBOX(b"Buchhaltung", b"4711")
elif what == "list":
    lib._TEXTLISTE.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int16]
    lib._TEXTLISTE(b"Anreden", sys.argv[3].encode(), 40)
lib.WEP(0)
