#!/usr/bin/env python3
"""Writes Data/Textures/star_small_.tga, the star field's 4 x 4 atlas (128 x 128, 32 x 32 pixels a cell).

The star field shows cell k = 4 x row + column. Cells 0 to 11 are the common stars: small soft dots of a few
colours and sizes, dimmer towards the end of the table. Cells 12 to 15 come up rarely: bright stars with a
cross of rays. Colour is full strength; alpha carries the brightness (the star effect adds colour x alpha).

Run it from the repository root after changing it; the generated file is committed beside the other
textures, so the build needs no Python:  python3 content/Textures/star_small_.py
"""
import math
import os
import struct

CELL = 32
SIZE = 4 * CELL

# (red, green, blue, radius in pixels, peak brightness 0..1, ray length in pixels or 0)
STARS = [
    ((255, 255, 255), 6.0, 1.00, 0),
    ((200, 220, 255), 5.6, 1.00, 0),
    ((255, 240, 200), 5.6, 0.95, 0),
    ((255, 255, 255), 5.0, 0.90, 0),
    ((180, 200, 255), 5.0, 0.85, 0),
    ((255, 210, 170), 5.0, 0.80, 0),
    ((255, 255, 255), 4.4, 0.75, 0),
    ((210, 230, 255), 4.4, 0.70, 0),
    ((255, 190, 160), 4.2, 0.65, 0),
    ((255, 255, 255), 3.8, 0.60, 0),
    ((200, 210, 255), 3.8, 0.55, 0),
    ((255, 230, 210), 3.5, 0.50, 0),
    ((255, 255, 255), 5.0, 1.00, 15),
    ((190, 215, 255), 4.8, 1.00, 15),
    ((255, 235, 190), 4.8, 1.00, 14),
    ((255, 200, 200), 5.2, 1.00, 15),
]


def brightness(dx, dy, radius, peak, rays):
    d2 = dx * dx + dy * dy
    value = peak * math.exp(-d2 / (2.0 * radius * radius))
    if rays:
        # Thin rays along the axes, fading towards their ends.
        for along, across in ((abs(dx), abs(dy)), (abs(dy), abs(dx))):
            if along < rays:
                value += 0.8 * (1.0 - along / rays) ** 2 * math.exp(-across * across / 1.5)
    return min(value, 1.0)


def main():
    pixels = bytearray(SIZE * SIZE * 4)
    for k, (colour, radius, peak, rays) in enumerate(STARS):
        row, column = divmod(k, 4)
        for y in range(CELL):
            for x in range(CELL):
                # Pixel centres around the cell's centre; the outermost pixels stay dark so that filtering
                # never bleeds into the neighbours.
                dx = x + 0.5 - CELL / 2
                dy = y + 0.5 - CELL / 2
                a = brightness(dx, dy, radius, peak, rays)
                if x in (0, CELL - 1) or y in (0, CELL - 1) or a < 1.0 / 255:
                    a = 0.0
                offset = ((row * CELL + y) * SIZE + column * CELL + x) * 4
                red, green, blue = colour
                pixels[offset:offset + 4] = bytes((blue, green, red, round(a * 255)))  # B, G, R, A
    # Uncompressed true colour, 32 bits with 8 alpha bits, rows from the top.
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Data", "Textures", "star_small_.tga")
    with open(path, "wb") as out:
        out.write(header + bytes(pixels))


if __name__ == "__main__":
    main()
