#!/usr/bin/env python3
"""Draws the CAN viewer's tool-bar strip (CanViewerBar.png, 16 x 15 per button, in the
order of the toolbar block in TolvarCanView.qzr) with the pieces of MakeToolbar.py. Run it
again after a button was added: python3 recorder/res/MakeCanViewerBar.py"""
import os

from MakeToolbar import BLACK, BLUE, GREEN, GREY, RED, WHITE, YELLOW, Icon, W, H, page, png


def make_buttons():
    out = []

    def add(fn):
        ic = Icon()
        fn(ic)
        out.append(ic)

    add(lambda i: (page(i), i.text(5, 3, "E", BLUE), i.text(5, 8, "?", BLUE)))  # properties
    add(lambda i: (i.rect(3, 3, 12, 12, RED, RED), i.rect(5, 5, 10, 10, RED, RED)))  # record
    add(lambda i: (i.rect(3, 3, 12, 12, RED, WHITE), i.rect(6, 6, 9, 9, BLACK, BLACK)))  # stop record
    add(lambda i: i.triangle(4, 1, 7, GREEN))  # play
    add(lambda i: i.rect(3, 2, 12, 11, BLACK, BLACK))  # stop
    add(lambda i: (i.rect(3, 2, 6, 12, BLACK, GREY), i.rect(9, 2, 12, 12, BLACK, GREY)))  # pause
    add(lambda i: (i.rect(1, 1, 14, 13, BLACK, YELLOW), i.text(2, 5, "CAN", RED)))  # CAN out
    add(lambda i: (page(i), i.text(5, 5, "T", BLACK)))  # export
    add(lambda i: (page(i), i.rect(5, 6, 10, 7, RED, RED)))  # clear
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    png(os.path.join(here, "CanViewerBar.png"), make_buttons(), W, H)
