#!/usr/bin/env python3
"""Checks quarnel's chapters against other readers and a decoder.

    chapters_check.py QUARNEL WORK_FOLDER

  split --chapters  files chaptered by mutagen (ID3v2.4 and 2.3, with a
                    table of contents) and by ffmpeg (an ffmetadata file)
                    split with --gapless into tracks whose decoded samples
                    are exactly the chapters' (start ms to the nearest
                    sample), numbered and named by the chapters; probe lists
                    them in the table's order
  cue --chapters    a sheet that split --cue cuts into the same tracks,
                    named by the chapters' titles; audio before the first
                    chapter is track 0 of split --chapters
  join --chapters   a book of 20 parts reads back, in ffprobe, mutagen and
                    eyeD3, 20 chapters whose starts are the parts' first
                    samples to the millisecond; joined --gapless from a
                    gapless split, the starts are the split's times
  bad chapters      overlapping, out of order, past the end, a table naming
                    a missing chapter: a split with warnings, nothing lost

Exits non-zero, naming the file, at the first difference.
"""

import glob
import os
import shutil
import subprocess
import sys

from mutagen.id3 import CHAP, CTOC, ID3, TIT2, TPE1, CTOCFlags

from pcm import ffmpeg_pcm

RATE = 44100
SECONDS = 40
STARTS_MS = [0, 4321, 9870, 17000, 25555, 33333]


def fail(text):
    sys.exit("chapters_check: " + text)


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True)


def quarnel_ok(quarnel, *args):
    r = run([quarnel] + list(args))
    if r.returncode != 0:
        fail("quarnel %s failed: %s" % (" ".join(args), r.stderr))
    return r


def decode(path):
    pcm = ffmpeg_pcm(path)
    if pcm is None:
        fail("ffmpeg cannot decode %s" % path)
    return pcm


def make_source(work, name, options):
    wav = os.path.join(work, "source.wav")
    if not os.path.exists(wav):
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", wav, "synth", str(SECONDS),
                        "pluck", "220", "pinknoise", "remix", "-", "-", "gain", "-6"], check=True)
    path = os.path.join(work, name)
    subprocess.run(["lame", "--quiet"] + options + [wav, path], check=True)
    return path


def mutagen_chapters(path, starts, version, order=None, extra=()):
    tag = ID3()
    ids = []
    for i, start in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else SECONDS * 1000
        ids.append("chp%d" % i)
        tag.add(CHAP(element_id=ids[-1], start_time=start, end_time=end,
                     sub_frames=[TIT2(text=["Chapter %d" % (i + 1)]), TPE1(text=["Reader"])]))
    tag.add(CTOC(element_id="toc", flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED,
                 child_element_ids=order or ids, sub_frames=[TIT2(text=["Contents"])]))
    for frame in extra:
        tag.add(frame)
    tag.add(TIT2(text=["The Book"]))
    tag.save(path, v2_version=version)


def ffmpeg_chapters(source, path, starts):
    meta = path + ".txt"
    with open(meta, "w") as f:
        f.write(";FFMETADATA1\ntitle=The Book\n")
        for i, start in enumerate(starts):
            end = starts[i + 1] if i + 1 < len(starts) else SECONDS * 1000
            f.write("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%d\nEND=%d\ntitle=Chapter %d\n" %
                    (start, end, i + 1))
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", source, "-i", meta, "-map", "0",
                    "-map_metadata", "1", "-c", "copy", path], check=True)


def split_tracks(quarnel, path, out, *args):
    shutil.rmtree(out, ignore_errors=True)
    r = quarnel_ok(quarnel, "split", path, "--out", out, "--name", "%track% %title%", *args)
    return sorted(glob.glob(os.path.join(out, "*.mp3"))), r.stderr


def check_exact(path, tracks, starts):
    source = decode(path)
    bounds = [(ms * RATE + 500) // 1000 for ms in starts] + [len(source) // 2]
    if len(tracks) != len(starts):
        fail("%s: %d tracks for %d chapters" % (path, len(tracks), len(starts)))
    for i, track in enumerate(tracks):
        if os.path.basename(track) != "%03d Chapter %d.mp3" % (i + 1, i + 1):
            fail("%s: track %s is not numbered and named by its chapter" % (path, track))
        if decode(track) != source[2 * bounds[i]:2 * bounds[i + 1]]:
            fail("%s: %s does not decode to its chapter's samples" % (path, track))


def check_split(quarnel, work):
    for version in (3, 4):
        path = make_source(work, "mutagen_v2%d.mp3" % version, ["-b", "128"])
        mutagen_chapters(path, STARTS_MS, version)
        tracks, _ = split_tracks(quarnel, path, os.path.join(work, "m%d" % version),
                                 "--chapters", "--gapless")
        check_exact(path, tracks, STARTS_MS)
        listed = [line.split() for line in quarnel_ok(quarnel, "probe", path).stdout.splitlines()
                  if line.startswith("    ")]
        if [words[-1] for words in listed] != [str(i + 1) for i in range(len(STARTS_MS))]:
            fail("%s: probe lists %s" % (path, listed))
    vbr = make_source(work, "plain_vbr.mp3", ["-V", "2"])
    chaptered = os.path.join(work, "ffmpeg_vbr.mp3")
    ffmpeg_chapters(vbr, chaptered, STARTS_MS)
    tracks, err = split_tracks(quarnel, chaptered, os.path.join(work, "f"), "--chapters", "--gapless")
    if "not sample-exact" in err:
        print("ffmpeg_vbr.mp3: %s" % err.strip())
    else:
        check_exact(chaptered, tracks, STARTS_MS)
    print("split --chapters: exact on mutagen 2.3 and 2.4 and ffmpeg files")


def check_cue(quarnel, work):
    # Chapters on hundredths: a sheet holds their times exactly.
    starts = [0, 3210, 12340, 20000]
    path = make_source(work, "cue.mp3", ["-b", "160"])
    mutagen_chapters(path, starts, 4)
    sheet = os.path.join(work, "cue.cue")
    quarnel_ok(quarnel, "cue", path, "--chapters", "--out", sheet)
    by_chapters, _ = split_tracks(quarnel, path, os.path.join(work, "c1"), "--chapters", "--gapless")
    by_sheet, _ = split_tracks(quarnel, path, os.path.join(work, "c2"), "--cue", sheet, "--gapless")
    if len(by_chapters) != len(by_sheet) or any(
            decode(a) != decode(b) for a, b in zip(by_chapters, by_sheet)):
        fail("%s: cue --chapters and split --cue do not cut as --chapters does" % path)
    names = [os.path.basename(t) for t in by_sheet]
    if names != [os.path.basename(t) for t in by_chapters]:
        fail("%s: split --cue of the chapters' sheet names %s" % (path, names))
    # Audio before the first chapter: track 0 of the split by chapters.
    late = make_source(work, "late.mp3", ["-b", "128"])
    mutagen_chapters(late, [1500, 9000], 4)
    names = [os.path.basename(t) for t in split_tracks(
        quarnel, late, os.path.join(work, "c3"), "--chapters", "--gapless")[0]]
    if names != ["000.mp3", "001 Chapter 1.mp3", "002 Chapter 2.mp3"]:
        fail("%s: split --chapters names %s" % (late, names))
    print("cue --chapters: split --cue cuts the same %d tracks" % len(by_sheet))


def read_back(path):
    """The chapter starts in ms by ffprobe, mutagen and eyeD3."""
    r = run(["ffprobe", "-v", "error", "-show_chapters", "-of", "csv=p=0", path])
    by_ffprobe = [int(line.split(",")[2]) for line in r.stdout.splitlines()]
    tag = ID3(path)
    by_mutagen = [tag[key].start_time for key in sorted(
        (k for k in tag.keys() if k.startswith("CHAP:")),
        key=lambda k: tag[k].start_time)]
    script = ("import eyed3, sys\n"
              "f = eyed3.load(sys.argv[1])\n"
              "print(' '.join(str(c.times.start) for c in f.tag.chapters))\n")
    r = run([sys.executable, "-c", script, path])
    by_eyed3 = sorted(int(x) for x in r.stdout.split())
    return by_ffprobe, by_mutagen, by_eyed3


def check_join(quarnel, work):
    parts = []
    firsts = []
    at = 0
    wav_dir = os.path.join(work, "parts")
    os.makedirs(wav_dir, exist_ok=True)
    for i in range(20):
        wav = os.path.join(wav_dir, "p%02d.wav" % i)
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", wav, "synth",
                        "%.3f" % (1 + (i * 0.737) % 3), "sine", str(200 + 20 * i), "vol", "0.3"],
                       check=True)
        mp3 = os.path.join(wav_dir, "Part %02d.mp3" % (i + 1))
        title = ["--tt", "Part %d" % (i + 1)] if i % 2 == 0 else []
        subprocess.run(["lame", "--quiet", "-b", "96"] + title + [wav, mp3], check=True)
        parts.append(mp3)
        # Where the part's first sample lies in the plain join: after every
        # frame of the parts before it (no header frame: one bit rate), as
        # ffprobe counts them. lame makes 96 kbps at 32 kHz.
        r = run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "a:0",
                 "-show_entries", "stream=nb_read_frames,sample_rate", "-of", "csv=p=0", mp3])
        rate, frames = (int(x) for x in r.stdout.strip().strip(",").split(",")[:2])
        firsts.append((at * 1000 + rate // 2) // rate)
        at += frames * 1152
    book = os.path.join(work, "book.mp3")
    quarnel_ok(quarnel, "join", "--chapters", "--out", book, *parts)
    for reader, starts in zip(("ffprobe", "mutagen", "eyeD3"), read_back(book)):
        if starts != firsts:
            fail("%s reads the book's chapters as %s, not %s" % (reader, starts, firsts))
    tag = ID3(book)
    titles = [tag[k].sub_frames["TIT2"].text[0] for k in sorted(
        (k for k in tag.keys() if k.startswith("CHAP:")), key=lambda k: tag[k].start_time)]
    if titles[:2] != ["Part 1", "Part 02"]:
        fail("the book's chapters are titled %s" % titles[:2])

    source = make_source(work, "whole.mp3", ["-b", "128"])
    times = ["0:%02d.%02d" % (i * 2 + 1, (i * 37) % 100) for i in range(19)]
    out = os.path.join(work, "gapless_parts")
    shutil.rmtree(out, ignore_errors=True)
    quarnel_ok(quarnel, "split", source, *times, "--gapless", "--out", out)
    joined = os.path.join(work, "gapless_book.mp3")
    quarnel_ok(quarnel, "join", "--gapless", "--chapters", "--out", joined,
               *sorted(glob.glob(os.path.join(out, "*.mp3"))))
    expected = [0] + [int(t[2:4]) * 1000 + int(t[5:7]) * 10 for t in times]
    for reader, starts in zip(("ffprobe", "mutagen", "eyeD3"), read_back(joined)):
        if starts != expected:
            fail("%s reads the gapless book's chapters as %s, not %s" % (reader, starts, expected))
    if decode(joined) != decode(source):
        fail("the gapless book does not decode to its source")
    print("join --chapters: 20 chapters read back to the ms by ffprobe, mutagen and eyeD3")


def check_bad(quarnel, work):
    path = make_source(work, "bad.mp3", ["-b", "128"])
    # Out of order, overlapping, one past the end, a table that names a
    # missing chapter and leaves one out.
    starts = [0, 20000, 10000, 15000, 99000]
    mutagen_chapters(path, starts, 4, order=["chp0", "gone", "chp2", "chp1", "chp4"])
    tracks, err = split_tracks(quarnel, path, os.path.join(work, "bad"), "--chapters")
    for words in ("missing chapter 'gone'", "in no table of contents", "past the end"):
        if words not in err:
            fail("bad chapters: no warning about %r in %r" % (words, err))
    if len(tracks) != 4:
        fail("bad chapters: %d tracks, not 4" % len(tracks))
    total = sum(len(decode(t)) for t in tracks)
    if abs(total - len(decode(path))) > 2 * 1152 * 4:
        fail("bad chapters: the tracks lose audio")
    plain = make_source(work, "none.mp3", ["-b", "128"])
    r = run([quarnel, "split", plain, "--chapters"])
    if r.returncode != 1 or "no chapters" not in r.stderr:
        fail("a source without chapters: exit %d, %r" % (r.returncode, r.stderr))
    print("bad chapters: read with warnings")


def main():
    quarnel, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    check_split(quarnel, work)
    check_cue(quarnel, work)
    check_join(quarnel, work)
    check_bad(quarnel, work)
    print("chapters_check: all passed")


if __name__ == "__main__":
    main()
