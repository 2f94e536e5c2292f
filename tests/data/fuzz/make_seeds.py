#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz harnesses, made from the tests' own
fixtures, into <harness>/seed_*. Inputs the fuzzer found are kept beside
them under names of their own and are never written here.

Run from anywhere: python3 tests/data/fuzz/make_seeds.py
"""
import glob
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)


def write(harness, name, data):
    os.makedirs(os.path.join(HERE, harness), exist_ok=True)
    with open(os.path.join(HERE, harness, "seed_" + name), "wb") as f:
        f.write(data)


def fixture(path):
    with open(path, "rb") as f:
        return f.read()


# Metafiles as they are; pictures behind the harness's three bytes: the
# extension (0 .bmp, 1 .ico, 2 .wmf) and a size of 30 x 20 pixels.
EXTENSION = {".bmp": 0, ".ico": 1, ".wmf": 2}
for path in sorted(glob.glob(os.path.join(DATA, "pictures", "*"))):
    base, ext = os.path.splitext(os.path.basename(path))
    if ext not in EXTENSION:
        continue
    if ext == ".wmf":
        write("wmf", base, fixture(path))
    write("picture", base, bytes([EXTENSION[ext], 29, 19]) + fixture(path))

# INI files behind three lines: section, key, default.
INI = [
    ("sections_and_keys.ini", ["Printer", "Name", "none"]),
    ("sections_and_keys.ini", ["printer", "Later", ""]),
    ("sections_and_keys.ini", ["Umlaute", "Straße", "x" * 255]),
    ("utf8_with_bom.ini", ["Bom", "Key", "default"]),
    ("windows1252.ini", ["Text", "Greeting", "Hallo"]),
]
for i, (name, lines) in enumerate(INI):
    head = "".join(l + "\n" for l in lines).encode()
    write("ini", "%d_%s" % (i, os.path.splitext(name)[0]), head + fixture(os.path.join(DATA, "util", name)))

# List files as they are, and the line ends a list can come with.
for path in sorted(glob.glob(os.path.join(DATA, "dialogs", "*.txt"))):
    write("list_file", os.path.splitext(os.path.basename(path))[0], fixture(path))
write("list_file", "mixed_line_ends", b"eins\r\nzwei\ndrei\rvier\r\n\r\n")
write("list_file", "bom_and_long_line", b"\xef\xbb\xbf" + "ä".encode() * 200 + b"\r\n")

# Validator fields: the type code (16 bits, little-endian), then the text.
PLAUSI = [
    (1, "+"), (-1, ""), (11, "  123"), (2, "1,5,3"), (3, "AB-9"), (4, "frei"),
    (5, "151297"), (15, "29.2.2000"), (5, "15,3,97 x"), (15, "h"), (5, "1512"),
    (6, "jn"), (7, "1234567,891"), (17, "+12,50"), (27, "0,00"), (-27, ""),
    (8, "key.x"), (9, "Straße"), (12, "autoexec.bat"), (1001, "x"), (-32768, "1"),
]
for code, text in PLAUSI:
    write("plausi", "%d_%s" % (code, "".join(c if c.isalnum() else "_" for c in text)),
          struct.pack("<h", code) + text.encode())

# Character replacement: the lengths byte (from | to << 4; 15 is a null
# pointer), the two arguments, the text.
CHARCHG = [
    (1, 1, b",", b".", b"1,2,3"),
    (1, 0, b";", b"", b"x;y;z"),
    (2, 1, b",;", b".", b"a,b;c"),
    (1, 1, b"a", b"a", b"banana"),
    (1, 15, b"x", b"", b"axbx"),
    (0, 1, b"", b"x", b"abc"),
    (1, 1, b"\xc3", b"?", "Grüße".encode()),
    (2, 3, "ü".encode(), "€".encode(), "Grüße über".encode()),
    (1, 1, b"\xfc", b"u", b"Gr\xfc\xdfe"),
]
for i, (nf, nt, f, t, text) in enumerate(CHARCHG):
    write("charchg", str(i), bytes([nf | (nt << 4)]) + f + t + text)

# Command streams: the example job of peldo-print, recorded and previewed
# (page buttons, zoom, print from the preview) or printed directly, and
# small sessions that touch every kind of call. Control bytes as in
# tests/fuzz/fuzz_commands.cpp.
FIRST, PRIOR, NEXT, LAST = b"\x01\x00", b"\x01\x01", b"\x01\x02", b"\x01\x03"
PRINT, CLOSE = b"\x03", b"\x0c"


def goto(page):
    return b"\x02" + struct.pack("<h", page)


def zoom(step):
    return b"\x0b" + bytes([step])


def words(*values):
    return struct.pack("<%dh" % len(values), *values)


with open(os.path.join(os.path.dirname(DATA), "..", "tools", "examples", "rechnung.txt"), "rb") as f:
    invoice = [l.rstrip(b"\r\n") for l in f if l.strip() and not l.startswith(b"#")]


def session(lines):
    return b"\n".join(lines) + b"\n"


write("commands", "invoice_preview", session(invoice + [LAST, FIRST, zoom(5), goto(1), NEXT, zoom(20), PRINT]))
write("commands", "invoice_direct", session([l if l != b"begin" else b"begin;1" for l in invoice]))
write("commands", "shapes_pictures_queries", session([
    b"begin", b"rand;6;6;6;6", b"draw;box;100;60;120;80", b"draw;elipse;100;60;120;80",
    b"go;10;10", b"lt;50;0", b"lr;0;30", b"hline;10;100;150", b"vline;$1A;10;100",
    b"bild;10;10;40;40;bmp_8x6_red.bmp", b"bild;50;10;90;40;wmf_rect_and_line.wmf",
    b"bild;10;50;30;70;ico_16x16_blue.ico", b"goxy;12,5;40.4", b"gorel;0;0.4", b"lf;-1",
    b"\x04posx", b"\x04textls;PLZ", b"\x05seite", b"\x05zre", b"\x05bline", b"ff",
    b"font;times new roman;f;14", b"TO;30;ohne L\xc3\xa4ngenbegrenzung", b"lf;2", b"ff",
    b"T;20;-60;rechts", b"T;20;0;", b"end", NEXT, NEXT, PRIOR, goto(3), goto(-1), CLOSE,
    b"\x05seite"]))
write("commands", "typed_calls_and_separator", session([
    b"titel;Typen", b"quer", b"begin", b"\x06" + words(20, 60) + b"Text mit Breite",
    b"\x06" + words(100, -40) + b"rechtsb\xfcndig", b"\x07" + words(10, 10, 80, 40) + b"box",
    b"\x07" + words(10, 50, 80, 90) + b"elipse", b"\x08" + words(30, 100), b"\x09,",
    b"font,arial,k,12", b"T,20,120,mit Komma", b"\x09;", b"ff", b"end", LAST, PRINT]))
write("commands", "unfinished_jobs", session([
    b"begin;1", b"T;20;20;eins", b"ff", b"begin", b"T;20;20;zwei", b"begin;1",
    b"T;20;20;drei", b"end", b"end", b"ff", b"\x05seite"]))

# Numbers at and past the ends of their ranges ("gorel;1e10;0" once
# overflowed a signed sum).
write("commands", "extreme_numbers", session([
    b"begin", b"go;10;10", b"gorel;1e10;0", b"gorel;-1e10;0", b"goxy;70000;-70000",
    b"lf;1e300", b"font;arial;k;32767", b"T;32767;32767;x", b"draw;box;-32768;-32768;32767;32767",
    b"rand;2147483647;-2147483648;0;0", b"lt;-32768;32767", b"end", LAST]))

# Short jobs to the PDF printer: a mode byte (bit 0 recorded and printed
# from the preview, bit 1 landscape), then lines as in
# tests/fuzz/fuzz_pdf.cpp; \x0e draws a run of distinct characters.
def run(plane, first, count, x=10, width=190):
    return b"\x0e" + bytes([plane, first >> 8, first & 255, count]) + words(x, width)


def job(mode, lines):
    return bytes([mode]) + session(lines)


write("pdf", "fonts_and_escapes", job(0, [
    b"font;arial;k;10", b"T;20;80;(Klammern) \\ und \\( ( ) \\\\", b"lf",
    b"font;times new roman;f;14", b"T;20;80;Gr\xc3\xb6\xc3\x9fe \xe2\x82\xac 5 \xe4\xf6\xfc \x80\x85\x9f", b"lf",
    b"font;courier new;u;8", b"\x06" + words(20, 60) + b"\x01\x02\x08\x09\x0b\x0c\x0d\x1f\x7f()\\",
    b"lf", b"font;arial;fk;200", b"T;10;0;W", b"ff", b"font;arial;;1", b"T;20;30;winzig",
    b"\x06" + words(180, -40) + b"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 rechts"]))
write("pdf", "many_glyphs", job(0, [
    b"font;arial;k;6", run(0, 0x20, 220), b"lf", run(0, 0x100, 255), b"lf", run(0, 0x370, 255, 10, 0),
    b"lf", run(0, 0x400, 255, 200, -150), b"font;times new roman;;9", run(0, 0x2000, 255), b"lf",
    run(1, 0xF600, 80), b"lf", run(0, 0x4E00, 200), b"ff", b"font;arial;k;6", run(0, 0x20, 255)]))
write("pdf", "shapes_pictures_recorded", job(1, [
    b"rand;6;6;6;6", b"draw;box;100;60;120;80", b"draw;elipse;100;60;120;80", b"l;20;180",
    b"go;10;10", b"lt;50;0", b"lr;0;30", b"hline;10;100;150", b"vline;20;10;100",
    b"bild;10;10;40;40;bmp_8x6_red.bmp", b"bild;50;10;90;40;wmf_shapes_text_and_bitmap.wmf",
    b"bild;10;50;30;70;ico_16x16_blue.ico", b"\x07" + words(10, 10, 80, 40) + b"box", b"ff",
    b"font;arial;f;12", b"T;20;15;abgeschnittener Text, der nicht passt", b"lf",
    b"T;100;0;mittig", b"T;190;-30;rechts", b"ff", b"ff"]))
write("pdf", "pdfa_invoice", job(4 | 8, [
    b"font;arial;;11", b"T;20;150;Rechnung 4711 f\xc3\xbcr M\xc3\xbcller 1.234,50 \xe2\x82\xac \xf0\x9f\x98\x80", b"lf",
    b"bild;10;30;20;40;ico_16x16_blue.ico", b"T;20;30;abgeschnitten, was nicht passt", b"ff",
    b"pdfa;2b", b"anhang;rechnung.xml;daten.xml;text/xml;Data", b"begin;1", b"T;20;80;zweiter Brief"]))
write("pdf", "landscape_clipped", job(2, [
    b"titel;T\xc3\xaftel (mit) \\ Klammern", b"font;arial;k;10",
    b"\x06" + words(-50, 30) + b"links vor dem Rand", b"\x06" + words(290, 100) + b"rechts hinaus",
    b"\x06" + words(20, 1) + b"eins", b"\x08" + words(10, 200), b"T;10;50;unten", b"lf;40", b"T;10;50;weiter"]))
