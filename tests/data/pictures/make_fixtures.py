#!/usr/bin/env python3
"""Writes the picture fixtures of the platform and engine tests: good BMP,
ICO and WMF files with known content, and broken ones named after their
fault, which must draw nothing and never make the reader crash or read out
of bounds.

Run from anywhere: python3 tests/data/pictures/make_fixtures.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# ---- bitmaps -----------------------------------------------------------------

def bmp(width, height, rows, claimed_width=None, claimed_height=None):
    """A 24-bit bottom-up BMP; rows are lists of (r, g, b), top row first."""
    stride = (width * 3 + 3) & ~3
    pixels = b""
    for row in reversed(rows):
        line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        pixels += line + b"\0" * (stride - len(line))
    w = width if claimed_width is None else claimed_width
    h = height if claimed_height is None else claimed_height
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels


RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
BLACK, WHITE, YELLOW = (0, 0, 0), (255, 255, 255), (255, 255, 0)

# 3 x 2 pixels: red, green, blue over black, yellow, blue.
write("bmp_3x2_colours.bmp", bmp(3, 2, [[RED, GREEN, BLUE], [BLACK, YELLOW, BLUE]]))
# A header that claims 100000 x 100000 pixels (30 GB) over six real ones.
write("bmp_absurd_dimensions.bmp",
      bmp(3, 2, [[RED, GREEN, BLUE], [BLACK, YELLOW, BLUE]], 100000, 100000))
# A good 64 x 64 bitmap cut off in the middle of its pixels.
write("bmp_truncated.bmp", bmp(64, 64, [[RED] * 64] * 64)[:14 + 40 + 3000])
write("not_a_bitmap.bmp", b"This is a text file with a .bmp name.\n" * 4)
# 8 x 6 red pixels: "bild" places a bitmap pixel for pixel.
write("bmp_8x6_red.bmp", bmp(8, 6, [[RED] * 8] * 6))
write("bmp_negative_width.bmp", bmp(2, 2, [[RED] * 2] * 2, claimed_width=-8))
write("bmp_header_only.bmp", bmp(8, 6, [[RED] * 8] * 6)[:30])
write("bmp_empty.bmp", b"")
# Only the signature of a format the loader does not read.
write("not_a_picture.png", b"\x89PNG\r\n\x1a\n")


# ---- icon ----------------------------------------------------------------------

def ico_16(colour):
    """A 16 x 16 32-bit icon of one colour."""
    size = 16
    xor = bytes((colour[2], colour[1], colour[0], 255)) * (size * size)
    mask = b"\0" * (4 * size)  # 16 pixels = 2 bytes, padded to 4 per row
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    return head + entry + image


write("ico_16x16_blue.ico", ico_16(BLUE))


# ---- metafiles -----------------------------------------------------------------

def rec(function, *words, raw=b""):
    params = b"".join(struct.pack("<h", w) if w < 0x8000 else struct.pack("<H", w) for w in words) + raw
    if len(params) % 2:
        params += b"\0"
    return struct.pack("<IH", 3 + len(params) // 2, function) + params


def colorref(r, g, b):
    return (r | (g << 8) | (b << 16)) & 0xFFFF, (b & 0xFF)  # low word, high word


def pen(style, width, rgb):
    lo, hi = colorref(*rgb)
    return rec(0x02FA, style, width, 0, lo, hi)


def brush(style, rgb, hatch=0):
    lo, hi = colorref(*rgb)
    return rec(0x02FC, style, lo, hi, hatch)


EOF_RECORD = rec(0x0000)


def wmf(records, bbox=(0, 0, 1000, 1000), inch=1000, objects=8, placeable=True):
    body = b"".join(records) + EOF_RECORD
    max_record = max(struct.unpack_from("<I", r)[0] for r in records + [EOF_RECORD])
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(body) // 2, objects, max_record, 0)
    out = header + body
    if placeable:
        words = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, *bbox, inch, 0)
        checksum = 0
        for (w,) in struct.iter_unpack("<H", words):
            checksum ^= w
        out = words + struct.pack("<H", checksum) + out
    return out


def setup():
    return [rec(0x020B, 0, 0), rec(0x020C, 1000, 1000)]  # window org (y, x), ext (y, x)


# A black filled square over the top-left quarter, a line across the right
# half at three quarters of the height: logical 1000 x 1000.
RECT_AND_LINE = setup() + [
    pen(5, 0, BLACK),                 # object 0: no outline
    brush(0, BLACK),                  # object 1: solid black
    rec(0x012D, 0), rec(0x012D, 1),
    rec(0x041B, 500, 500, 0, 0),      # Rectangle(bottom, right, top, left)
    pen(0, 0, BLACK),                 # object 2: one-pixel black pen
    rec(0x012D, 2),
    rec(0x0214, 750, 500),            # MoveTo(y, x)
    rec(0x0213, 750, 1000),           # LineTo(y, x)
]
write("wmf_rect_and_line.wmf", wmf(RECT_AND_LINE))
# The same drawing without the placeable header: the window gives the frame.
write("wmf_rect_and_line_no_placeable_header.wmf", wmf(RECT_AND_LINE, placeable=False))
# Its whole frame filled black with the default pen: "bild" scales a
# metafile into the rectangle, so the ink shows the rectangle.
write("wmf_black_frame.wmf", wmf(setup() + [brush(0, BLACK), rec(0x012D, 0), rec(0x041B, 1000, 1000, 0, 0)],
                                 objects=1))


def dib_2x2():
    """Red, green over blue, white; 24-bit bottom-up."""
    rows = [[BLUE, WHITE], [RED, GREEN]]  # bottom row first
    pixels = b""
    for row in rows:
        line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        pixels += line + b"\0" * 2
    return struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 0, 0, 0, 0) + pixels


def text(s):
    return s + (b"\0" if len(s) % 2 else b"")


# Every kind of record the player knows, on one logical 1000 x 1000 sheet:
# a stretched 2 x 2 bitmap fills the bottom-right quarter.
write("wmf_shapes_text_and_bitmap.wmf", wmf(setup() + [
    rec(0x0103, 8),                   # SetMapMode(MM_ANISOTROPIC)
    rec(0x001E),                      # SaveDC
    pen(0, 10, (255, 0, 0)), rec(0x012D, 0),
    brush(2, (0, 0, 255), 4), rec(0x012D, 1),   # cross hatch
    rec(0x0418, 200, 200, 0, 0),      # Ellipse
    rec(0x061C, 50, 50, 200, 450, 0, 250),      # RoundRect(h, w, b, r, t, l)
    rec(0x0817, 300, 0, 0, 300, 300, 300, 0, 0),  # Arc
    rec(0x081A, 300, 0, 0, 300, 300, 300, 0, 0),  # Pie
    rec(0x0830, 300, 0, 0, 300, 300, 300, 0, 0),  # Chord
    rec(0x0127, 0xFFFF),              # RestoreDC(-1)
    rec(0x0106, 2),                   # SetPolyFillMode(WINDING)
    rec(0x0324, 3, 500, 0, 700, 200, 500, 200),   # Polygon
    rec(0x0325, 3, 0, 400, 100, 450, 200, 400),   # Polyline
    rec(0x0538, 2, 3, 3, 600, 300, 700, 300, 650, 350, 800, 300, 900, 300, 850, 350),
    rec(0x02FB, -60, 0, 0, 0, 700, raw=bytes([1, 1, 0, 0, 0, 0, 0, 0]) + b"Arial\0"),
    rec(0x012D, 2),
    rec(0x0209, 0x00FF, 0),           # SetTextColor(red)
    rec(0x0102, 1),                   # SetBkMode(TRANSPARENT)
    rec(0x012E, 0),                   # SetTextAlign(TA_TOP | TA_LEFT)
    rec(0x0521, 5, raw=text(b"Hallo") + struct.pack("<hh", 420, 0)),        # TextOut
    rec(0x0A32, 480, 0, 4, 4, 0, 470, 300, 560, raw=text(b"\xc4rger")),    # ExtTextOut, clipped
    rec(0x01F0, 0),                   # DeleteObject(0)
    rec(0x0F43, 0x0020, 0x00CC, 0, 2, 2, 0, 0, 500, 500, 500, 500, raw=dib_2x2()),  # StretchDIB
]))

# Broken metafiles, each refused whole.
good = wmf(RECT_AND_LINE)
write("wmf_truncated.wmf", good[: len(good) - 30])
liar = bytearray(good)
# The Rectangle record (after header, window org/ext, two creates, two selects)
# claims to be a million words long.
offset = 22 + 18
for r in setup() + RECT_AND_LINE[2:6]:
    offset += len(r)
struct.pack_into("<I", liar, offset, 1000000)
write("wmf_record_size_past_end.wmf", bytes(liar))
zero = bytearray(good)
struct.pack_into("<I", zero, offset, 0)
write("wmf_record_size_zero.wmf", bytes(zero))
write("wmf_polygon_count_past_record.wmf",
      wmf(setup() + [rec(0x0324, 30000, 0, 0, 1000, 0, 1000, 1000)]))
write("wmf_polypolygon_counts_past_record.wmf",
      wmf(setup() + [rec(0x0538, 2, 3, 20000, 0, 0, 1000, 0, 1000, 1000)]))
write("wmf_text_longer_than_record.wmf",
      wmf(setup() + [rec(0x0521, 3000, raw=b"kurz" + struct.pack("<hh", 0, 0))]))
write("wmf_bitmap_absurd_dimensions.wmf", wmf(setup() + [
    rec(0x0F43, 0x0020, 0x00CC, 0, 2, 2, 0, 0, 500, 500, 500, 500,
        raw=struct.pack("<IiiHHIIiiII", 40, 1000000, 1000000, 1, 24, 0, 0, 0, 0, 0, 0) + b"\0" * 16)]))
write("not_a_metafile.wmf", b"GIF89a this is no metafile at all" * 3)
# Lenient cases: drawn, with what can be used.
write("wmf_object_index_out_of_range.wmf", wmf(setup() + [
    brush(0, BLACK), rec(0x012D, 40000), rec(0x012D, 0),
    rec(0x041B, 500, 500, 0, 0)], objects=1))
write("wmf_object_table_overflow.wmf",
      wmf(setup() + [pen(0, 0, BLACK)] * 6000 + [brush(0, BLACK), rec(0x012D, 4095), rec(0x041B, 500, 500, 0, 0)],
          objects=0xFFFF))
# Its window shrunk three times by 1/32767 after it was set: the rectangle
# over the whole window lands some 10^14 pixels past every edge of the page.
write("wmf_window_shrunk_past_the_page.wmf", wmf(setup() + [rec(0x0410, 32767, 1, 32767, 1)] * 3 + [
    brush(0, BLACK), rec(0x012D, 0), rec(0x041B, 32767, 32767, -32768, -32768)], objects=1))
# The same with a cross-hatched brush: hatching all of it, eight pixels
# apart, would never end.
write("wmf_hatch_scaled_past_the_page.wmf", wmf(setup() + [rec(0x0410, 32767, 1, 32767, 1)] * 3 + [
    brush(2, BLACK, 5), rec(0x012D, 0), rec(0x041B, 32767, 32767, -32768, -32768)], objects=1))
