#!/usr/bin/env python3
"""Writes app.ico: one 32x32 image in the 16 standard VGA colours showing a
compact disc cut into segments. Run from anywhere; the icon lands beside
this script. The output depends on nothing but this file."""

import math
import os
import struct

SIZE = 32

# The 16-colour VGA palette as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREY, LIGHT_GREY, WHITE = 0, 8, 7, 15
CYAN, YELLOW, MAGENTA, LIGHT_BLUE = 14, 11, 13, 12

OUTER_RADIUS = 15.2
LABEL_RADIUS = 6.5
HOLE_RADIUS = 2.6
# Five segments, each a different sheen of the disc, parted by gaps that
# show what lies behind the icon.
SEGMENT_COLOURS = [LIGHT_GREY, CYAN, WHITE, YELLOW, MAGENTA]
GAP_HALF_WIDTH = 0.9  # pixels either side of a cut line
FIRST_CUT = -math.pi / 2


def pixel(x, y):
  """Palette index of the pixel, or None where the icon is transparent."""
  dx = x + 0.5 - SIZE / 2
  dy = y + 0.5 - SIZE / 2
  r = math.hypot(dx, dy)
  if r > OUTER_RADIUS or r < HOLE_RADIUS:
    return None
  if r > OUTER_RADIUS - 1.1:
    return DARK_GREY
  if r < HOLE_RADIUS + 1.0:
    return DARK_GREY
  angle = (math.atan2(dy, dx) - FIRST_CUT) % (2 * math.pi)
  step = 2 * math.pi / len(SEGMENT_COLOURS)
  segment = int(angle // step)
  # Distance from the pixel to the nearest cut line, measured across it.
  offset = min(angle - segment * step, (segment + 1) * step - angle)
  if r > LABEL_RADIUS and r * math.sin(offset) < GAP_HALF_WIDTH:
    return None
  if r <= LABEL_RADIUS:
    return LIGHT_BLUE if r > LABEL_RADIUS - 1.0 else WHITE
  return SEGMENT_COLOURS[segment]


def icon_bytes():
  rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
  xor = bytearray()
  mask = bytearray()
  for row in reversed(rows):  # bitmaps are stored bottom-up
    for x in range(0, SIZE, 2):
      hi = colour_or_black(row[x])
      lo = colour_or_black(row[x + 1])
      xor.append(hi << 4 | lo)
    bits = 0
    for x in range(SIZE):
      bits = bits << 1 | (1 if row[x] is None else 0)
    mask += struct.pack('>I', bits)
  palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
  header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 4, 0,
                       len(xor) + len(mask), 0, 0, 0, 0)
  image = header + palette + bytes(xor) + bytes(mask)
  directory = struct.pack('<HHH', 0, 1, 1)
  entry = struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
  return directory + entry + image


def colour_or_black(index):
  return BLACK if index is None else index


def main():
  path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'app.ico')
  with open(path, 'wb') as out:
    out.write(icon_bytes())


if __name__ == '__main__':
  main()
