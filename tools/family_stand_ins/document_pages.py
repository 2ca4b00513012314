#!/usr/bin/python3
"""The page pictures of the stand-ins' converted documents, and a document
to present. Standard library only.

    document_pages.py FOLDER [COUNT]    writes FOLDER/stand-in-doc-page-N.png

Each page is an 800 x 600 white sheet with a coloured band across its top,
grey lines of "text" and its number in large blocks; the band's colour
tells the pages apart in a window picture:

    page 1  (255, 140, 0)    page 2  (0, 150, 136)    page 3  (156, 39, 176)
"""

import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 800, 600
BAND_COLOURS = [(255, 140, 0), (0, 150, 136), (156, 39, 176), (33, 150, 243), (233, 30, 99)]
PAGE_NAME = "stand-in-doc-page-%d.png"

# 5 x 7 digits, one string per row.
DIGITS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
}


def band_colour(page):
    return BAND_COLOURS[(page - 1) % len(BAND_COLOURS)]


def page_pixels(page):
    """Rows of RGB bytes."""
    white, grey, band = (255, 255, 255), (190, 190, 190), band_colour(page)
    rows = [bytearray(bytes(white) * WIDTH) for _ in range(HEIGHT)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(HEIGHT, y1)):
            row = rows[y]
            for x in range(max(0, x0), min(WIDTH, x1)):
                row[3 * x:3 * x + 3] = bytes(colour)

    fill(0, 0, WIDTH, 90, band)
    for line in range(8):
        y = 150 + line * 40
        fill(60, y, 60 + (480 if line % 3 else 360), y + 12, grey)
    text = str(page)
    scale = 18
    x = WIDTH - 60 - len(text) * 6 * scale
    for digit in text:
        for r, bits in enumerate(DIGITS[digit]):
            for c, bit in enumerate(bits):
                if bit == "1":
                    fill(x + c * scale, 200 + r * scale, x + (c + 1) * scale, 200 + (r + 1) * scale,
                         band)
        x += 6 * scale
    return rows


def png_bytes(rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]) // 3, len(rows), 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def write_pages(folder, count=3):
    """Writes the pages; returns their file names in page order."""
    names = []
    for page in range(1, count + 1):
        name = PAGE_NAME % page
        path = os.path.join(folder, name)
        with open(path + ".tmp", "wb") as f:
            f.write(png_bytes(page_pixels(page)))
        os.rename(path + ".tmp", path)
        names.append(name)
    return names


def write_document(path):
    """A small document for the presenter to pick; the stand-ins convert
    whatever is shared into the pages above, so its content is free."""
    with open(path, "wb") as f:
        f.write(b"%PDF-1.4\n% stand-in plan, three pages\n" + b"0" * 4096 + b"\n%%EOF\n")
    return path


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.stderr.write(__doc__)
        sys.exit(2)
    print("\n".join(write_pages(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 3)))
