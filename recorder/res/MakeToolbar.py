#!/usr/bin/env python3
"""Draws the recorder's tool-bar strip (Toolbar.png, 16 x 15 per button, in the order of
the toolbar block in Tolvar.qzr) and the program icon (Tolvar.png). Run it again after a
button was added: python3 recorder/res/MakeToolbar.py"""
import os
import struct
import zlib

W, H = 16, 15

# 3 x 5 letters for the buttons that carry a text.
FONT = {
    'A': ["010", "101", "111", "101", "101"], 'C': ["011", "100", "100", "100", "011"],
    'D': ["110", "101", "101", "101", "110"], 'E': ["111", "100", "110", "100", "111"],
    'G': ["011", "100", "101", "101", "011"], 'H': ["101", "101", "111", "101", "101"],
    'K': ["101", "110", "100", "110", "101"], 'L': ["100", "100", "100", "100", "111"],
    'M': ["101", "111", "111", "101", "101"], 'N': ["101", "111", "111", "111", "101"],
    'O': ["010", "101", "101", "101", "010"], 'P': ["110", "101", "110", "100", "100"],
    'R': ["110", "101", "110", "101", "101"], 'S': ["011", "100", "010", "001", "110"],
    'T': ["111", "010", "010", "010", "010"], 'V': ["101", "101", "101", "101", "010"], 'W': ["101", "101", "111", "111", "101"],
    'Z': ["111", "001", "010", "100", "111"], '0': ["010", "101", "101", "101", "010"],
    '2': ["110", "001", "010", "100", "111"], '?': ["110", "001", "010", "000", "010"],
    '+': ["000", "010", "111", "010", "000"], '=': ["000", "111", "000", "111", "000"],
}

BG = (192, 192, 192)
BLACK, WHITE = (0, 0, 0), (255, 255, 255)
GREEN, RED, BLUE = (0, 150, 0), (200, 0, 0), (0, 0, 170)
YELLOW, GREY, DARK = (230, 200, 0), (128, 128, 128), (64, 64, 64)


class Icon:
    def __init__(self, w=W, h=H, bg=BG):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.set(x, y, c)
                elif fill:
                    self.set(x, y, fill)

    def text(self, x, y, s, c):
        for ch in s:
            for r, row in enumerate(FONT[ch]):
                for k, bit in enumerate(row):
                    if bit == '1':
                        self.set(x + k, y + r, c)
            x += 4

    def triangle(self, x0, y0, size, c):
        for i in range(size):
            for y in range(y0 + i, y0 + 2 * size - 1 - i):
                self.set(x0 + i, y, c)


def page(ic, fill=WHITE):
    ic.rect(3, 1, 12, 13, BLACK, fill)


def make_buttons():
    out = []

    def add(fn):
        ic = Icon()
        fn(ic)
        out.append(ic)

    add(lambda i: (page(i), i.text(5, 5, "N", BLUE)))                     # new
    add(lambda i: (i.rect(1, 4, 14, 12, BLACK, YELLOW), i.rect(1, 2, 6, 4, BLACK, YELLOW)))  # open
    add(lambda i: (i.rect(1, 4, 14, 12, BLACK, YELLOW), i.text(6, 6, "2", BLUE)))  # open second
    add(lambda i: (i.rect(2, 1, 13, 13, BLACK, BLUE), i.rect(4, 2, 11, 6, BLACK, WHITE),
                   i.rect(5, 9, 10, 13, BLACK, GREY)))                    # save
    add(lambda i: (i.rect(1, 3, 14, 11, BLACK, GREEN), i.text(4, 5, "HW", WHITE)))  # hardware
    add(lambda i: i.triangle(4, 1, 7, GREEN))                             # start
    add(lambda i: (i.triangle(4, 1, 7, GREEN), i.rect(11, 10, 14, 13, BLACK, WHITE)))  # start plain
    add(lambda i: (i.triangle(2, 1, 7, GREEN), i.text(10, 9, "0", RED)))  # start, no storing
    add(lambda i: i.rect(3, 2, 12, 11, BLACK, RED))                      # stop
    add(lambda i: (i.rect(2, 2, 13, 12, BLACK, YELLOW), i.text(4, 5, "R", BLACK)))  # ready
    add(lambda i: (i.rect(2, 2, 13, 12, BLACK, WHITE), i.text(4, 5, "KA", RED)))  # calibration
    add(lambda i: (i.rect(1, 2, 14, 11, BLACK, BLACK), i.set(3, 8, GREEN), i.set(4, 6, GREEN),
                   i.set(5, 5, GREEN), i.set(6, 6, GREEN), i.set(7, 8, GREEN), i.set(8, 9, GREEN),
                   i.set(9, 8, GREEN), i.set(10, 6, GREEN), i.set(11, 5, GREEN),
                   i.rect(6, 12, 9, 13, DARK)))                           # visualisation
    add(lambda i: (page(i), i.text(4, 3, "ZA", BLUE), i.text(4, 8, "RV", BLUE)))  # offline analysis
    add(lambda i: (i.rect(1, 1, 14, 13, BLACK, WHITE), i.text(2, 5, "SCA", BLUE)))  # scan
    add(lambda i: (i.rect(1, 3, 14, 11, BLACK, BLUE), i.text(3, 5, "PM", WHITE)))  # program
    add(lambda i: (i.rect(1, 3, 14, 11, BLACK, RED), i.text(3, 5, "PM", WHITE)))   # program (blink)
    add(lambda i: (i.rect(1, 3, 14, 11, BLACK, WHITE), i.text(2, 5, "MGC", BLACK)))  # MGC read
    add(lambda i: (i.rect(1, 3, 14, 11, BLACK, YELLOW), i.text(2, 5, "MGC", BLUE)))  # MGC tool
    add(lambda i: (i.rect(1, 2, 14, 12, BLACK, (200, 230, 200)), i.text(2, 5, "DVM", BLACK)))  # voltmeter
    add(lambda i: (i.rect(1, 1, 14, 13, BLACK, WHITE), i.text(2, 5, "CAN", GREEN)))  # free CAN table
    add(lambda i: (i.rect(1, 1, 14, 13, BLACK, BLACK), i.text(2, 5, "CAN", YELLOW)))  # CAN viewer
    add(lambda i: (i.rect(1, 1, 7, 6, BLACK, WHITE), i.rect(8, 1, 14, 6, BLACK, WHITE),
                   i.rect(1, 8, 7, 13, BLACK, WHITE), i.rect(8, 8, 14, 13, BLACK, WHITE)))  # modules
    add(lambda i: (i.rect(1, 1, 14, 13, BLACK, (160, 200, 160)), i.text(6, 5, "+", RED)))  # navigator
    add(lambda i: (i.rect(1, 3, 14, 11, BLACK, WHITE), i.text(2, 5, "CAN", RED)))  # test CAN message
    add(lambda i: (i.rect(3, 1, 12, 13, BLACK, GREY), i.rect(4, 2, 11, 4, BLACK, (200, 230, 200)),
                   i.text(5, 7, "+=", WHITE)))                            # calculator
    add(lambda i: (i.rect(3, 1, 12, 13, BLUE, WHITE), i.text(6, 5, "?", BLUE)))  # about
    return out


def png(path, icons, w, h):
    rows = []
    for y in range(h):
        row = bytearray([0])
        for ic in icons:
            for x in range(w):
                row.extend(ic.px[y][x])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    width = w * len(icons)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, h, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def make_icon():
    ic = Icon(32, 32, (0, 70, 140))
    ic.rect(2, 2, 29, 29, WHITE)
    for x in range(4, 28):
        y = 16 - int(9 * __import__("math").sin((x - 4) / 24 * 6.283))
        ic.set(x, y, YELLOW)
        ic.set(x, y + 1, YELLOW)
    ic.rect(20, 4, 26, 8, RED, RED)
    return ic


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    buttons = make_buttons()
    png(os.path.join(here, "Toolbar.png"), buttons, W, H)
    png(os.path.join(here, "Tolvar.png"), [make_icon()], 32, 32)
    print(len(buttons), "buttons")
