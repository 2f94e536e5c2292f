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

# Character replacement: the lengths byte (from | to << 2; 3 is a null
# pointer), the two arguments, the text.
CHARCHG = [
    (1, 1, b",", b".", b"1,2,3"),
    (1, 0, b";", b"", b"x;y;z"),
    (2, 1, b",;", b".", b"a,b;c"),
    (1, 1, b"a", b"a", b"banana"),
    (1, 3, b"x", b"", b"axbx"),
    (0, 1, b"", b"x", b"abc"),
    (1, 1, b"\xc3", b"?", "Grüße".encode()),
]
for i, (nf, nt, f, t, text) in enumerate(CHARCHG):
    write("charchg", str(i), bytes([nf | (nt << 2)]) + f + t + text)
