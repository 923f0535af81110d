#!/usr/bin/env python3
"""Checks quarnel's walked splits against a real decoder.

    decode_check.py QUARNEL WORK_FOLDER

Makes MP3 files with lame and ffmpeg (constant and variable bit rates,
MPEG 1 and 2, with and without a LAME header), splits them with quarnel,
decodes source and tracks with ffmpeg and compares the samples:

  --gapless   every track decodes to exactly the source's samples from its
              time to the next (times on the decoded timeline), and
              so does it with --tags, which puts an ID3v2 tag before it
  VBR split   the tracks hold the source's frames, each once, cut at the
              first frame at or after each time; every track's Xing frame
              counts its frames and bytes
  join --gapless of the gapless tracks: decodes to exactly the source's
              samples; of a source with a LAME header, its audio frames are
              the source's, byte for byte
  join of two bit rates: one Xing frame counts every frame of the result

Exits non-zero, naming the file and track, at the first difference.
"""

import array
import glob
import os
import shutil
import struct
import subprocess
import sys

TIMES = ["0:01.27", "0:03", "0:05.50", "0:07.99", "0:08"]
SECONDS = 10

# name, how it is made: ("lame", options) or ("ffmpeg", options)
SOURCES = [
    ("lame_cbr128.mp3", ("lame", ["-b", "128", "--cbr"])),
    ("lame_vbr.mp3", ("lame", ["-V", "2"])),
    ("lame_vbr_mpeg2.mp3", ("lame", ["-V", "5", "--resample", "22.05"])),
    ("lame_mono_crc.mp3", ("lame", ["-b", "96", "-m", "m", "-p"])),
    # Too small a frame for lame's header: no LAME header at all.
    ("lame_cbr32_16k.mp3", ("lame", ["-b", "32", "--resample", "16"])),
    ("ffmpeg_cbr128.mp3", ("ffmpeg", ["-b:a", "128k"])),
    ("ffmpeg_vbr.mp3", ("ffmpeg", ["-q:a", "2"])),
]

BITRATES = {3: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
            2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def fail(text):
    sys.exit("decode_check: " + text)


def frames(data):
    """(offset, length, header) of every frame after any ID3v2 block, by
    walking the headers; an independent reading of the stream."""
    at = 0
    if data[:3] == b"ID3":
        at = 10 + (data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9])
    end = len(data) - (128 if data[-128:-125] == b"TAG" else 0)
    out = []
    while at + 4 <= end:
        b1, b2, b3 = data[at + 1], data[at + 2], data[at + 3]
        version = (b1 >> 3) & 3
        if data[at] != 0xFF or (b1 & 0xE0) != 0xE0 or version == 1 or (b2 >> 4) in (0, 15):
            at += 1
            continue
        kbps = BITRATES[3 if version == 3 else 2][b2 >> 4]
        rate = RATES[version][(b2 >> 2) & 3]
        length = (144 if version == 3 else 72) * kbps * 1000 // rate + ((b2 >> 1) & 1)
        side = (17 if b3 >> 6 == 3 else 32) if version == 3 else (9 if b3 >> 6 == 3 else 17)
        out.append((at, length, version, side, rate, b3 >> 6 == 3))
        at += length
    return out


def xing(data, frame):
    """The Xing/Info tag of the frame: (frames, bytes, delay, padding), or
    None."""
    at, length, version, side, rate, mono = frame
    tag = data[at + 4 + side:at + 4 + side + 4]
    if tag not in (b"Xing", b"Info"):
        return None
    p = at + 4 + side
    count, size = struct.unpack(">II", data[p + 8:p + 16])
    lame = data[p + 120:p + 156]
    both = lame[21] << 16 | lame[22] << 8 | lame[23]
    return count, size, both >> 12, both & 4095, lame[:4]


def decode(path):
    """ffmpeg's samples of `path`. A run of ffmpeg that fails is tried once
    more (on a loaded machine it has failed to start its threads); a file
    that it cannot decode twice fails the check with ffmpeg's words."""
    for attempt in (1, 2):
        run = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"],
                             capture_output=True)
        if run.returncode == 0:
            break
        print("ffmpeg failed on %s (run %d): %s" %
              (path, attempt, run.stderr.decode(errors="replace").strip()), file=sys.stderr)
    else:
        fail("ffmpeg cannot decode %s" % path)
    pcm = array.array("h")
    pcm.frombytes(run.stdout)
    return pcm


def hundredths(text):
    minutes, seconds = text.split(":")
    whole, _, frac = seconds.partition(".")
    return int(minutes) * 6000 + int(whole) * 100 + int(frac or 0)


def make_sources(work):
    wav = os.path.join(work, "source.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", str(SECONDS),
                    "pluck", "220", "pinknoise", "remix", "-", "-", "gain", "-6"],
                   check=True, capture_output=True)
    for name, (tool, options) in SOURCES:
        path = os.path.join(work, name)
        if tool == "lame":
            cmd = ["lame", "--quiet"] + options + [wav, path]
        else:
            cmd = ["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame"] + options + [path]
        subprocess.run(cmd, check=True)


def split(quarnel, source, out, gapless, extra=()):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    cmd = [quarnel, "split", source] + TIMES + ["--out", out, "--name", "%track%"] + list(extra)
    if gapless:
        cmd.append("--gapless")
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        fail("%s: quarnel failed: %s" % (source, run.stderr))
    return sorted(glob.glob(os.path.join(out, "*.mp3"))), run.stderr


def check_headers(name, path):
    data = open(path, "rb").read()
    fr = frames(data)
    tag = xing(data, fr[0])
    if tag is None:
        fail("%s %s: no header frame" % (name, path))
    count, size, delay, padding, encoder = tag
    if count != len(fr) - 1 or size != fr[-1][0] + fr[-1][1] - fr[0][0]:
        fail("%s %s: header frame counts %d frames, %d bytes; the track has %d, %d"
             % (name, path, count, size, len(fr) - 1, fr[-1][0] + fr[-1][1] - fr[0][0]))
    return data, fr, delay, padding


def check_gapless(quarnel, work, name, extra=()):
    source = os.path.join(work, name)
    tracks, notes = split(quarnel, source, os.path.join(work, "gapless" + "".join(extra)), True,
                          extra)
    pcm = decode(source)
    first = frames(open(source, "rb").read())[0]
    channels = 1 if first[5] else 2
    rate = first[4]
    total = len(pcm) // channels
    cuts = [0] + [(hundredths(t) * rate + 50) // 100 for t in TIMES] + [total]
    if len(tracks) != len(cuts) - 1:
        fail("%s: %d tracks, expected %d" % (name, len(tracks), len(cuts) - 1))
    for i, track in enumerate(tracks):
        check_headers(name, track)
        got = decode(track)
        want = pcm[cuts[i] * channels:cuts[i + 1] * channels]
        if got != want:
            wrong = sum(1 for a, b in zip(got, want) if a != b)
            fail("%s track %d: %d samples, expected %d; %d differ"
                 % (name, i + 1, len(got) // channels, len(want) // channels, wrong))
    return tracks


def join(quarnel, inputs, out, gapless):
    cmd = [quarnel, "join", "--out", out] + inputs + (["--gapless"] if gapless else [])
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        fail("join of %s failed: %s" % (inputs, run.stderr))
    return run.stderr


def check_gapless_join(quarnel, work, name, tracks):
    source = os.path.join(work, name)
    joined = os.path.join(work, "joined.mp3")
    notes = join(quarnel, tracks, joined, True)
    if notes:
        fail("%s: join --gapless says: %s" % (name, notes))
    if decode(joined) != decode(source):
        fail("%s: the gapless join does not decode to the source" % name)
    data = open(source, "rb").read()
    fr = frames(data)
    if xing(data, fr[0]) is not None:
        jdata, jfr, _, _ = check_headers(name, joined)
        if jdata[jfr[1][0]:] != data[fr[1][0]:fr[-1][0] + fr[-1][1]]:
            fail("%s: the gapless join's frames are not the source's" % name)


def check_mixed_join(quarnel, work):
    wav = os.path.join(work, "source.wav")
    inputs = []
    for kbps in ("128", "96"):
        path = os.path.join(work, "cbr%s.mp3" % kbps)
        subprocess.run(["lame", "--quiet", "-b", kbps, "--resample", "44.1", wav, path],
                       check=True)
        inputs.append(path)
    joined = os.path.join(work, "mixed.mp3")
    join(quarnel, inputs, joined, False)
    data, fr, _, _ = check_headers("mixed join", joined)
    if data[fr[0][0] + 4 + fr[0][3]:][:4] != b"Xing":
        fail("mixed join: no Xing frame")
    count = sum(len(frames(open(p, "rb").read())) - 1 for p in inputs)
    if len(fr) - 1 != count:
        fail("mixed join: %d frames, the inputs have %d" % (len(fr) - 1, count))


def check_vbr_split(quarnel, work, name):
    source = os.path.join(work, name)
    data = open(source, "rb").read()
    fr = frames(data)
    audio = fr[1:] if xing(data, fr[0]) else fr
    spf = 1152 if audio[0][2] == 3 else 576
    rate = audio[0][4]
    tracks, _ = split(quarnel, source, os.path.join(work, "vbr"), False)
    starts = [0] + [-(-hundredths(t) * rate // (100 * spf)) for t in TIMES]
    starts = sorted(set(starts))
    joined = b""
    for i, track in enumerate(tracks):
        tdata, tfr, delay, padding = check_headers(name, track)
        if len(tfr) - 1 != (starts[i + 1] if i + 1 < len(starts) else len(audio)) - starts[i]:
            fail("%s track %d: %d frames, expected a cut at frame %s"
                 % (name, i + 1, len(tfr) - 1, starts[i + 1:i + 2]))
        joined += tdata[tfr[1][0]:tfr[-1][0] + tfr[-1][1]]
    if joined != data[audio[0][0]:audio[-1][0] + audio[-1][1]]:
        fail("%s: the tracks do not hold the source's frames, each once" % name)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    quarnel, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    make_sources(work)
    for name, _ in SOURCES:
        tracks = check_gapless(quarnel, work, name)
        print("%s: gapless tracks sample-exact" % name)
        check_gapless_join(quarnel, work, name, tracks)
        print("%s: gapless join gives the source back" % name)
        # A constant bit rate is split by bytes without --gapless.
        data = open(os.path.join(work, name), "rb").read()
        tag = xing(data, frames(data)[0])
        if tag and data[frames(data)[0][0] + 4 + frames(data)[0][3]:][:4] == b"Xing":
            check_vbr_split(quarnel, work, name)
            print("%s: VBR split cut at frames, Xing counts right" % name)
    # An ID3v2 tag before each track's header frame changes no sample.
    for name, _ in SOURCES[:2]:
        check_gapless(quarnel, work, name, ["--tags"])
        print("%s: gapless tracks with --tags sample-exact" % name)
    check_mixed_join(quarnel, work)
    print("join of 128 and 96 kbps: one Xing frame counts every frame")


if __name__ == "__main__":
    main()
