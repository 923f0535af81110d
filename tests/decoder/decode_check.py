#!/usr/bin/env python3
"""Checks quarnel's walked splits against two real decoders.

    decode_check.py QUARNEL WORK_FOLDER [--source NAME | --others]
    decode_check.py --list


Makes short MP3 files with lame and ffmpeg (constant, variable and average
bit rates from 32 to 320 kbps, mono, CRC, no bit reservoir, MPEG 1, 2 and
2.5, with and without a LAME header; ffmpeg's libmp3lame and libshine),
splits them with quarnel, and decodes source and tracks with ffmpeg and
with mpg123 (--gapless, as libmpg123 plays): each decoder's decode of a
track is compared with its own decode of the source, bit for bit.

  --gapless   every track decodes to exactly the source's samples from its
              time to the next (times on the decoded timeline), in both
              decoders, and quarnel names no start as inexact, with the
              ID3v2 tag that each track begins with and with --no-tags;
              ffmpeg checks the CRC of every protected frame
  VBR split   the tracks hold the source's frames, each once, cut at the
              first frame at or after each time; the first track's Xing
              frame counts its frames and bytes; no decoder drops a sample
              at a cut: every track after the first decodes to all of its
              frames
  join --gapless of the gapless tracks: decodes to exactly the source's
              samples in both decoders; of a source with a LAME header, its
              audio frames are the source's, byte for byte
  join of two bit rates: one Xing frame counts every frame of the result
  music with pauses  notes between pauses of digital silence, MPEG 1, 2
              and 2.5, stereo and mono, VBR, with and without a LAME header,
              cut at arbitrary hundredths, in the pauses (where a low bit
              rate's frames hold little main data and the reservoir reaches
              tens of frames back) and into tracks a hundredth long: every
              track bit for bit in both decoders but those named as ending
              where their start's skip ends (ffmpeg), and no other named
  --cue --gapless  each track starts at the sample nearest its INDEX
  small tracks     a 6-frame VBR track is MP3 to ffprobe; gapless tracks a
              hundredth long, at the start and later, have 7 frames, open in
              ffprobe and mutagen and join back to the source; a track shorter
              than a frame that quarnel names (it ends in the frame where
              its start's skip ends) is left to mpg123, which must be
              exact; in a libshine file (LAME padding 0) a time after the
              last decoded sample is named and starts no track

Exits non-zero, naming the file, decoder and track, at the first difference.
With --source, only the checks of that one source of SOURCES run; with
--others, only those that are of no one source (the end without padding, the
small track, the sheet, the join of two bit rates); --list prints the
sources' names, one a line. ctest runs each part as a test of its own, so
that they run side by side.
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

# name, how it is made: ("lame", options) or ("ffmpeg", options); a name
# with "quiet" is made of the source 30 dB down, as quiet music is.
SOURCES = [
    ("lame_cbr128.mp3", ("lame", ["-b", "128", "--cbr"])),
    ("lame_vbr.mp3", ("lame", ["-V", "2"])),
    ("lame_vbr_mpeg2.mp3", ("lame", ["-V", "5", "--resample", "22.05"])),
    ("lame_mono_crc.mp3", ("lame", ["-b", "96", "-m", "m", "-p"])),
    # Too small a frame for lame's header: no LAME header at all.
    ("lame_cbr32_16k.mp3", ("lame", ["-b", "32", "--resample", "16"])),
    ("ffmpeg_cbr128.mp3", ("ffmpeg", ["-c:a", "libmp3lame", "-b:a", "128k"])),
    ("ffmpeg_vbr.mp3", ("ffmpeg", ["-c:a", "libmp3lame", "-q:a", "2"])),
    # LAME header padding 0: the decoders end 529 samples before it says.
    ("ffmpeg_shine128.mp3", ("ffmpeg", ["-c:a", "libshine", "-b:a", "128k"])),
    ("lame_cbr32.mp3", ("lame", ["-b", "32", "--resample", "44.1"])),
    ("lame_cbr320.mp3", ("lame", ["-b", "320"])),
    ("lame_crc128.mp3", ("lame", ["-p", "-b", "128"])),
    ("lame_mono64.mp3", ("lame", ["-m", "m", "-b", "64"])),
    ("lame_vbr0.mp3", ("lame", ["-V", "0"])),
    ("lame_vbr5_quiet.mp3", ("lame", ["-V", "5"])),
    ("lame_vbr9_mpeg2.mp3", ("lame", ["-V", "9"])),
    ("lame_abr96.mp3", ("lame", ["--abr", "96"])),
    ("lame_nores128.mp3", ("lame", ["--nores", "-b", "128"])),
    ("lame_mpeg25_8k.mp3", ("lame", ["-V", "5", "--resample", "8"])),
    ("lame_mpeg25_crc.mp3", ("lame", ["-p", "-b", "24", "--resample", "11.025"])),
    # No header frame at all.
    ("lame_notag128.mp3", ("lame", ["-t", "-b", "128"])),
]

BITRATES = {3: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
            2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}
DECODERS = ("ffmpeg", "mpg123")


def fail(text):
    sys.exit("decode_check: " + text)


def frames(data):
    """(offset, length, version, side, rate, mono) of every frame after any
    ID3v2 block, by walking the headers; an independent reading of the
    stream."""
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
        side += 0 if b1 & 1 else 2
        out.append((at, length, version, side, rate, b3 >> 6 == 3))
        at += length
    return out


def xing(data, frame):
    """The Xing/Info tag of the frame: (frames or None, bytes, delay, padding,
    the LAME extension's first four bytes), or None. The fields that its
    flags leave out are not there."""
    at, length, version, side, rate, mono = frame
    p = at + 4 + side
    if data[p:p + 4] not in (b"Xing", b"Info"):
        return None
    flags = struct.unpack(">I", data[p + 4:p + 8])[0]
    field = p + 8
    count = None
    if flags & 1:
        count = struct.unpack(">I", data[field:field + 4])[0]
        field += 4
    size = struct.unpack(">I", data[field:field + 4])[0] if flags & 2 else None
    field += (4 if flags & 2 else 0) + (100 if flags & 4 else 0) + (4 if flags & 8 else 0)
    lame = data[field:field + 36]
    both = lame[21] << 16 | lame[22] << 8 | lame[23]
    return count, size, both >> 12, both & 4095, lame[:4]


def run_decoder(decoder, path):
    if decoder == "ffmpeg":
        cmd = ["ffmpeg", "-v", "error", "-err_detect", "crccheck", "-i", path,
               "-f", "s16le", "-"]
    else:
        cmd = ["mpg123", "-q", "--gapless", "-e", "s16", "-s", path]
    return subprocess.run(cmd, capture_output=True)


def decode(path, decoder="ffmpeg"):
    """The decoder's samples of `path`. A run that fails is tried once more
    (on a loaded machine ffmpeg has failed to start its threads); a file
    that it cannot decode twice, or a CRC that ffmpeg finds wrong, fails
    the check with the decoder's words."""
    for attempt in (1, 2):
        run = run_decoder(decoder, path)
        words = run.stderr.decode(errors="replace").strip()
        if run.returncode == 0:
            break
        print("%s failed on %s (run %d): %s" % (decoder, path, attempt, words),
              file=sys.stderr)
    else:
        fail("%s cannot decode %s" % (decoder, path))
    if "CRC" in words:
        fail("%s: %s" % (path, words))
    pcm = array.array("h")
    pcm.frombytes(run.stdout[:len(run.stdout) // 2 * 2])
    return pcm


def differ(got, want, allowed=0):
    """How many samples differ by more than `allowed`, or are missing or
    extra."""
    wrong = sum(1 for a, b in zip(got, want) if abs(a - b) > allowed)
    return wrong + abs(len(got) - len(want))


def hundredths(text):
    minutes, seconds = text.split(":")
    whole, _, frac = seconds.partition(".")
    return int(minutes) * 6000 + int(whole) * 100 + int(frac or 0)


def make_sources(work, names):
    """The WAV sources, and the MP3 sources of SOURCES named in `names`."""
    wav = os.path.join(work, "source.wav")
    quiet = os.path.join(work, "quiet.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", str(SECONDS),
                    "pluck", "220", "pinknoise", "remix", "-", "-", "gain", "-6"],
                   check=True, capture_output=True)
    subprocess.run(["sox", wav, quiet, "gain", "-30"], check=True, capture_output=True)
    for name, (tool, options) in SOURCES:
        if name not in names:
            continue
        path = os.path.join(work, name)
        source = quiet if "quiet" in name else wav
        if tool == "lame":
            cmd = ["lame", "--quiet"] + options + [source, path]
        else:
            cmd = ["ffmpeg", "-v", "error", "-y", "-i", source] + options + [path]
        subprocess.run(cmd, check=True)


def split(quarnel, source, out, gapless, extra=(), times=TIMES):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    cmd = [quarnel, "split", source] + list(times) + ["--out", out, "--name", "%track%"]
    cmd += list(extra) + (["--gapless"] if gapless else [])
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
    if count is not None and count != len(fr) - 1:
        fail("%s %s: header frame counts %d frames; the track has %d"
             % (name, path, count, len(fr) - 1))
    if size != fr[-1][0] + fr[-1][1] - fr[0][0]:
        fail("%s %s: header frame counts %d bytes; the track has %d"
             % (name, path, size, fr[-1][0] + fr[-1][1] - fr[0][0]))
    return data, fr, delay, padding


def layout(path):
    """Channels and sampling frequency of the file's first frame."""
    first = frames(open(path, "rb").read())[0]
    return (1 if first[5] else 2), first[4]


def check_gapless(quarnel, work, name, extra=(), times=TIMES):
    """Splits `name` with --gapless at `times`; every track in both
    decoders equals that decoder's source samples of its range. Returns
    the tracks and how many samples in all each decoder had wrong."""
    source = os.path.join(work, name)
    tracks, notes = split(quarnel, source, os.path.join(work, "gapless" + "".join(extra)), True,
                          extra, times)
    short, rounded = named_tracks(name, notes)
    channels, rate = layout(source)
    for decoder in DECODERS:
        pcm = decode(source, decoder)
        total = len(pcm) // channels
        cuts = [0] + [(hundredths(t) * rate + 50) // 100 for t in times] + [total]
        cuts = sorted(set(c for c in cuts if c <= total))
        if len(tracks) != len(cuts) - 1:
            fail("%s: %d tracks, expected %d" % (name, len(tracks), len(cuts) - 1))
        for i, track in enumerate(tracks):
            check_headers(name, track)
            if decoder == "ffmpeg" and i + 1 in short:
                continue
            got = decode(track, decoder)
            want = pcm[cuts[i] * channels:cuts[i + 1] * channels]
            wrong = differ(got, want, 1 if decoder == "mpg123" and i + 1 in rounded else 0)
            if wrong:
                fail("%s track %d in %s: %d samples, expected %d; %d differ"
                     % (name, i + 1, decoder, len(got) // channels, len(want) // channels,
                        wrong))
    return tracks


def named_tracks(name, notes):
    """The tracks that quarnel names as ending where their start's skip
    ends (ffmpeg plays samples before their start; mpg123 must still be
    exact), and those that mpg123 may decode a few samples 1 LSB off (no
    frame can open them where mpg123's synthesis meets the source's frame;
    ffmpeg must still be exact, mpg123 within 1). A track named as not
    exact otherwise fails the check."""
    short, rounded = set(), set()
    for line in notes.splitlines():
        if "not sample-exact" in line or "does not play its start exactly" in line:
            fail("%s: %s" % (name, line))
        for text, named in (("ends in the frame where the samples its start skips end", short),
                            ("mpg123 may play a few samples 1 LSB off", rounded)):
            if text in line:
                numbers = line.split("track ", 1)[1].split(" ends", 1)[0].split(":", 1)[0]
                named |= {int(n) for n in numbers.replace(" and ", ", ").split(", ")}
    return short, rounded


# Notes (start in seconds, length, frequencies) between pauses of digital
# silence.
NOTES = [(0.0, 2.5, (220, 277, 330)), (3.5, 0.3, (660,)), (4.5, 2.0, (196, 247, 294)),
         (8.0, 1.5, (440,))]
MUSIC_SOURCES = [
    ("music_vbr2.mp3", ["-V", "2"]),
    ("music_mono_vbr4.mp3", ["-m", "m", "-V", "4"]),
    ("music_mpeg2_vbr6.mp3", ["-V", "6", "--resample", "22.05"]),
    ("music_mpeg2_mono_crc.mp3", ["-m", "m", "-p", "-V", "4", "--resample", "24"]),
    ("music_mpeg25_notag.mp3", ["-t", "-V", "3", "--resample", "12"]),
]
# Arbitrary hundredths, 50 ms before each note after the first, and tracks
# a hundredth or two long.
MUSIC_TIMES = ["0:00.37", "0:01.91", "0:03.45", "0:04.45", "0:05.13", "0:05.14", "0:05.16",
               "0:06.77", "0:07.95", "0:09.02"]


def make_music(work):
    wav = os.path.join(work, "music.wav")
    parts = []
    for i, (start, length, freqs) in enumerate(NOTES):
        part = os.path.join(work, "note%d.wav" % i)
        synth = [w for f in freqs for w in ("pluck", str(f))]
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", part, "synth", str(length)]
                       + synth + ["fade", "q", "0.01", str(length), "0.2", "gain", "-8",
                                  "pad", str(start), "0"], check=True, capture_output=True)
        parts.append(part)
    subprocess.run(["sox", "-m"] + parts + [wav, "pad", "0", "1"], check=True,
                   capture_output=True)
    for name, options in MUSIC_SOURCES:
        subprocess.run(["lame", "--quiet"] + options + [wav, os.path.join(work, name)],
                       check=True)


def join(quarnel, inputs, out, gapless):
    cmd = [quarnel, "join", "--out", out] + inputs + (["--gapless"] if gapless else [])
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        fail("join of %s failed: %s" % (inputs, run.stderr))
    return run.stderr


def check_gapless_join(quarnel, work, name, tracks, same_frames=True):
    """The gapless join of `tracks` decodes to the source in both decoders;
    with `same_frames`, of a source with a LAME header, its audio frames are
    the source's (a first track too short for players opens with silent
    frames, which the join keeps)."""
    source = os.path.join(work, name)
    joined = os.path.join(work, "joined.mp3")
    notes = join(quarnel, tracks, joined, True)
    if notes:
        fail("%s: join --gapless says: %s" % (name, notes))
    for decoder in DECODERS:
        if differ(decode(joined, decoder), decode(source, decoder)):
            fail("%s: the gapless join does not decode to the source in %s" % (name, decoder))
    data = open(source, "rb").read()
    fr = frames(data)
    if same_frames and xing(data, fr[0]) is not None:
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
    tag = xing(data, fr[0])
    audio = fr[1:] if tag else fr
    spf = 1152 if audio[0][2] == 3 else 576
    rate = audio[0][4]
    channels, _ = layout(source)
    tracks, _ = split(quarnel, source, os.path.join(work, "vbr"), False)
    starts = [0] + [-(-hundredths(t) * rate // (100 * spf)) for t in TIMES]
    starts = sorted(set(starts))
    joined = b""
    for i, track in enumerate(tracks):
        tdata, tfr, delay, padding = check_headers(name, track)
        count = (starts[i + 1] if i + 1 < len(starts) else len(audio)) - starts[i]
        if len(tfr) - 1 != count:
            fail("%s track %d: %d frames, expected a cut at frame %s"
                 % (name, i + 1, len(tfr) - 1, starts[i + 1:i + 2]))
        joined += tdata[tfr[1][0]:tfr[-1][0] + tfr[-1][1]]
        # After the first track ffmpeg drops nothing: every frame's samples;
        # mpg123 drops its decoder delay, as at the start of every stream
        # whose header frame counts its frames. Every track that ffmpeg
        # opens shows its length in ffprobe and mutagen, within a frame.
        if i > 0:
            # ffmpeg opens no stream of one audio frame: it looks for a
            # second frame header after the first and finds the file's end.
            for decoder in DECODERS if count > 1 else ("mpg123",):
                got = len(decode(track, decoder)) // channels
                want = count * spf - (529 if decoder == "mpg123" else 0)
                if got != want:
                    fail("%s track %d in %s: %d samples, its %d frames hold %d"
                         % (name, i + 1, decoder, got, count, count * spf))
            if count > 1:
                check_length(name, track, count * spf / rate, spf / rate)
    if joined != data[audio[0][0]:audio[-1][0] + audio[-1][1]]:
        fail("%s: the tracks do not hold the source's frames, each once" % name)


def check_length(name, track, seconds, frame):
    """ffprobe and mutagen show the track's length within a frame."""
    import mutagen.mp3
    run = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                          "-of", "csv=p=0", track], capture_output=True, text=True)
    for reader, shown in (("ffprobe", float(run.stdout.strip() or -1)),
                          ("mutagen", mutagen.mp3.MP3(track).info.length)):
        if abs(shown - seconds) > frame:
            fail("%s %s: %s shows %.3f s; it holds %.3f s" % (name, track, reader, shown,
                                                             seconds))


def check_cue_gapless(quarnel, work, name):
    """A sheet's INDEX counts in CD frames of 1/75 s: with --gapless each
    track starts at the sample nearest it, not at the rounded hundredth."""
    source = os.path.join(work, name)
    sheet = os.path.join(work, "sheet.cue")
    index = [(0, 0, 0), (0, 2, 37), (0, 5, 74)]
    with open(sheet, "w") as f:
        f.write('FILE "%s" MP3\n' % name)
        for n, (m, sec, fr) in enumerate(index):
            f.write("  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n" % (n + 1, m, sec, fr))
    out = os.path.join(work, "cue")
    shutil.rmtree(out, ignore_errors=True)
    run = subprocess.run([quarnel, "split", source, "--cue", sheet, "--gapless", "--out", out,
                          "--name", "%track%"], capture_output=True, text=True)
    if run.returncode != 0:
        fail("%s: quarnel --cue failed: %s" % (name, run.stderr))
    tracks = sorted(glob.glob(os.path.join(out, "*.mp3")))
    channels, rate = layout(source)
    cuts = [((m * 60 + sec) * 75 + fr) * rate * 2 // 150 + ((((m * 60 + sec) * 75 + fr) * rate * 2) % 150 >= 75)
            for m, sec, fr in index]
    for decoder in DECODERS:
        pcm = decode(source, decoder)
        bounds = cuts + [len(pcm) // channels]
        for i, track in enumerate(tracks):
            want = pcm[bounds[i] * channels:bounds[i + 1] * channels]
            if differ(decode(track, decoder), want):
                fail("%s: --cue track %d in %s is not the source's samples %d to %d"
                     % (name, i + 1, decoder, bounds[i], bounds[i + 1]))


def check_small_vbr_track(quarnel, work, name):
    """A plain track of 6 frames (7 with its Xing frame) is MP3 to ffprobe
    without being told the format."""
    source = os.path.join(work, name)
    tracks, _ = split(quarnel, source, os.path.join(work, "small"), False,
                      times=["0:05", "0:05.16"])
    track = tracks[1]
    data = open(track, "rb").read()
    if len(frames(data)) != 7:
        fail("%s: the track of 0:05 to 0:05.16 has %d frames, not 6 and its Xing frame"
             % (name, len(frames(data)) - 1))
    run = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=format_name",
                          "-of", "csv=p=0", track], capture_output=True, text=True)
    if run.stdout.strip() != "mp3":
        fail("%s: ffprobe takes a 6-frame track for %r: %s"
             % (name, run.stdout.strip(), run.stderr.strip()))


# A first track a hundredth long, later ones that start within the first
# frames (too few before them to take in), and short ones further on; and
# a last one of the last hundredth or two (too few after it).
SHORT_TIMES = ["0:00.01", "0:00.02", "0:00.03", "0:00.11", "0:00.12", "0:00.13", "0:02.40",
               "0:02.41"]


def check_short_tracks(quarnel, work, name):
    """Every gapless track a hundredth or two long has 7 frames at least
    (silent ones, or frames before its start or after its end that its delay
    and padding skip), as ffprobe needs to take a stream for MP3 whatever its
    bytes (fewer score no more than the format probe's retry mark, and
    another format may score as much); ffprobe shows its length, mutagen
    reads it, both decoders give its samples, and the gapless join gives
    the source back."""
    channels, rate = layout(os.path.join(work, name))
    last = len(decode(os.path.join(work, name), "mpg123")) // channels * 100 // rate
    times = SHORT_TIMES + [typed(last - 1)]
    tracks = check_gapless(quarnel, work, name, times=times)
    import mutagen.mp3
    for i, track in enumerate(tracks):
        count = len(frames(open(track, "rb").read()))
        if count < 7:
            fail("%s: gapless track %d of %s has %d frames, fewer than 7"
                 % (name, i + 1, times, count))
        run = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                              "format=format_name,duration", "-of", "csv=p=0", track],
                             capture_output=True, text=True)
        if run.returncode != 0 or not run.stdout.startswith("mp3,"):
            fail("%s: ffprobe takes short gapless track %d for %r: %s"
                 % (name, i + 1, run.stdout.strip(), run.stderr.strip()))
        mutagen.mp3.MP3(track)
    check_gapless_join(quarnel, work, name, tracks, same_frames=False)


def check_end_without_padding(quarnel, work, name):
    """libshine writes a LAME padding of 0, but decoders stop 529 samples
    before the frames' end: a time in those last samples is named and
    starts no track; one before them starts a track that mpg123 plays
    exactly."""
    source = os.path.join(work, name)
    channels, rate = layout(source)
    total = len(decode(source, "mpg123")) // channels
    last = total * 100 // rate  # the last hundredth that holds a sample
    times = [typed(last), typed(last + 1)]
    tracks, notes = split(quarnel, source, os.path.join(work, "end"), True, times=times)
    if len(tracks) != 2 or "time %s is at or past the end" % times[1] not in notes:
        fail("%s: %d tracks at %s; quarnel says %r" % (name, len(tracks), times, notes))
    pcm = decode(source, "mpg123")
    cut = (last * rate + 50) // 100
    if differ(decode(tracks[1], "mpg123"), pcm[cut * channels:]):
        fail("%s: the track at %s is not the source's last samples in mpg123" % (name, times[0]))


def typed(h):
    return "%d:%02d.%02d" % (h // 6000, h // 100 % 60, h % 100)


def check_source(quarnel, work, name):
    tracks = check_gapless(quarnel, work, name)
    print("%s: gapless tracks sample-exact in %s" % (name, " and ".join(DECODERS)))
    check_gapless_join(quarnel, work, name, tracks)
    print("%s: gapless join gives the source back" % name)
    # A constant bit rate is split by bytes without --gapless.
    data = open(os.path.join(work, name), "rb").read()
    first = frames(data)[0]
    if data[first[0] + 4 + first[3]:][:4] == b"Xing":
        check_vbr_split(quarnel, work, name)
        print("%s: VBR split cut at frames, nothing dropped at a cut" % name)
    # Tracks that open with their header frame, without an ID3v2 tag.
    if name in [n for n, _ in SOURCES[:2]]:
        check_gapless(quarnel, work, name, ["--no-tags"])
        print("%s: gapless tracks with --no-tags sample-exact" % name)


OTHERS_SOURCES = ("ffmpeg_shine128.mp3", "lame_vbr.mp3")


def check_others(quarnel, work):
    check_end_without_padding(quarnel, work, "ffmpeg_shine128.mp3")
    print("ffmpeg_shine128.mp3: a time after the last decoded sample is named")
    check_small_vbr_track(quarnel, work, "lame_vbr.mp3")
    print("lame_vbr.mp3: a 6-frame VBR track is MP3 to ffprobe")
    check_cue_gapless(quarnel, work, "lame_vbr.mp3")
    print("lame_vbr.mp3: --cue --gapless starts at the sample nearest each INDEX")
    check_mixed_join(quarnel, work)
    print("join of 128 and 96 kbps: one Xing frame counts every frame")
    make_music(work)
    for name, _ in MUSIC_SOURCES:
        check_gapless(quarnel, work, name, times=MUSIC_TIMES)
        print("%s: gapless tracks cut in the pauses bit for bit in %s"
              % (name, " and ".join(DECODERS)))
    for name in ("music_vbr2.mp3", "music_mpeg2_mono_crc.mp3"):
        check_short_tracks(quarnel, work, name)
        print("%s: gapless tracks of a hundredth have 7 frames, open and join" % name)


def main():
    names = [name for name, _ in SOURCES]
    args = sys.argv[1:]
    if args == ["--list"]:
        print("\n".join(names))
        return
    if len(args) not in (2, 3, 4) or (len(args) == 3 and args[2] != "--others") or \
            (len(args) == 4 and (args[2] != "--source" or args[3] not in names)):
        sys.exit(__doc__)
    quarnel, work = args[0], args[1]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if len(args) == 4:
        make_sources(work, [args[3]])
        check_source(quarnel, work, args[3])
        return
    if len(args) == 3:
        make_sources(work, OTHERS_SOURCES)
        check_others(quarnel, work)
        return
    make_sources(work, names)
    for name in names:
        check_source(quarnel, work, name)
    check_others(quarnel, work)


if __name__ == "__main__":
    main()
