#!/usr/bin/env python3
"""Gapless splits of music with pauses, decoded in ffmpeg and mpg123 and
compared sample for sample with each decoder's decode of the source.

  bench/exact_sweep.py [--work DIR] [--quarnel PATH] [--cuts N] [--jobs N]
                       [--only NAME]

Makes 30 s of notes and chords with pauses of digital silence (sox), encodes
it with lame (MPEG 1, 2 and 2.5; CBR, VBR, ABR; CRC; mono; no bit
reservoir; with and without a LAME header) and ffmpeg (libmp3lame), and
splits each encoding with --gapless at N arbitrary hundredths (a fixed
seed) and at a few times in the pauses (50 ms before a note). Prints, per
encoding and decoder, the tracks that decode bit for bit, those within
1 LSB, and the tracks that quarnel names inexact or short.
"""

import argparse
import array
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import zlib
from concurrent.futures import ThreadPoolExecutor

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECONDS = 30
# Notes (start, length, frequencies) between pauses of digital silence.
NOTES = [(0.0, 2.5, (220, 277, 330)), (5.0, 1.0, (440,)), (6.5, 3.0, (196, 247, 294)),
         (12.0, 0.3, (660,)), (14.0, 4.0, (110, 165, 220, 262)), (20.5, 2.0, (523,)),
         (25.0, 4.0, (147, 185, 220))]

ENCODINGS = [
    ("lame_cbr128", ("lame", ["-b", "128"])),
    ("lame_vbr2", ("lame", ["-V", "2"])),
    ("lame_abr96", ("lame", ["--abr", "96"])),
    ("lame_crc160", ("lame", ["-p", "-b", "160"])),
    ("lame_mono_vbr4", ("lame", ["-m", "m", "-V", "4"])),
    ("lame_nores128", ("lame", ["--nores", "-b", "128"])),
    ("lame_notag_vbr2", ("lame", ["-t", "-V", "2"])),
    ("lame_m2_vbr6_22k", ("lame", ["-V", "6", "--resample", "22.05"])),
    ("lame_m2_cbr32_16k", ("lame", ["-b", "32", "--resample", "16"])),
    ("lame_m2_cbr160_22k", ("lame", ["-b", "160", "--resample", "22.05"])),
    ("lame_m2_mono_cbr128_24k", ("lame", ["-m", "m", "-b", "128", "--resample", "24"])),
    ("lame_mono_cbr320", ("lame", ["-m", "m", "-b", "320"])),
    ("lame_m2_crc_vbr4_24k", ("lame", ["-p", "-V", "4", "--resample", "24"])),
    ("lame_m25_vbr5_8k", ("lame", ["-V", "5", "--resample", "8"])),
    ("lame_m25_cbr24_11k", ("lame", ["-b", "24", "--resample", "11.025"])),
    ("lame_m25_notag_12k", ("lame", ["-t", "-V", "3", "--resample", "12"])),
    ("ffmpeg_cbr192", ("ffmpeg", ["-c:a", "libmp3lame", "-b:a", "192k"])),
    ("ffmpeg_vbr2", ("ffmpeg", ["-c:a", "libmp3lame", "-q:a", "2"])),
    ("ffmpeg_m2_vbr5", ("ffmpeg", ["-c:a", "libmp3lame", "-q:a", "5", "-ar", "22050"])),
]
DECODERS = ("ffmpeg", "mpg123")


def make_music(wav):
    parts = []
    work = os.path.dirname(wav)
    for i, (start, length, freqs) in enumerate(NOTES):
        part = os.path.join(work, "note%d.wav" % i)
        synth = []
        for f in freqs:
            synth += ["pluck", str(f)]
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", part, "synth", str(length)]
                       + synth + ["fade", "q", "0.01", str(length), "0.2", "gain", "-8",
                                  "pad", str(start), "0"],
                       check=True, capture_output=True)
        parts.append(part)
    subprocess.run(["sox", "-m"] + parts + [wav, "pad", "0", "5", "trim", "0", str(SECONDS)], check=True,
                   capture_output=True)


def encode(wav, path, tool, options):
    if tool == "lame":
        cmd = ["lame", "--quiet"] + options + [wav, path]
    else:
        cmd = ["ffmpeg", "-v", "error", "-y", "-i", wav] + options + [path]
    subprocess.run(cmd, check=True)


def decode(path, decoder):
    if decoder == "ffmpeg":
        cmd = ["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"]
    else:
        cmd = ["mpg123", "-q", "--gapless", "-e", "s16", "-s", path]
    r = subprocess.run(cmd, capture_output=True)
    pcm = array.array("h")
    if r.returncode == 0:
        pcm.frombytes(r.stdout[:len(r.stdout) // 2 * 2])
    return pcm if r.returncode == 0 else None


def typed(h):
    return "%d:%02d.%02d" % (h // 6000, h // 100 % 60, h % 100)


def cut_times(count, seed):
    rng = random.Random(seed)
    times = set(rng.randrange(5, SECONDS * 100 - 5) for _ in range(count))
    # In the pauses: 50 ms before each note after the first.
    times |= {int(start * 100) - 5 for start, _, _ in NOTES[1:]}
    # Tracks shorter than a frame or two.
    base = rng.randrange(200, SECONDS * 100 - 300)
    times |= {base, base + 1, base + 2, base + 4}
    return sorted(times)


def channels_of(path):
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=channels,sample_rate",
                        "-of", "csv=p=0", path], capture_output=True, text=True)
    rate, channels = r.stdout.strip().split(",")[:2]
    return int(channels), int(rate)


def sweep_one(args, wav, name, tool, options):
    work = os.path.join(args.work, name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    source = os.path.join(work, "source.mp3")
    encode(wav, source, tool, options)
    channels, rate = channels_of(source)
    times = cut_times(args.cuts, zlib.crc32(name.encode()) if args.seed is None else args.seed)
    out = os.path.join(work, "tracks")
    os.makedirs(out)
    run = subprocess.run([args.quarnel, "split", source] + [typed(t) for t in times] +
                         ["--gapless", "--out", out, "--name", "%track%", "-q"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return name, None, run.stderr
    named = {"ffmpeg": set(), "mpg123": set()}
    for line in run.stderr.splitlines():
        if "warning: " not in line or "track" not in line:
            continue
        text = line.split("warning: ", 1)[1]
        numbers = {int(n) for n in re.findall(r"\d+", text.split(":")[0].split(" ends")[0])}
        if "not sample-exact" in text:
            kinds = ("ffmpeg", "mpg123")
        elif "ffmpeg plays the" in text:
            kinds = ("ffmpeg",)
        elif "mpg123 may play" in text or "mpg123 does not play" in text:
            kinds = ("mpg123",)
        else:
            continue
        for k in kinds:
            named[k] |= numbers
    tracks = sorted(glob.glob(os.path.join(out, "*.mp3")))
    result = {"tracks": len(tracks), "named": run.stderr.strip(), "truth": {}}
    for decoder in DECODERS:
        pcm = decode(source, decoder)
        total = len(pcm) // channels
        cuts = [0] + [(t * rate + 50) // 100 for t in times] + [total]
        exact = within = opened = 0
        bad = []
        for i, track in enumerate(tracks):
            got = decode(track, decoder)
            want = pcm[cuts[i] * channels:cuts[i + 1] * channels]
            if got is None:
                bad.append((i + 1, "opens not"))
                continue
            opened += 1
            if got == want:
                exact += 1
                continue
            if len(got) == len(want) and all(abs(a - b) <= 1 for a, b in zip(got, want)):
                within += 1
                bad.append((i + 1, "1 LSB"))
                continue
            wrong = sum(1 for a, b in zip(got, want) if a != b)
            most = max([abs(a - b) for a, b in zip(got, want)] or [0])
            bad.append((i + 1, "%d/%d samples, %d wrong, max %d" %
                        (len(got) // channels, len(want) // channels, wrong, most)))
        result[decoder] = (exact, within, bad)
        wrong = {n for n, _ in bad}
        result["truth"][decoder] = (len(named[decoder] - wrong), len(wrong - named[decoder]),
                                    len(named[decoder] & wrong))
    return name, result, ""


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--work", default="/tmp/exact_sweep")
    p.add_argument("--quarnel", default=os.path.join(REPO, "build", "native", "quarnel"))
    p.add_argument("--cuts", type=int, default=20)
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--seed", type=int)
    p.add_argument("--only")
    p.add_argument("--wav", help="a 30 s WAV to encode in place of the notes")
    p.add_argument("--verbose", action="store_true")
    args = p.parse_args()
    os.makedirs(args.work, exist_ok=True)
    wav = args.wav or os.path.join(args.work, "music.wav")
    if not os.path.exists(wav):
        make_music(wav)
    chosen = [e for e in ENCODINGS if args.only is None or re.search(args.only, e[0])]
    with ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda e: sweep_one(args, wav, e[0], *e[1]), chosen))
    print("| encoding | tracks | ffmpeg exact | mpg123 exact | mpg123 1 LSB | named rightly |"
          " named, exact | inexact, unnamed |")
    print("|---|---|---|---|---|---|---|---|")
    sums = [0] * 7
    for name, r, err in results:
        if r is None:
            print("| %s | quarnel failed: %s |" % (name, err.strip()))
            continue
        fe, _, fbad = r["ffmpeg"]
        me, mw, mbad = r["mpg123"]
        over = sum(r["truth"][d][0] for d in DECODERS)
        miss = sum(r["truth"][d][1] for d in DECODERS)
        right = sum(r["truth"][d][2] for d in DECODERS)
        sums = [sums[0] + r["tracks"], sums[1] + fe, sums[2] + me, sums[3] + mw,
                sums[4] + right, sums[5] + over, sums[6] + miss]
        print("| %s | %d | %d | %d | %d | %d | %d | %d |" % (name, r["tracks"], fe, me, mw,
                                                           right, over, miss))
        if args.verbose:
            print("    " + r["named"].replace("\n", "\n    "))
            for decoder in DECODERS:
                for n, why in r[decoder][2]:
                    print("    %s track %d: %s" % (decoder, n, why))
    print("| all | %d | %d | %d | %d | %d | %d | %d |" % tuple(sums))


if __name__ == "__main__":
    main()
