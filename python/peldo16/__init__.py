"""Print pages from Python through the PELDO16 library.

The raw exports are on ``peldo16.lib`` with their argument and result types
set (bytes in, ints out, as the C header declares them). The thin layer
beside them takes and gives ``str`` and raises ``PrintError`` with the
library's reason where a job is refused or not printed:

    with peldo16.Job(printer="PDF", title="Rechnung", direct=True) as job:
        job.font("arial", "f", 14)
        job.text(20, 100, "Rechnung")
        if job.lines_left() < 4:
            job.new_page()

Positions and sizes are millimetres from the top-left corner of the page.
"""
import ctypes
import os

from ._library import lib, library_path

__all__ = ["lib", "library_path", "PrintError", "command", "query", "last_failure", "Job",
           "release"]
__version__ = "1.0.0"

_SEPARATOR = ";"


class PrintError(RuntimeError):
    """A command the library refused, or a job it did not print.

    ``reason`` is the library's own words (the query "fehler"), ``code`` its
    number (0 where the library gave none)."""

    def __init__(self, message, reason="", code=0):
        super().__init__(message + (": " + reason if reason else ""))
        self.reason = reason
        self.code = code


def _bytes(text):
    return text.encode("utf-8") if isinstance(text, str) else bytes(text)


def query(key):
    """Asks the library: returns (text, number). The number is -1 when no
    job is open (except for the keys that need none, "fehler")."""
    buffer = ctypes.create_string_buffer(256)
    value = lib._GETPRNS(_bytes(key), buffer)
    return buffer.value.decode("utf-8", "replace"), value


def last_failure():
    """The last failure since the last "begin": (reason, number), ("", 0)
    when there was none."""
    return query("fehler")


def _raise(what):
    reason, code = last_failure()
    raise PrintError(what, reason, code)


def command(line):
    """Sends one command line; raises PrintError when the library refuses it."""
    if lib._PRNCOM(_bytes(line)) != 0:
        _raise("the library refused '%s'" % line)


def release():
    """Releases the library's own resources (an open job is dropped
    unprinted); call it once, when the program is done with the library."""
    lib.WEP(0)


def _real(text):
    # The library writes reals with the locale's decimal separator.
    return float(text.replace(",", ".")) if text else 0.0


class Job:
    """One print job, from "begin" to "end".

    printer: None for the default printer ("printer;-1"), a number for
    "printer;n", or a name ("PDF", a CUPS queue) made the default for this
    job. title: the document's title. direct: print at once ("begin;1")
    instead of recording the job for the preview. landscape: "quer" instead
    of "hoch".

    Leaving the ``with`` block sends "end". An exception in the block sends
    no "end": the job stays unprinted, and the next job's "begin" (or the end
    of the program) drops it.
    """

    def __init__(self, printer=None, title=None, direct=True, landscape=False):
        self.printer = printer
        self.title = title
        self.direct = direct
        self.landscape = landscape
        self._open = False

    def __enter__(self):
        self.begin()
        return self

    def __exit__(self, kind, value, traceback):
        if kind is None:
            self.end()
        else:
            self.abandon()
        return False

    def begin(self):
        if isinstance(self.printer, int):
            command("printer%s%d" % (_SEPARATOR, self.printer))
        elif self.printer:
            self._select_by_name(self.printer)
        else:
            command("printer%s-1" % _SEPARATOR)
        command("quer" if self.landscape else "hoch")
        if self.title is not None:
            command("titel" + _SEPARATOR + self.title)
        command("begin;1" if self.direct else "begin")
        self._open = True

    def _select_by_name(self, name):
        # The library's default printer is the one LPDEST or PRINTER names:
        # name it for the moment of the selection.
        saved = {k: os.environ.get(k) for k in ("LPDEST", "PRINTER")}
        try:
            os.environ.pop("LPDEST", None)
            os.environ["PRINTER"] = "PDF" if name.upper() == "PDF" else name
            command("printer%s-1" % _SEPARATOR)
        finally:
            for k, v in saved.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v

    def end(self):
        """Ends the job: a direct job is printed, a recorded one shown in the
        preview. Raises PrintError when it was not printed."""
        if not self._open:
            return
        self._open = False
        if lib._PRNCOM(b"end") != 0:
            _raise("the job was not printed")

    def abandon(self):
        """Leaves the job unprinted: the next "begin" drops it."""
        self._open = False

    # ---- body commands -------------------------------------------------------

    def command(self, line):
        command(line)

    def text(self, x, width, text):
        """A text at x mm: width > 0 left-aligned in a box of that width, 0
        centred on x, < 0 right-aligned ending at x."""
        if lib._PRNTEXT(int(x), int(width), _bytes(text)) != 0:
            _raise("no job is open for a text")

    def text_out(self, x, text):
        command("to;%d;%s" % (int(x), text))

    def font(self, name="", styles="", size=0):
        """Face, styles (f bold, k italic, u underline, d or s strike-out)
        and size in points; an empty name or size 0 keeps the current one."""
        command("font;%s;%s;%d" % (name, styles, int(size)))

    def font_size(self, size):
        command("fontsize;%d" % int(size))

    def lf(self, lines=1):
        """Moves down a number of lines (a fraction, or negative to go up)."""
        command("lf;%s" % repr(float(lines)))

    def new_page(self):
        command("ff")

    def goxy(self, x, y):
        command("goxy;%s;%s" % (repr(float(x)), repr(float(y))))

    def line(self, x1, x2):
        command("line;%d;%d" % (int(x1), int(x2)))

    def draw(self, kind, x1, y1, x2, y2):
        """A shape: "line", "elipse", "rect" or "box" (l, e, r, b)."""
        if lib._PRNDRAW(_bytes(kind), int(x1), int(y1), int(x2), int(y2)) != 0:
            _raise("no job is open for a drawing")

    def margins(self, left, top, right, bottom):
        command("rand;%d;%d;%d;%d" % (left, top, right, bottom))

    def picture(self, x1, y1, x2, y2, path):
        command("bild;%d;%d;%d;%d;%s" % (x1, y1, x2, y2, path))

    # ---- queries -------------------------------------------------------------

    def lines_left(self):
        """Whole lines that still fit on the page below the position."""
        return query("zre")[1]

    def page(self):
        return query("seite")[1]

    def position(self):
        """The current position (x, y) in millimetres."""
        return _real(query("posx")[0]), _real(query("posy")[0])

    def text_width(self, text):
        """The width of a text in the current font, in millimetres."""
        return _real(query("textls" + _SEPARATOR + text)[0])

    def line_height(self):
        return _real(query("texth")[0])

    def cancelled(self):
        """True once the user pressed "Abbruch" in the progress window."""
        return query("abbruch")[1] == 1
