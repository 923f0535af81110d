#!/usr/bin/env python3
"""Peak memory of every job over a source whose ID3v2 tag is just under the
64 MiB that a split carries: a tag is to cost its frames once.

  bench/tag_memory_bench.py [--work DIR] [--quarnel PATH] [--audio MP3]

The source is a 128 kbps MP3 (--audio, default: 20 s of frames made here
with lame, or, without lame, frames of valid headers) behind a tag of a
title and a 63 MiB picture, in three forms: ID3v2.3, ID3v2.3 unsynchronised
as a whole, ID3v2.4 with its frames unsynchronised. Each job runs once
under GNU time; a cell is its peak resident set in MB. The table goes to
standard output. It passes no verdict; it exits 1 when a job fails.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PICTURE = 63 << 20

JOBS = [
    ("probe", ["probe", "{src}"]),
    ("split, 3 tracks", ["split", "{src}", "0:05", "0:10", "--out", "{out}"]),
    ("split --gapless", ["split", "{src}", "0:05", "0:10", "--gapless", "--out", "{out}"]),
    ("join of 2", ["join", "--out", "{out}/j.mp3", "{src}", "{src}"]),
    ("join --chapters of 3", ["join", "--chapters", "--out", "{out}/c.mp3",
                              "{src}", "{src}", "{src}"]),
]
KINDS = ["2.3", "2.3 unsync", "2.4 unsync"]


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def unsync(b):
    return b.replace(b"\xff", b"\xff\x00")


def tag(kind):
    v4 = kind == "2.4 unsync"
    picture = b"\0image/png\0\x03\0" + bytes(range(256)) * (PICTURE // 256)
    frames = b""
    for fid, data in ((b"TIT2", b"\0Huge"), (b"APIC", picture)):
        if v4:
            data = unsync(data)
        size = syncsafe(len(data)) if v4 else struct.pack(">I", len(data))
        frames += fid + size + (b"\0\x02" if v4 else b"\0\0") + data
    if kind == "2.3 unsync":
        frames = unsync(frames)
    flags = b"\x80" if kind == "2.3 unsync" else b"\0"
    return b"ID3" + bytes([4 if v4 else 3, 0]) + flags + syncsafe(len(frames)) + frames


def audio(work, given):
    if given:
        with open(given, "rb") as f:
            return f.read()
    lame = shutil.which("lame")
    if lame:
        wav = os.path.join(work, "tone.wav")
        with open(wav, "wb") as f:
            rate, n = 44100, 44100 * 20
            data = bytes((i * 7) & 0xFF for i in range(n * 4))
            f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16) +
                    b"data" + struct.pack("<I", len(data)) + data)
        mp3 = os.path.join(work, "tone.mp3")
        subprocess.run([lame, "--quiet", "-b", "128", "-t", wav, mp3], check=True)
        with open(mp3, "rb") as f:
            return f.read()
    frame = b"\xff\xfb\x90\x00" + bytes(413)
    return frame * 800


def peak_mb(cmd):
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    last = run.stderr.strip().splitlines()[-1] if run.stderr.strip() else ""
    if run.returncode != 0 or not last.isdigit():
        return None, run.stderr.strip()
    return int(last) / 1024, ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", default=os.path.join(REPO, "build", "bench", "tag_memory"))
    ap.add_argument("--quarnel", default=os.path.join(REPO, "build", "native", "quarnel"))
    ap.add_argument("--audio")
    args = ap.parse_args()
    if not os.path.exists("/usr/bin/time"):
        sys.exit("tag_memory_bench.py: GNU time (/usr/bin/time) is needed")
    os.makedirs(args.work, exist_ok=True)
    frames = audio(args.work, args.audio)
    failed = False
    rows = []
    for kind in KINDS:
        src = os.path.join(args.work, "huge.mp3")
        with open(src, "wb") as f:
            f.write(tag(kind) + frames)
        cells = []
        for _, job in JOBS:
            out = os.path.join(args.work, "out")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            mb, err = peak_mb([args.quarnel] + [a.format(src=src, out=out) for a in job])
            if mb is None:
                failed = True
                print("failed: %s %s: %s" % (kind, " ".join(job), err), file=sys.stderr)
            cells.append("failed" if mb is None else "%.0f" % mb)
        rows.append((kind, cells))
    size = len(tag(KINDS[0])) / (1 << 20)
    print("Peak resident set, MB, of jobs over a source with a %.1f MiB ID3v2 tag\n" % size)
    print("| tag | " + " | ".join(name for name, _ in JOBS) + " |")
    print("|---|" + "---:|" * len(JOBS))
    for kind, cells in rows:
        print("| %s | %s |" % (kind, " | ".join(cells)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
