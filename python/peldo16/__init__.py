"""Print pages from Python through the PELDO16 library.

The raw exports are on ``peldo16.lib`` with their argument and result types
set (bytes in, ints out, as the C header declares them). The thin layer
beside them takes and gives ``str`` and raises ``PrintError`` with the
library's reason where a job is refused or not printed:

    with peldo16.Job(output="rechnung.pdf", title="Rechnung") as job:
        job.font("arial", "f", 14)
        job.text(20, 100, "Rechnung")
        if job.lines_left() < 4:
            job.new_page()

Positions and sizes are millimetres from the top-left corner of the page.
Where a command takes whole millimetres (``text``, ``line``, ``draw``, ...)
the layer takes an ``int`` or a float with a whole value, and raises
``ValueError`` for 20.7 instead of cutting it; ``goxy`` and ``lf`` take
reals. Positions are 16-bit numbers, -32768 to 32767, as the library reads
them; a value outside raises ``ValueError``, a value of the wrong type
(a number where text goes, text where a number goes) ``TypeError``.
"""
from __future__ import annotations

import ctypes
import math
import os
import pathlib
import shutil
import tempfile
from types import TracebackType
from typing import BinaryIO, Dict, List, Optional, Tuple, Type, Union

from ._library import lib, library_path

__all__ = ["lib", "library_path", "PrintError", "NO_DISPLAY", "LINE_FINDING", "command", "query", "last_failure",
           "Job", "printers", "default_printer", "release", "__version__"]

#: The version of this package, the same as the library's it was released with.
__version__: str = (pathlib.Path(__file__).with_name("VERSION").read_text(encoding="ascii").strip())

_SEPARATOR = ";"
# The characters of a command line the library reads; the rest is dropped.
_MAX_LINE = 255
_INT16 = (-32768, 32767)
_INT32 = (-2147483648, 2147483647)

#: Where a job's PDF goes: a file name, or a binary stream that gets its bytes.
Output = Union[str, "os.PathLike[str]", BinaryIO]


# The number "fehler" gives when a recorded job ended where there is no
# display: nobody saw its preview, so nothing was printed.
NO_DISPLAY = 13
# The number a strict job's PrintError carries for a line that does other
# than it seems (an unknown word, no number where one is read, a face that
# is not installed, a picture that cannot be read).
LINE_FINDING = 15


class PrintError(RuntimeError):
    """A command the library refused, or a job it did not print.

    ``reason`` is the library's own words (the query "fehler"), ``code`` its
    number (0 where the library gave none)."""

    reason: str
    code: int

    def __init__(self, message: str, reason: str = "", code: int = 0) -> None:
        super().__init__(message + (": " + reason if reason else ""))
        self.reason = reason
        self.code = code


# ---- checking what a caller passes ----------------------------------------------

def _text(value: object, what: str) -> str:
    """A text argument: str (or UTF-8 bytes), without a NUL, which would end
    the C string early and drop the rest unseen."""
    if isinstance(value, (bytes, bytearray)):
        try:
            value = bytes(value).decode("utf-8")
        except UnicodeDecodeError as error:
            raise ValueError("%s is not UTF-8: %s" % (what, error)) from None
    if not isinstance(value, str):
        raise TypeError("%s must be a str, not %s" % (what, type(value).__name__))
    if "\0" in value:
        raise ValueError("%s must not contain a NUL character" % what)
    return value


def _field(value: object, what: str) -> str:
    """A text that stands between separators: a separator or a line break
    in it would start the next field, or the next command line."""
    text = _text(value, what)
    for bad in (_SEPARATOR, "\n", "\r"):
        if bad in text:
            raise ValueError("%s must not contain %r" % (what, bad))
    return text


def _rest(value: object, what: str) -> str:
    """A text that ends a command line: separators belong to it, a line
    break does not."""
    text = _text(value, what)
    if "\n" in text or "\r" in text:
        raise ValueError("%s must not contain a line break" % what)
    return text


def _whole(value: object, what: str, limits: Tuple[int, int] = _INT16) -> int:
    """A whole number of millimetres (or points) within the limits the
    library reads: an int, or a float whose value is whole."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError("%s must be a whole number, not %s" % (what, type(value).__name__))
    if isinstance(value, float):
        if not value.is_integer():
            raise ValueError("%s must be a whole number, not %r (round it first)" % (what, value))
        value = int(value)
    low, high = limits
    if not low <= value <= high:
        raise ValueError("%s must be from %d to %d, not %d" % (what, low, high, value))
    return int(value)


def _real(value: object, what: str) -> str:
    """A real as the command language writes it: decimal digits with a
    point, within the 16-bit range of positions."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError("%s must be a number, not %s" % (what, type(value).__name__))
    number = float(value)
    if not math.isfinite(number) or not _INT16[0] <= number <= _INT16[1]:
        raise ValueError("%s must be from %d to %d, not %r" % (what, _INT16[0], _INT16[1], value))
    text = repr(number)
    if "e" in text:
        # Far below a millimetre: written out, never in exponent form.
        text = ("%.6f" % number).rstrip("0").rstrip(".")
    return text


def _encode(text: str) -> bytes:
    return text.encode("utf-8")


def _parse_real(text: str) -> float:
    # The library writes reals with the locale's decimal separator.
    return float(text.replace(",", ".")) if text else 0.0


# ---- the library's calls -----------------------------------------------------------

def query(key: str) -> Tuple[str, int]:
    """Asks the library: returns (text, number). The number is -1 when no
    job is open (except for the keys that need none, "fehler")."""
    buffer = ctypes.create_string_buffer(256)
    value = lib._GETPRNS(_encode(_rest(key, "the query")), buffer)
    return buffer.value.decode("utf-8", "replace"), int(value)


def last_failure() -> Tuple[str, int]:
    """The last failure since the last "begin": (reason, number), ("", 0)
    when there was none."""
    return query("fehler")


def _raise(what: str) -> None:
    reason, code = last_failure()
    raise PrintError(what, reason, code)


def command(line: str) -> None:
    """Sends one command line; raises PrintError when the library refuses it."""
    line = _rest(line, "the command line")
    if lib._PRNCOM(_encode(line)) != 0:
        _raise("the library refused '%s'" % line)


def printers() -> List[str]:
    """The printers by the numbers of "printer;n": the CUPS queues sorted by
    name, then "PDF" (and "PNG" when enabled). Raises PrintError where a
    print server is configured but cannot be asked (the print server does
    not answer, as PELDO16_CUPS_TIMEOUT limits the wait)."""
    reason, count = query("drucker" + _SEPARATOR)
    if reason:
        raise PrintError("the printers cannot be listed", reason, 2)
    return [query("drucker" + _SEPARATOR + str(n))[0] for n in range(count)]


def default_printer() -> Tuple[Optional[str], str]:
    """The printer a job without ``printer`` prints on ("printer;-1"), by
    the library's one choice, and why ("named by PRINTER", "CUPS' default
    queue", ...). The name is None where jobs on it would fail; the reason
    then says why."""
    why, index = query("drucker" + _SEPARATOR + "-1")
    return (query("drucker" + _SEPARATOR + str(index))[0] if index >= 0 else None), why


def release() -> None:
    """Releases the library's own resources (an open job is dropped
    unprinted); call it once, when the program is done with the library."""
    lib.WEP(0)


class _Environment:
    """Names variables for the moment of one call to the library and then
    puts back what was there, so a job's choices stay the job's."""

    def __init__(self, **values: Optional[str]) -> None:
        self._values = values
        self._saved: Dict[str, Optional[str]] = {}

    def __enter__(self) -> None:
        for name, value in self._values.items():
            self._saved[name] = os.environ.get(name)
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value

    def __exit__(self, *exc: object) -> None:
        for name, value in self._saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


def _fixed_name(path: str) -> str:
    # The library's output names number files at "%n": "%%" is a "%".
    return path.replace("%", "%%")


class Job:
    """One print job, from "begin" to "end".

    printer: None for the default printer ("printer;-1"), a number for
    "printer;n", or a name ("PDF", a CUPS queue) made the default for this
    job. title: the document's title. direct: print at once ("begin;1")
    instead of recording the job for the preview. landscape: "quer" instead
    of "hoch". output: the PDF file for this job (a path), or a binary
    stream (``io.BytesIO()``) that gets the PDF's bytes at the end; it
    implies the PDF printer. strict: every line (``command``, ``font``,
    ``picture``) is checked first, and one that does other than it seems
    raises PrintError with code LINE_FINDING. pdfa: "2b" or "3b" writes the
    PDF as PDF/A-2b or PDF/A-3b ("pdfa;2b"); None leaves it to
    PELDO16_PDFA. timeout: the seconds a print server may take for each
    answer while this job talks to it (PELDO16_CUPS_TIMEOUT, default 30); a
    server that does not answer in time fails the job. attach() adds files to the PDF before the job begins. The
    process's environment is
    the same before and after.

    Leaving the ``with`` block sends "end". An exception in the block sends
    no "end": the job stays unprinted, and the next job's "begin" (or the end
    of the program) drops it.
    """

    printer: Union[None, int, str]
    title: Optional[str]
    direct: bool
    landscape: bool
    output: Optional[Output]
    strict: bool
    pdfa: Optional[str]
    timeout: Optional[float]

    def __init__(self, printer: Union[None, int, str] = None, title: Optional[str] = None,
                 direct: bool = True, landscape: bool = False,
                 output: Optional[Output] = None, strict: bool = False,
                 pdfa: Optional[str] = None, timeout: Optional[float] = None) -> None:
        if printer is not None and (isinstance(printer, bool) or not isinstance(printer, (int, str))):
            raise TypeError("printer must be None, a number or a name, not %s" % type(printer).__name__)
        if isinstance(printer, int):
            _whole(printer, "printer")
        elif isinstance(printer, str):
            _field(printer, "the printer's name")
        if title is not None:
            _rest(title, "the title")
        if output is not None:
            if printer is not None and not (isinstance(printer, str) and printer.upper() == "PDF"):
                raise ValueError("output= writes a PDF file: it goes with the PDF printer, not %r"
                                 % (printer,))
            if not isinstance(output, (str, os.PathLike)) and not callable(getattr(output, "write", None)):
                raise TypeError("output must be a path or a binary stream, not %s"
                                % type(output).__name__)
        self.printer = printer
        self.title = title
        self.direct = direct
        self.landscape = landscape
        if pdfa is not None and (not isinstance(pdfa, str) or pdfa.lower() not in ("2b", "3b")):
            raise ValueError('pdfa must be "2b" or "3b" (or None), not %r' % (pdfa,))
        if timeout is not None and (isinstance(timeout, bool) or not isinstance(timeout, (int, float))):
            raise TypeError("timeout must be a number of seconds, not %s" % type(timeout).__name__)
        if timeout is not None and not 0 < timeout <= 86400:
            raise ValueError("timeout must be above 0 and at most 86400 seconds, not %r" % (timeout,))
        self.output = output
        self.strict = strict
        self.pdfa = pdfa
        self.timeout = timeout
        self._attachments: List[str] = []
        self._open = False
        self._scratch: Optional[str] = None
        self._pdf: Optional[str] = None
        self._bytes: Optional[bytes] = None

    def __enter__(self) -> Job:
        self.begin()
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        # The exception, if any, goes on to the caller.
        if kind is None:
            self.end()
        else:
            self.abandon()

    # ---- where the PDF goes -----------------------------------------------------

    def _output_file(self) -> Optional[str]:
        """The file the PDF printer writes for this job, or None to leave the
        choice to the settings."""
        if self.output is None:
            return None
        if isinstance(self.output, (str, os.PathLike)):
            return os.path.abspath(os.fspath(self.output))
        if self._scratch is None:
            self._scratch = tempfile.mkdtemp(prefix="peldo16-")
        return os.path.join(self._scratch, "job.pdf")

    def _server_limit(self) -> Dict[str, Optional[str]]:
        # The print server's time for each answer, where this job sets one.
        return {} if self.timeout is None else {"PELDO16_CUPS_TIMEOUT": repr(float(self.timeout))}

    def _environment(self) -> _Environment:
        values = self._server_limit()
        name = self._output_file()
        if name is not None:
            values["PELDO16_PDF_OUTPUT"] = _fixed_name(name)
        return _Environment(**values)

    def _drop_scratch(self) -> None:
        if self._scratch is not None:
            shutil.rmtree(self._scratch, ignore_errors=True)
            self._scratch = None

    # ---- attached files ---------------------------------------------------------------

    def attach(self, path: Union[str, "os.PathLike[str]"], name: Optional[str] = None,
               mime: str = "application/octet-stream", relationship: str = "Data",
               level: Optional[str] = None, version: Optional[str] = None) -> None:
        """Attaches the file at path to this job's PDF ("anhang"), named name
        (default: the file's own name), of MIME type mime, related to the
        document as relationship (Source, Data, Alternative, Supplement or
        Unspecified). An electronic invoice's XML named "factur-x.xml" (or
        "zugferd-invoice.xml") needs its conformance level (for example
        "EN 16931") and may give its version (default "1.0"); the PDF should
        then be PDF/A-3 (pdfa="3b"). The file is read when the PDF is
        written: one that cannot be read makes end() raise PrintError and no
        PDF is written."""
        if self._open:
            raise RuntimeError("attach() comes before the job begins")
        where = os.path.abspath(os.fspath(path))
        fields = [_field(where, "the attachment's path"),
                  _field(name if name is not None else os.path.basename(where), "the attachment's name"),
                  _field(mime, "the MIME type"), _field(relationship, "the relationship"),
                  _field(level or "", "the conformance level"), _field(version or "", "the version")]
        attachment = _SEPARATOR.join(fields)
        line = len("anhang" + _SEPARATOR + attachment)
        if line > _MAX_LINE:
            raise ValueError("the attachment's command line would be %d characters long, and a line "
                             "holds %d: give the file a shorter path (%s)" % (line, _MAX_LINE, where))
        self._attachments.append(attachment)

    # ---- the job's frame ----------------------------------------------------------

    def begin(self) -> None:
        """Selects the printer and orientation, sets the title and opens the
        job; raises PrintError when the library refuses it."""
        self._pdf = None
        self._bytes = None
        printer = "PDF" if self.output is not None else self.printer
        # Choosing the printer may ask the print server: under this job's limit.
        with _Environment(**self._server_limit()):
            if isinstance(printer, int):
                command("printer%s%d" % (_SEPARATOR, printer))
            elif printer:
                self._select_by_name(printer)
            else:
                command("printer%s-1" % _SEPARATOR)
        command("quer" if self.landscape else "hoch")
        if self.title is not None:
            command("titel" + _SEPARATOR + self.title)
        command("pdfa" + _SEPARATOR + (self.pdfa or ""))
        command("anhang" + _SEPARATOR)
        for attachment in self._attachments:
            command("anhang" + _SEPARATOR + attachment)
        try:
            with self._environment():
                command("begin;1" if self.direct else "begin")
        except BaseException:
            self._drop_scratch()
            raise
        self._open = True

    def _select_by_name(self, name: str) -> None:
        # The library's default printer is the one LPDEST or PRINTER names:
        # name it for the moment of the selection.
        with _Environment(LPDEST=None, PRINTER="PDF" if name.upper() == "PDF" else name):
            command("printer%s-1" % _SEPARATOR)

    def end(self) -> None:
        """Ends the job: a direct job is printed, a recorded one shown in the
        preview. Raises PrintError when it was not printed. With a stream as
        ``output`` the stream gets the PDF's bytes."""
        if not self._open:
            return
        self._open = False
        try:
            with self._environment():
                printed = lib._PRNCOM(b"end") == 0
            if not printed:
                _raise("the job was not printed")
            if not self.direct:
                reason, code = last_failure()
                if code == NO_DISPLAY:
                    raise PrintError("the job was neither shown nor printed", reason, code)
            where, kind = query("ausgabe")
            self._pdf = where if kind == 1 and where.lower().endswith(".pdf") else None
            # Where this job named the file, that name holds: the answer is
            # cut at 255 bytes, a path need not be.
            own = self._output_file()
            if kind == 1 and own is not None:
                self._pdf = own
            if self._scratch is not None and self._pdf is not None:
                data = pathlib.Path(self._pdf).read_bytes()
                self._pdf = None
                stream = self.output
                assert stream is not None and not isinstance(stream, (str, os.PathLike))
                self._bytes = data
                stream.write(data)
        finally:
            self._drop_scratch()

    def abandon(self) -> None:
        """Leaves the job unprinted: the next "begin" drops it."""
        self._open = False
        self._drop_scratch()

    def pdf_bytes(self) -> bytes:
        """The bytes of the PDF this job printed, once it has ended. Raises
        PrintError when it printed no PDF (a CUPS queue, a recorded job
        nobody printed, or a job not ended yet)."""
        if self._bytes is not None:
            return self._bytes
        if self._pdf is None:
            raise PrintError("the job printed no PDF")
        return pathlib.Path(self._pdf).read_bytes()

    # ---- body commands -------------------------------------------------------

    def command(self, line: str) -> None:
        """Sends one command line of the job (see the command reference).
        A strict job first asks the library what the line would do, and
        raises PrintError (code LINE_FINDING) for a line that does other
        than it seems, sending nothing."""
        if self.strict:
            findings, count = query("pruefe" + _SEPARATOR + _rest(line, "the command line"))
            if count > 0:
                raise PrintError("the line '%s' was not sent" % line, findings, LINE_FINDING)
        command(line)

    def text(self, x: float, width: float, text: str) -> None:
        """A text at x mm: width > 0 left-aligned in a box of that width, 0
        centred on x, < 0 right-aligned ending at x."""
        data = _encode(_text(text, "the text"))
        if lib._PRNTEXT(_whole(x, "x"), _whole(width, "width"), data) != 0:
            _raise("no job is open for a text")

    def text_out(self, x: float, text: str) -> None:
        """A text at x mm on the current line, without a box or a cut."""
        command("to;%d;%s" % (_whole(x, "x"), _rest(text, "the text")))

    def font(self, name: str = "", styles: str = "", size: float = 0) -> None:
        """Face, styles (f bold, k italic, u underline, d or s strike-out)
        and size in points; an empty name or size 0 keeps the current one."""
        self.command("font;%s;%s;%d" % (_field(name, "the font's name"), _field(styles, "the styles"),
                                   _whole(size, "the size")))

    def font_size(self, size: float) -> None:
        """The size in points of the current face (0 keeps it)."""
        command("fontsize;%d" % _whole(size, "the size"))

    def lf(self, lines: float = 1) -> None:
        """Moves down a number of lines (a fraction, or negative to go up)."""
        command("lf;%s" % _real(lines, "the number of lines"))

    def new_page(self) -> None:
        """Ends the page; what follows goes on the next one."""
        command("ff")

    def goxy(self, x: float, y: float) -> None:
        """Moves the current position to (x, y) in mm, reals."""
        command("goxy;%s;%s" % (_real(x, "x"), _real(y, "y")))

    def line(self, x1: float, x2: float) -> None:
        """A rule from x1 to x2 mm through the middle of the current line."""
        command("line;%d;%d" % (_whole(x1, "x1"), _whole(x2, "x2")))

    def draw(self, kind: str, x1: float, y1: float, x2: float, y2: float) -> None:
        """A shape: "line", "elipse", "rect" or "box" (l, e, r, b)."""
        shape = _encode(_field(kind, "the kind of shape"))
        if lib._PRNDRAW(shape, _whole(x1, "x1"), _whole(y1, "y1"), _whole(x2, "x2"),
                        _whole(y2, "y2")) != 0:
            _raise("no job is open for a drawing")

    def margins(self, left: float, top: float, right: float, bottom: float) -> None:
        """The page's margins in whole mm; the last call of a job holds for
        all its pages."""
        command("rand;%d;%d;%d;%d" % (_whole(left, "left", _INT32), _whole(top, "top", _INT32),
                                      _whole(right, "right", _INT32),
                                      _whole(bottom, "bottom", _INT32)))

    def picture(self, x1: float, y1: float, x2: float, y2: float,
                path: Union[str, "os.PathLike[str]"]) -> None:
        """A picture file (BMP, metafile, ...) in the rectangle, in mm."""
        name = os.fspath(path) if isinstance(path, os.PathLike) else path
        self.command("bild;%d;%d;%d;%d;%s" % (_whole(x1, "x1"), _whole(y1, "y1"), _whole(x2, "x2"),
                                         _whole(y2, "y2"), _field(name, "the picture's path")))

    # ---- queries -------------------------------------------------------------

    def lines_left(self) -> int:
        """Whole lines that still fit on the page below the position."""
        return query("zre")[1]

    def page(self) -> int:
        """The number of the page being produced, from 1."""
        return query("seite")[1]

    def position(self) -> Tuple[float, float]:
        """The current position (x, y) in millimetres."""
        return _parse_real(query("posx")[0]), _parse_real(query("posy")[0])

    def text_width(self, text: str) -> float:
        """The width of a text in the current font, in millimetres."""
        return _parse_real(query("textls" + _SEPARATOR + _rest(text, "the text"))[0])

    def line_height(self) -> float:
        """The line height of the current font, in millimetres."""
        return _parse_real(query("texth")[0])

    def cancelled(self) -> bool:
        """True once the user pressed "Abbruch" in the progress window."""
        return query("abbruch")[1] == 1

