#!/usr/bin/env python3
"""Writes a 200 MB constant-bit-rate stream, one frame repeated, so that a
track of it takes measurable time to write:  make_long_stream.py PATH"""
import os
import sys

SIZE = 200 * 1000 * 1000


def main():
    path = sys.argv[1]
    # MPEG 1 Layer III, 128 kbps, 44.1 kHz, no padding: 417 bytes a frame.
    # The body never holds 0xFF, so no header is found inside a frame.
    frame = b"\xff\xfb\x90\x64" + bytes((i * 7) & 0x7f for i in range(413))
    count = SIZE // len(frame)
    if os.path.exists(path) and os.path.getsize(path) == count * len(frame):
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".part", "wb") as f:
        block = frame * 10000
        for _ in range(count // 10000):
            f.write(block)
        f.write(frame * (count % 10000))
    os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
