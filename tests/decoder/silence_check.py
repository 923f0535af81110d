#!/usr/bin/env python3
"""Checks quarnel's silences against ffmpeg's silencedetect.

    silence_check.py QUARNEL WORK_FOLDER

Builds sources with sox whose pauses are known (tones, noise and a
plucked, music-like piece; pauses of 0.3 to 5 s at -50 to -70 dB, each at
least 3 dB from the threshold used), encodes them with lame and ffmpeg,
constant and variable bit rates, and checks:

  silence       every silence that silencedetect reports with the same
                threshold and minimum length is found, none is invented,
                and each start and end is within one granule (576 samples)
                of ffmpeg's
  --silence     with --gapless, the tracks decode to exactly the source's
                samples, one after the other (but for the starts that the
                split names as not sample-exact, which hold the right count
                of samples), and every cut lies inside a silence;
                --min-track merges the short ones
  --trim        with --gapless, each track decodes to exactly the source's
                samples from the end of its leading silence to the start of
                its trailing one (within a sample of ffmpeg's ends: the
                two decoders' rounding); without, whole frames that hold them
  --adjust      a time near a silence moves into it, one far from any stays
                and is named in a warning
  bad values    a threshold or length that makes no sense is a usage error

Exits non-zero, naming the file, at the first difference.
"""

import glob
import os
import re
import shutil
import subprocess
import sys

from pcm import ffmpeg_pcm

RATE = 44100
GRANULE = 576

# Pieces of a source: (seconds, what): a sound, or a pause at a level.
PIECES = [
    (2.0, "sine 440"), (0.3, -55), (1.5, "pinknoise"), (1.0, -70), (3.0, "pluck 220"),
    (5.0, -62), (2.5, "sine 300-900"), (0.6, -50), (2.0, "pluck 330"),
    (2.0, -65), (1.2, "brownnoise"),
]
THRESHOLD = -45
MIN_LENGTH = 0.25

SOURCES = [
    ("lame_cbr128.mp3", ["lame", "--quiet", "-b", "128"]),
    ("lame_vbr.mp3", ["lame", "--quiet", "-V", "2"]),
    ("lame_mono64.mp3", ["lame", "--quiet", "-b", "64", "-m", "m"]),
    ("ffmpeg_cbr192.mp3", ["ffmpeg", "-b:a", "192k"]),
    ("ffmpeg_vbr.mp3", ["ffmpeg", "-q:a", "4"]),
]


def fail(text):
    sys.exit("silence_check: " + text)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def make_wav(work):
    parts = []
    for i, (seconds, what) in enumerate(PIECES):
        part = os.path.join(work, "piece%02d.wav" % i)
        if isinstance(what, str):
            effect = what.split() + ["vol", "0.4"]
        else:
            effect = ["sine", "1000", "vol", "%ddB" % what]
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", part, "synth", str(seconds)] +
                       effect, check=True)
        parts.append(part)
    wav = os.path.join(work, "source.wav")
    subprocess.run(["sox"] + parts + [wav], check=True)
    return wav


def encode(wav, work):
    paths = []
    for name, cmd in SOURCES:
        path = os.path.join(work, name)
        if cmd[0] == "lame":
            subprocess.run(cmd + [wav, path], check=True)
        else:
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame"] +
                           cmd[1:] + [path], check=True)
        paths.append(path)
    return paths


def seconds_of(text):
    """Seconds of quarnel's m:ss.mmm or h:mm:ss.mmm."""
    total = 0.0
    for part in text.split(":"):
        total = total * 60 + float(part)
    return total


def quarnel_silences(quarnel, path):
    r = run([quarnel, "silence", path, "--threshold", str(THRESHOLD),
             "--min-length", str(MIN_LENGTH)])
    if r.returncode != 0:
        fail("%s: quarnel silence failed: %s" % (path, r.stderr))
    out = []
    for line in r.stdout.splitlines():
        words = line.split()
        out.append((seconds_of(words[1]), seconds_of(words[2])))
    return out


def ffmpeg_silences(path, duration):
    r = run(["ffmpeg", "-nostats", "-i", path, "-af",
             "silencedetect=n=%ddB:d=%s" % (THRESHOLD, MIN_LENGTH), "-f", "null", "-"])
    starts = [float(x) for x in re.findall(r"silence_start: (-?[0-9.e+-]+)", r.stderr)]
    ends = [float(x) for x in re.findall(r"silence_end: ([0-9.e+-]+)", r.stderr)]
    # A silence that runs to the end has no end line in every version.
    if len(ends) < len(starts):
        ends.append(duration)
    return [(max(s, 0.0), e) for s, e in zip(starts, ends)]


def decode(path):
    pcm = ffmpeg_pcm(path)
    if pcm is None:
        fail("ffmpeg cannot decode %s" % path)
    return pcm


def check_accuracy(quarnel, path):
    ours = quarnel_silences(quarnel, path)
    duration = len(decode(path)) / 2 / RATE
    theirs = ffmpeg_silences(path, duration)
    if len(ours) != len(theirs):
        fail("%s: %d silences, ffmpeg finds %d: %s / %s" % (path, len(ours), len(theirs), ours, theirs))
    worst = 0
    for (a, b), (c, d) in zip(ours, theirs):
        off = max(abs(a - c), abs(b - d)) * RATE
        worst = max(worst, off)
        if off > GRANULE:
            fail("%s: silence %.4f-%.4f, ffmpeg %.4f-%.4f" % (path, a, b, c, d))
    pauses = sum(1 for seconds, what in PIECES if not isinstance(what, str))
    if len(ours) != pauses:
        fail("%s: %d silences, the source has %d pauses" % (path, len(ours), pauses))
    print("%s: %d silences, at most %d samples from ffmpeg's" % (os.path.basename(path), len(ours), worst))
    return ours


def split(quarnel, path, out, extra, gapless=True):
    shutil.rmtree(out, ignore_errors=True)
    r = run([quarnel, "split", path, "--out", out, "--name", "%track%",
             "--threshold", str(THRESHOLD), "--min-length", str(MIN_LENGTH)] + extra +
            (["--gapless"] if gapless else []))
    if r.returncode != 0:
        fail("%s: quarnel split %s failed: %s" % (path, extra, r.stderr))
    return sorted(glob.glob(os.path.join(out, "*.mp3"))), r.stderr


def check_split(quarnel, path, silences, work):
    source = decode(path)
    tracks, err = split(quarnel, path, os.path.join(work, "split"), ["--silence"])
    # Starts that the split names as not sample-exact (low bit rates in
    # quiet passages) hold the right number of samples only.
    named = re.search(r"the start of track ([0-9, ]+) is not sample-exact", err)
    inexact = {int(n) for n in named.group(1).split(", ")} if named else set()
    inner = [s for s in silences if s[0] > 0 and s[1] < len(source) / 2 / RATE - 0.01]
    if len(tracks) != len(inner) + 1:
        fail("%s: %d tracks for %d inner silences" % (path, len(tracks), len(inner)))
    at = 0
    for i, track in enumerate(tracks):
        pcm = decode(track)
        if i + 1 not in inexact and pcm != source[at:at + len(pcm)]:
            fail("%s: track %d does not decode to the source's samples" % (path, i + 1))
        at += len(pcm)
        if i < len(inner):
            cut = at / 2 / RATE
            if not inner[i][0] <= cut <= inner[i][1]:
                fail("%s: cut %d at %.4f s, outside %s" % (path, i + 1, cut, inner[i]))
    if at != len(source):
        fail("%s: the tracks hold %d samples of %d" % (path, at // 2, len(source) // 2))
    if inexact:
        print("%s: starts named not sample-exact: %s" % (os.path.basename(path), sorted(inexact)))
    # The first silence's cut makes a track of 2.15 s: with --min-track 3 the
    # first cut goes, and so does every other that leaves less than 3 s.
    merged, _ = split(quarnel, path, os.path.join(work, "merged"), ["--silence", "--min-track", "3"])
    lengths = [len(decode(t)) / 2 / RATE for t in merged]
    if len(merged) >= len(tracks) or min(lengths) < 3:
        fail("%s: --min-track 3 gives tracks of %s s" % (path, lengths))


def find(source, pcm, start):
    """Where `pcm` lies in `source`, searched from sample `start`; -1."""
    n = len(pcm) // 2
    for at in range(start, len(source) // 2 - n + 1):
        if source[2 * at:2 * at + 2 * n] == pcm:
            return at
    return -1


def check_trim(quarnel, path, silences, work):
    source = decode(path)
    length = len(source) // 2
    tracks, err = split(quarnel, path, os.path.join(work, "trim"), ["--silence", "--trim"])
    exact = "not sample-exact" not in err
    # The music between the silences, as quarnel sees them.
    edges = [0] + [x for s in silences for x in s] + [length / RATE]
    spans = [(edges[i], edges[i + 1]) for i in range(0, len(edges), 2)]
    spans = [(a, b) for a, b in spans if b > a]
    if len(tracks) != len(spans):
        fail("%s: --trim gives %d tracks for %d stretches of music" % (path, len(tracks), len(spans)))
    # The silences' ends are known to the printed millisecond.
    slack = RATE // 1000 + 2
    at = 0
    for track, (a, b) in zip(tracks if exact else [], spans):
        pcm = decode(track)
        at = find(source, pcm, max(at, int(a * RATE) - slack))
        if at < 0 or abs(at - a * RATE) > slack or abs(at + len(pcm) // 2 - b * RATE) > slack:
            fail("%s: --trim track %s at %d+%d, not %.5f-%.5f s" % (path, track, at, len(pcm) // 2, a, b))
    # Without --gapless: whole frames, each track at most two frames longer
    # than its music, the source's silences mostly left out.
    framed, _ = split(quarnel, path, os.path.join(work, "trim_frames"), ["--silence", "--trim"], False)
    spf = 1152
    for track, (a, b) in zip(framed, spans):
        r = run(["ffprobe", "-v", "error", "-count_packets", "-show_entries",
                 "stream=nb_read_packets", "-of", "csv=p=0", track])
        held = int(r.stdout.strip().strip(",")) * spf / RATE
        if not b - a <= held + 0.001 <= b - a + 2 * spf / RATE + 0.001:
            fail("%s: --trim track %s holds %.4f s for music of %.4f s" % (path, track, held, b - a))
    print("%s: --trim %s with --gapless, to the frame without" %
          (os.path.basename(path), "exact" if exact else "named not sample-exact"))


def check_adjust(quarnel, path, silences, work):
    # 0:02.50 lies 0.2 s after the first pause ends (a 0.5 s reach takes it
    # there); 0:06.00 is more than 0.5 s from any.
    tracks, err = split(quarnel, path, os.path.join(work, "adjust"), ["0:02.50", "0:06.00", "--adjust", "0.5"])
    if len(tracks) != 3 or "no silence near 0:06.00:" not in err:
        fail("%s: --adjust: %d tracks, warnings %r" % (path, len(tracks), err))
    first = len(decode(tracks[0])) / 2 / RATE
    if not silences[0][0] <= first <= silences[0][1]:
        fail("%s: --adjust moved 0:02.50 to %.4f, not into %s" % (path, first, silences[0]))


def check_refusals(quarnel, path):
    for extra in (["--threshold", "loud"], ["--threshold", "6"], ["--min-length", "0"],
                  ["--min-length", "-1"], ["--min-length", "0:01.5"], ["--adjust", "x"]):
        r = run([quarnel, "split", path, "--silence"] + extra)
        first = r.stderr.splitlines()[0] if r.stderr else ""
        if r.returncode != 2 or not re.match(r"quarnel: (--[a-z-]+: )?invalid (threshold|length) '.*'", first):
            fail("split %s: exit %d, %r" % (extra, r.returncode, r.stderr))


def main():
    quarnel, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    wav = make_wav(work)
    for path in encode(wav, work):
        silences = check_accuracy(quarnel, path)
        check_split(quarnel, path, silences, work)
        check_trim(quarnel, path, silences, work)
        check_adjust(quarnel, path, silences, work)
    check_refusals(quarnel, path)
    print("silence_check: all passed")


if __name__ == "__main__":
    main()
