#!/usr/bin/env python3
"""Walked splits (VBR and --gapless) against cp and the peers that split
VBR: how fast, and how exact.

  bench/gapless_bench.py [--work DIR] [--quarnel PATH] [--size BYTES]
                         [--rounds N] [--skip-speed] [--skip-accuracy]

Speed: a file of --size bytes (default 1 GB) made by repeating the frames of
a lame encoding, VBR (-V 2) and CBR (128 kbps), cut into 20 tracks by
quarnel (VBR split, --gapless), mp3splt (frame mode -f, and -f -b for its
bit-reservoir handling) and ffmpeg (segment muxer, -c copy). Each run is
paired with a cp of the file, right before or after it; the figure is the
median of the per-pair ratios. Peak memory is the peak resident set that
GNU time reports.

Accuracy: three-minute files made by lame (-V 2, 128 kbps CBR, CRC, 32
kbps, -m m 64 kbps, -V 9 at 22.05 kHz, -V 5 on quiet music) and ffmpeg
(-q:a 2), cut into 20 tracks at the same times by every tool. Every track
and the source are decoded with ffmpeg and with mpg123 (--gapless); each
track is placed in that decoder's samples of the source by finding a
stretch of its middle there, byte for byte. Then, per tool and decoder:
  wrong at start  samples of a track that differ from the source's at its
                  place by more than 1 (the decoder lacking the frames
                  before: its bit reservoir, its overlap), over its first
                  two seconds; tracks with any, max over the tracks, total
  gap / overlap   samples lost (+) or played twice (-) between one track's
                  end and the next one's start, max of each
  cut error       where a track starts less the time asked for, in ms
                  (max of the absolute values)
"""

import argparse
import array
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TRACKS = 20
SECONDS = 180


def log(text):
    print(text, file=sys.stderr, flush=True)


def run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, **kw)


def timed(argv, cwd=None):
    """Wall seconds and peak resident KiB of one run of `argv`."""
    start = time.perf_counter()
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd,
                       capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (argv[0], r.stderr[-500:]))
    return seconds, int(r.stderr.strip().splitlines()[-1])


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def frames(data):
    """Offsets of the Layer III frames after any ID3v2 block, and the
    frame-per-second arithmetic of the first one."""
    bitrates = {3: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
                2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
    rates = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000]}
    at = 0
    if data[:3] == b"ID3":
        at = 10 + (data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9])
    out = []
    while at + 4 <= len(data):
        b1, b2 = data[at + 1], data[at + 2]
        v = (b1 >> 3) & 3
        if data[at] != 0xFF or (b1 & 0xE0) != 0xE0 or v not in (2, 3) or (b2 >> 4) in (0, 15):
            at += 1
            continue
        rate = rates[v][(b2 >> 2) & 3]
        length = (144 if v == 3 else 72) * bitrates[v][b2 >> 4] * 1000 // rate + ((b2 >> 1) & 1)
        out.append(at)
        at += length
    return out


def encode(work, name, tool, options):
    wav = os.path.join(work, "source.wav")
    if not os.path.exists(wav):
        run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", str(SECONDS),
             "pluck", "220", "pinknoise", "remix", "-", "-", "gain", "-6"])
    if "quiet" in name:
        quiet = os.path.join(work, "quiet.wav")
        if not os.path.exists(quiet):
            run(["sox", wav, quiet, "gain", "-30"])
        wav = quiet
    path = os.path.join(work, name)
    if not os.path.exists(path):
        if tool == "lame":
            run(["lame", "--quiet"] + options + [wav, path])
        else:
            run(["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame"] + options + [path])
    return path


def big_file(work, small, name, size):
    """`small`'s audio frames, its header frame left out, repeated to `size`
    bytes: every seam a frame boundary."""
    path = os.path.join(work, name)
    if os.path.exists(path) and os.path.getsize(path) >= size * 0.99:
        return path
    data = open(small, "rb").read()
    offsets = frames(data)
    audio = data[offsets[1]:]
    with open(path, "wb") as out:
        written = 0
        while written + len(audio) <= size:
            out.write(audio)
            written += len(audio)
    return path


def times(duration):
    """TRACKS - 1 cut times (hundredths) every `duration` / TRACKS seconds,
    off the frame grid: quarnel takes them as --equal with the first one,
    since a typed time has at most three digits of minutes."""
    step = int(duration / TRACKS * 100) + 37
    return [i * step for i in range(1, TRACKS)]


def typed(h):
    return "%d:%02d.%02d" % (h // 6000, h // 100 % 60, h % 100)


def mp3splt_time(h):
    return "%d.%02d.%02d" % (h // 6000, h // 100 % 60, h % 100)


def tools(quarnel, src, out, cuts, vbr):
    """name -> argv of each tool cutting `src` at `cuts` into `out`."""
    seconds = ",".join("%.2f" % (h / 100) for h in cuts)
    split = [quarnel, "split", src, typed(cuts[0]), "--equal", "--out", out,
             "--name", "%track%"]
    rows = {
        "quarnel split --gapless": split + ["--gapless"],
        "mp3splt -f": ["mp3splt", "-q", "-f", "-d", out, "-o", "@n", src, "0.00.00"] +
                      [mp3splt_time(h) for h in cuts] + ["EOF"],
        "mp3splt -f -b": ["mp3splt", "-q", "-f", "-b", "-d", out, "-o", "@n", src, "0.00.00"] +
                         [mp3splt_time(h) for h in cuts] + ["EOF"],
        "ffmpeg segment -c copy": ["ffmpeg", "-v", "error", "-y", "-i", src, "-f", "segment",
                                   "-segment_times", seconds, "-c", "copy",
                                   os.path.join(out, "%03d.mp3")],
    }
    if vbr:
        rows["quarnel split (VBR)"] = split
    return rows


def speed(args):
    log("speed: making the %d-byte files" % args.size)
    rows = []
    for label, small_args in (("VBR -V 2", ("lame", ["-V", "2"])),
                              ("CBR 128 kbps", ("lame", ["-b", "128", "--cbr"]))):
        small = encode(args.work, "speed_%s.mp3" % small_args[1][1], *small_args)
        big = big_file(args.work, small, "big_%s.mp3" % small_args[1][1], args.size)
        data_frames = len(frames(open(small, "rb").read())) - 1
        repeats = os.path.getsize(big) // (os.path.getsize(small) - frames(open(small, "rb").read())[1])
        duration = data_frames * repeats * 1152 / 44100
        cuts = times(duration)
        out = os.path.join(args.work, "out")
        copy = os.path.join(args.work, "copy.mp3")
        for name, argv in tools(args.quarnel, big, out, cuts, label.startswith("VBR")).items():
            slow = not name.startswith("quarnel")
            n = 1 if slow else args.rounds
            ratios, peaks = [], []
            for i in range(n):
                pair = []
                for first in ([True, False] if i % 2 == 0 else [False, True]):
                    fresh(out)
                    if os.path.exists(copy):
                        os.remove(copy)
                    os.sync()
                    if first:
                        pair.append(timed(["cp", big, copy])[0])
                    else:
                        s, peak = timed(argv)
                        pair.append(s)
                        peaks.append(peak)
                cp_s = pair[0] if i % 2 == 0 else pair[1]
                tool_s = pair[1] if i % 2 == 0 else pair[0]
                ratios.append(tool_s / cp_s)
                log("  %s %s: %.2f s, cp %.2f s" % (label, name, tool_s, cp_s))
            made = len([f for f in os.listdir(out) if f.endswith(".mp3")])
            rows.append((label, name, statistics.median(ratios), max(peaks) / 1024, made, n))
        fresh(out)
        if os.path.exists(copy):
            os.remove(copy)
    print("\nSpeed: %s file, %d tracks; median paired ratio to cp of the file" %
          ("%.2f GB" % (args.size / 1e9), TRACKS))
    print("| source | job | x cp | peak memory | tracks | runs |")
    print("|---|---|---|---|---|---|")
    for label, name, ratio, mib, made, n in rows:
        print("| %s | %s | %.2f | %.1f MiB | %d | %d |" % (label, name, ratio, mib, made, n))


DECODERS = ("ffmpeg", "mpg123")


def pcm(path, decoder="ffmpeg"):
    if decoder == "mpg123":
        return run(["mpg123", "-q", "--gapless", "-e", "s16", "-s", path]).stdout
    return run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"]).stdout


def layout(path):
    """Bytes per sample frame (2 a channel) and the sampling frequency."""
    out = run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
               "stream=channels,sample_rate", "-of", "csv=p=0", path], text=True).stdout
    rate, channels = out.strip().split(",")[:2]
    return 2 * int(channels), int(rate)


def place(track, source, frame_bytes):
    """Where `track`'s decoded bytes lie in `source`'s, in samples: a stretch
    of its middle found byte for byte. None when it is nowhere."""
    probe = 8192
    for at in (len(track) // 2, len(track) // 3, len(track) * 2 // 3):
        at -= at % frame_bytes
        window = track[at:at + probe]
        if len(window) < probe:
            continue
        found = source.find(window)
        while found >= 0 and found % frame_bytes:
            found = source.find(window, found + 1)
        if found >= 0:
            return (found - at) // frame_bytes
    return None


def wrong_samples(track, source, start, frame_bytes, rate):
    """Samples of `track` that differ from `source` at `start` on by more
    than 1 (decoder rounding: mpg123's differs by 1 where its synthesis
    runs at another place of its buffer), counted over its first two
    seconds."""
    n = min(len(track), 2 * rate * frame_bytes)
    head = array.array("h", track[:n])
    s = start * frame_bytes
    there = array.array("h", source[max(s, 0):s + n]) if s + n > 0 else array.array("h")
    if s < 0:
        there = array.array("h", bytes(-s)) + there
    channels = frame_bytes // 2
    wrong = 0
    for k in range(0, len(head), channels):
        got = head[k:k + channels]
        want = there[k:k + channels]
        if s + 2 * k < 0 or len(want) < channels or any(
                abs(a - b) > 1 for a, b in zip(got, want)):
            wrong += 1
    return wrong


def accuracy(args):
    sources = [("lame -V 2", encode(args.work, "acc_lame_vbr.mp3", "lame", ["-V", "2"])),
               ("lame 128 kbps", encode(args.work, "acc_lame_cbr.mp3", "lame", ["-b", "128", "--cbr"])),
               ("ffmpeg -q:a 2", encode(args.work, "acc_ffmpeg_vbr.mp3", "ffmpeg", ["-q:a", "2"])),
               ("lame -p 128 kbps (CRC)", encode(args.work, "acc_lame_crc.mp3", "lame", ["-p", "-b", "128"])),
               ("lame 32 kbps", encode(args.work, "acc_lame_32.mp3", "lame", ["-b", "32", "--resample", "44.1"])),
               ("lame -m m 64 kbps", encode(args.work, "acc_lame_mono64.mp3", "lame", ["-m", "m", "-b", "64"])),
               ("lame -V 9 (MPEG 2)", encode(args.work, "acc_lame_v9.mp3", "lame", ["-V", "9"])),
               ("lame -V 5, quiet", encode(args.work, "acc_lame_v5_quiet.mp3", "lame", ["-V", "5"]))]
    out = os.path.join(args.work, "acc_out")
    print("\nAccuracy: %d s files, %d tracks, decoded with %s" %
          (SECONDS, TRACKS, " and ".join(DECODERS)))
    print("| source | tool | decoder | tracks wrong at start | wrong at start: max / total "
          "| gap max | overlap max | cut error max |")
    print("|---|---|---|---|---|---|---|---|")
    for label, src in sources:
        fb, rate = layout(src)
        cuts = times(SECONDS)
        asked = [0] + [h * rate // 100 for h in cuts]
        rows = tools(args.quarnel, src, out, cuts, True)
        rows["quarnel split"] = rows.pop("quarnel split (VBR)")
        for name, argv in rows.items():
            fresh(out)
            try:
                run(argv)
            except subprocess.CalledProcessError as e:
                print("| %s | %s | | refused: %s | | | | |" %
                      (label, name, e.stderr.decode(errors="replace").strip().splitlines()[-1][:60]))
                continue
            files = sorted(f for f in os.listdir(out) if f.endswith(".mp3"))
            for decoder in DECODERS:
                source = pcm(src, decoder)
                starts, ends, wrong, errors = [], [], [], []
                for i, f in enumerate(files):
                    track = pcm(os.path.join(out, f), decoder)
                    at = place(track, source, fb)
                    if at is None:
                        wrong.append(len(track) // fb)
                        starts.append(None)
                        ends.append(None)
                        continue
                    starts.append(at)
                    ends.append(at + len(track) // fb)
                    wrong.append(wrong_samples(track, source, at, fb, rate))
                    if i < len(asked):
                        errors.append(abs(at - asked[i]) * 1000 / rate)
                gaps = [starts[i + 1] - ends[i] for i in range(len(files) - 1)
                        if starts[i + 1] is not None and ends[i] is not None]
                gap = max([g for g in gaps if g > 0], default=0)
                overlap = max([-g for g in gaps if g < 0], default=0)
                print("| %s | %s (%d tracks) | %s | %d | %d / %d | %d | %d | %.1f ms |" %
                      (label, name, len(files), decoder, sum(1 for w in wrong if w),
                       max(wrong, default=0), sum(wrong), gap, overlap, max(errors, default=0)),
                      flush=True)
    shutil.rmtree(out, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--work", default=os.path.join(REPO, "build", "bench-gapless"))
    p.add_argument("--quarnel", default=os.path.join(REPO, "build", "native", "quarnel"))
    p.add_argument("--size", type=int, default=1_000_000_000)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--skip-speed", action="store_true")
    p.add_argument("--skip-accuracy", action="store_true")
    args = p.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if not args.skip_accuracy:
        accuracy(args)
    if not args.skip_speed:
        speed(args)


if __name__ == "__main__":
    main()
