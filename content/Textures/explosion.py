#!/usr/bin/env python3
"""Writes Data/Textures/explosion.tga, the explosions' 4 x 4 atlas (256 x 256, 64 x 64 pixels a frame).

An explosion plays the frames row by row, left to right: a hot white core that swells into an orange ball,
breaks up into ragged flame and fades into thin smoke. Colour is full strength; alpha carries the brightness
(the explosion effect adds colour x alpha).

Run it from the repository root after changing it; the generated file is committed beside the other
textures, so the build needs no Python:  python3 content/Textures/explosion.py
"""
import math
import os
import random
import struct

CELL = 64
SIZE = 4 * CELL
FRAMES = 16


def flame(t, dx, dy, lumps):
    """Brightness 0..1 and colour of a pixel at (dx, dy) from the centre at time t (0 first frame, 1 last)."""
    r = math.hypot(dx, dy) / (CELL / 2)
    angle = math.atan2(dy, dx)
    # The edge of the ball grows quickly, then slows; lumps make it ragged as it ages.
    edge = 0.25 + 0.7 * (1 - (1 - t) ** 2)
    edge *= 1 + t * 0.25 * sum(a * math.sin(k * angle + p) for k, a, p in lumps)
    if r >= edge or r >= 0.97:
        return 0.0, (0, 0, 0)
    inner = 1 - r / edge
    heat = max(0.0, 1 - t * 1.2) * inner ** 0.5
    value = (inner ** 0.6) * (1 - t) ** 1.3
    if heat > 0.6:
        colour = (255, 250, 220)
    elif heat > 0.25:
        colour = (255, 170, 60)
    else:
        colour = (200, 90, 40) if t < 0.7 else (120, 110, 100)
    return min(1.0, value * 1.4), colour


def main():
    rng = random.Random(11)
    lumps = [(k, rng.uniform(0.3, 1.0), rng.uniform(0, 2 * math.pi)) for k in (3, 5, 7, 11)]
    pixels = bytearray(SIZE * SIZE * 4)
    for frame in range(FRAMES):
        row, column = divmod(frame, 4)
        t = frame / (FRAMES - 1)
        for y in range(CELL):
            for x in range(CELL):
                dx = x + 0.5 - CELL / 2
                dy = y + 0.5 - CELL / 2
                a, (red, green, blue) = flame(t, dx, dy, lumps)
                # The outermost pixels stay dark so that filtering never bleeds into the neighbours.
                if x in (0, CELL - 1) or y in (0, CELL - 1):
                    a = 0.0
                offset = ((row * CELL + y) * SIZE + column * CELL + x) * 4
                pixels[offset:offset + 4] = bytes((blue, green, red, round(a * 255)))  # B, G, R, A
    # Uncompressed true colour, 32 bits with 8 alpha bits, rows from the top.
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Data", "Textures", "explosion.tga")
    with open(path, "wb") as out:
        out.write(header + bytes(pixels))


if __name__ == "__main__":
    main()
