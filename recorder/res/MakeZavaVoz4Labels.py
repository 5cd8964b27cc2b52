#!/usr/bin/env python3
"""Draws the label pictures of the ZAVaVoz 4 table's section captions: the module type
names (76 x 13 pixels) and the bus port names (61 x 13), and the video picture that marks
the video clock channel's row (225: a blue field and a film strip, 20 x 11), 4-bit palette
PNGs in ZavaVoz4Labels/ beside this script, named after their resource ids in
TolvarZavaVoz4.qzr. Run it again after a label was added:
python3 recorder/res/MakeZavaVoz4Labels.py"""
import os
import struct
import zlib

# 5 x 7 letters.
FONT = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'G': ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    'H': ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    '0': ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    '1': ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    '2': ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    '3': ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    '4': ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    '6': ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    '8': ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    '9': ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    ' ': ["00000"] * 7,
}

BACK, TEXT = (0, 0, 128), (255, 255, 255)
H = 13

LABELS = [  # (resource id, text, width)
    (207, "DIC6B", 76), (208, "DIC24", 76), (211, "SGU9", 76), (212, "CHG6", 76),
    (213, "DIC6L", 76), (214, "DEBU", 76), (215, "CAN", 76), (210, "CAN4F", 76),
    (221, "ANH100", 76), (222, "ANH101", 76), (223, "DIC24 PLUS", 76), (224, "DIC24DC", 76),
    (226, "MIC6", 76), (227, "GIM282", 76), (228, "OUT6", 76),
    (216, "CAN 1", 61), (217, "CAN 2", 61), (218, "CAN 3", 61), (219, "CAN 4", 61),
    (209, "FLEXRAY 1", 61), (220, "FLEXRAY 2", 61),
]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, rows, palette=(BACK, TEXT)):
    # 4-bit palette: index 0 the background, 1 the text (or the given colours).
    raw = b""
    for row in rows:
        packed = bytearray((width + 1) // 2)
        for x, v in enumerate(row):
            packed[x // 2] |= v << (4 if x % 2 == 0 else 0)
        raw += b"\x00" + bytes(packed)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", bytes(sum(palette, ())))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ZavaVoz4Labels")
    os.makedirs(out, exist_ok=True)
    for rid, text, width in LABELS:
        rows = [[0] * width for _ in range(H)]
        x = 3
        for ch in text:
            glyph = FONT[ch]
            for gy, line in enumerate(glyph):
                for gx, bit in enumerate(line):
                    if bit == "1" and x + gx < width:
                        rows[3 + gy][x + gx] = 1
            x += 6
        write_png(os.path.join(out, "%d.png" % rid), width, rows)
    write_png(os.path.join(out, "225.png"), 20, video_picture(),
              ((0, 0, 255), (32, 32, 32), (255, 255, 255)))


def video_picture():
    # A blue field with a dark film strip across its middle, the strip's holes white.
    rows = [[0] * 20 for _ in range(11)]
    for y in range(2, 9):
        for x in range(1, 19):
            rows[y][x] = 1
    for x in range(2, 18, 3):
        rows[3][x] = rows[7][x] = 2
    return rows


if __name__ == "__main__":
    main()
