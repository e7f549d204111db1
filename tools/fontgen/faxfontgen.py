#!/usr/bin/python3
"""Builds the built-in fax font (resources/faxfont/faxfont.bin) from X11 bitmap fonts.

The file holds two fonts of 256 glyphs each, indexed by ISO 8859-1 code:

    small     offset 0     16 bytes a glyph: 8 rows of 2 bytes (16 x 8 cell), advance 12
    standard  offset 4096  48 bytes a glyph: 16 rows of 3 bytes (24 x 16 cell), advance 20

Rows are stored most significant bit first, 1 = black. Fax pixels are about twice as tall as
they are wide (204 x 98 dots per inch), so every source column is drawn twice; the glyph is
centred in the advance. Codes without a printable character (C0, DEL, C1) stay blank.

The sources are the public-domain misc-fixed fonts of the X Window System (Debian package
xfonts-base): 5x8 for the small font and 9x15 for the standard font.

Usage: faxfontgen.py [--fonts DIR] OUTPUT
"""

import argparse
import gzip
import struct
import sys

FONT_DIR = "/usr/share/fonts/X11/misc"

# (source file, bytes per row, rows, advance) for each font, in file order.
FONTS = [
    ("5x8-ISO8859-1.pcf.gz", 2, 8, 12),
    ("9x15-ISO8859-1.pcf.gz", 3, 16, 20),
]
HORIZONTAL_SCALE = 2

PCF_PROPERTIES = 1 << 0
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_ACCELERATORS = 1 << 1

PCF_COMPRESSED_METRICS = 0x00000100


class Glyph:
    def __init__(self, left, right, width, ascent, descent, rows):
        self.left, self.right, self.width = left, right, width
        self.ascent, self.descent = ascent, descent
        self.rows = rows  # one int per row, bit (right - left - 1 - x) = pixel x of the ink box


class PcfFont:
    """The parts of a PCF font that a fixed-cell renderer needs."""

    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise ValueError("not a PCF font")
        (count,) = struct.unpack_from("<I", data, 4)
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
            self.tables[kind] = (fmt, offset, size)
        self.data = data
        self.ascent, self.descent = self._accelerators()
        metrics = self._metrics()
        bitmaps = self._bitmaps(metrics)
        self.glyphs = {}
        for code, index in self._encodings().items():
            m = metrics[index]
            self.glyphs[code] = Glyph(*m, bitmaps[index])

    def _table(self, kind):
        fmt, offset, _ = self.tables[kind]
        (fmt2,) = struct.unpack_from("<I", self.data, offset)
        return fmt2, offset + 4, ">" if fmt2 & 4 else "<"

    def _accelerators(self):
        kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        fmt, pos, e = self._table(kind)
        ascent, descent = struct.unpack_from(e + "ii", self.data, pos + 8)
        return ascent, descent

    def _metrics(self):
        fmt, pos, e = self._table(PCF_METRICS)
        result = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(e + "H", self.data, pos)
            pos += 2
            for _ in range(n):
                vals = [b - 0x80 for b in self.data[pos:pos + 5]]
                pos += 5
                result.append(tuple(vals))
        else:
            (n,) = struct.unpack_from(e + "I", self.data, pos)
            pos += 4
            for _ in range(n):
                vals = struct.unpack_from(e + "hhhhhH", self.data, pos)
                pos += 12
                result.append(tuple(vals[:5]))
        return result  # (left bearing, right bearing, width, ascent, descent)

    def _bitmaps(self, metrics):
        fmt, pos, e = self._table(PCF_BITMAPS)
        (n,) = struct.unpack_from(e + "I", self.data, pos)
        offsets = struct.unpack_from(e + "%dI" % n, self.data, pos + 4)
        pos += 4 + 4 * n + 16
        pad = 1 << (fmt & 3)
        msb_bit = bool(fmt & 8)
        unit = 1 << ((fmt >> 4) & 3)
        glyphs = []
        for i in range(n):
            left, right, _, ascent, descent = metrics[i]
            w, h = right - left, ascent + descent
            stride = ((w + 7) // 8 + pad - 1) // pad * pad
            rows = []
            for y in range(h):
                start = pos + offsets[i] + y * stride
                raw = bytearray(self.data[start:start + stride])
                if not (fmt & 4) and unit > 1:  # least significant byte first within units
                    for u in range(0, stride, unit):
                        raw[u:u + unit] = raw[u:u + unit][::-1]
                if not msb_bit:
                    raw = bytearray(int("{:08b}".format(b)[::-1], 2) for b in raw)
                value = int.from_bytes(raw, "big") >> (stride * 8 - w) if w else 0
                rows.append(value)
            glyphs.append(rows)
        return glyphs

    def _encodings(self):
        fmt, pos, e = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, default = struct.unpack_from(e + "hhhhh", self.data, pos)
        pos += 10
        codes = {}
        cols = max2 - min2 + 1
        for b1 in range(min1, max1 + 1):
            for b2 in range(min2, max2 + 1):
                idx = (b1 - min1) * cols + (b2 - min2)
                (glyph,) = struct.unpack_from(e + "H", self.data, pos + 2 * idx)
                if glyph != 0xFFFF:
                    codes[(b1 << 8) | b2] = glyph
        return codes


def printable(code):
    return 0x20 <= code <= 0x7E or code >= 0xA0


def render_font(font, bytes_per_row, rows, advance):
    cell_bits = bytes_per_row * 8
    src_width = max(g.width for g in font.glyphs.values())
    x0 = (advance - src_width * HORIZONTAL_SCALE) // 2
    # Put the font's baseline so that its ascent and descent sit centred in the rows.
    baseline = (rows - (font.ascent + font.descent)) // 2 + font.ascent
    out = bytearray()
    for code in range(256):
        cell = [0] * rows
        glyph = font.glyphs.get(code) if printable(code) else None
        if glyph is not None:
            w = glyph.right - glyph.left
            for gy, bits in enumerate(glyph.rows):
                y = baseline - glyph.ascent + gy
                if not 0 <= y < rows:
                    continue
                for gx in range(w):
                    if bits >> (w - 1 - gx) & 1:
                        for k in range(HORIZONTAL_SCALE):
                            x = x0 + (glyph.left + gx) * HORIZONTAL_SCALE + k
                            if 0 <= x < advance:
                                cell[y] |= 1 << (cell_bits - 1 - x)
        for value in cell:
            out += value.to_bytes(bytes_per_row, "big")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--fonts", default=FONT_DIR, help="folder of the X11 misc fonts")
    parser.add_argument("output")
    args = parser.parse_args()
    blob = bytearray()
    for name, bytes_per_row, rows, advance in FONTS:
        with gzip.open(f"{args.fonts}/{name}", "rb") as f:
            font = PcfFont(f.read())
        blob += render_font(font, bytes_per_row, rows, advance)
    assert len(blob) == 16384, len(blob)
    with open(args.output, "wb") as f:
        f.write(blob)
    return 0


if __name__ == "__main__":
    sys.exit(main())
