#!/usr/bin/env python3
"""Writes the picture fixtures of the engine tests into this folder.

Good files: a small red bitmap, a metafile that fills its frame black, an
icon. Bad files, each named after its fault: they must draw nothing and
must never make the reader crash or read out of bounds.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def bmp(width, height, rgb, declared_w=None, declared_h=None, cut=None):
    row = bytes([rgb[2], rgb[1], rgb[0]]) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    w = width if declared_w is None else declared_w
    h = height if declared_h is None else declared_h
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    data = head + info + pixels
    return data if cut is None else data[:cut]


def wmf_record(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + struct.pack("<%dh" % len(words), *words)


def wmf(records, size_override=None):
    # Placeable header: a frame of 0..1000 logical units, 1000 units per inch.
    key = 0x9AC6CDD7
    ph = struct.pack("<IHhhhhHI", key, 0, 0, 0, 1000, 1000, 1000, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", ph[:20]):
        checksum ^= w
    ph += struct.pack("<H", checksum)
    body = b"".join(records)
    max_record = max(len(r) // 2 for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, 1, max_record, 0)
    return ph + header + body


def brush_record():
    # META_CREATEBRUSHINDIRECT: style (2 bytes), colour (4 bytes), hatch (2 bytes)
    return struct.pack("<IH", 3 + 4, 0x02FC) + struct.pack("<HIH", 0, 0x000000, 0)


def frame():
    return [
        wmf_record(0x020B, 0, 0),
        wmf_record(0x020C, 1000, 1000),
        brush_record(),
        wmf_record(0x012D, 0),
        wmf_record(0x041B, 1000, 1000, 0, 0),
        wmf_record(0x0000),
    ]


def ico():
    # One 16 x 16 icon, 32 bits per pixel, all blue and opaque.
    w = h = 16
    xor = bytes([255, 0, 0, 255]) * (w * h)
    andmask = b"\0" * (4 * h)
    info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    image = info + xor + andmask
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(image), 6 + 16)
    return head + entry + image


write("red_8x6.bmp", bmp(8, 6, (255, 0, 0)))
write("black_frame.wmf", wmf(frame()))
write("blue.ico", ico())

# Faults.
write("bmp_absurd_dimensions.bmp", bmp(2, 2, (255, 0, 0), declared_w=1000000, declared_h=1000000))
write("bmp_truncated_pixels.bmp", bmp(64, 64, (255, 0, 0), cut=200))
write("bmp_negative_width.bmp", bmp(2, 2, (255, 0, 0), declared_w=-8))
write("bmp_header_only.bmp", bmp(8, 6, (255, 0, 0))[:30])
records = frame()
lying = records[:4] + [struct.pack("<IH", 0x7FFFFFF0, 0x041B) + struct.pack("<4h", 1000, 1000, 0, 0)] + records[5:]
write("wmf_record_size_past_end.wmf", wmf(lying))
zero = records[:4] + [struct.pack("<IH", 0, 0x041B) + struct.pack("<4h", 1000, 1000, 0, 0)] + records[5:]
write("wmf_record_size_zero.wmf", wmf(zero))
write("wmf_truncated.wmf", wmf(frame())[:40])
write("empty.bmp", b"")
write("not_a_picture.png", b"\x89PNG\r\n\x1a\n")
