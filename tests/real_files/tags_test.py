#!/usr/bin/env python3
"""Splits real MP3 files that common taggers have tagged with `quarnel split
--tags` and reads every track's tags back with other readers: mutagen
(python3-mutagen) for every frame, ffprobe for title and track number,
eyeD3 for the titles from a CUE sheet; ffmpeg decodes every track as
cleanly as its source.

    tags_test.py QUARNEL FIXTURES WORK_FOLDER

FIXTURES is the folder that tests/fixtures/make_fixtures.py fills. The
sources are its 20 s files, tagged here by mid3v2, id3v2, eyeD3 (ID3v2.3
and 2.4) and mutagen (ID3v2.3, 2.4 and APEv2); an ID3v2.2 tag, an
unsynchronised ID3v2.3 tag and an appended ID3v2.4 tag are built byte by
byte, as no tagger at hand writes them. Exits non-zero, naming what differs.
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys

import mutagen.apev2
import mutagen.id3 as id3

QUARNEL, FIXTURES, WORK = sys.argv[1:4]
with open(os.path.join(FIXTURES, "cover.png"), "rb") as cover:
    PICTURE = cover.read()  # a real picture, with 0xFF bytes to unsynchronise
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def syncsafe(n):
    return bytes([(n >> s) & 0x7F for s in (21, 14, 7, 0)])


def unsynchronise(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] & 0xE0 == 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)


def with_tag(name, source, tag_bytes):
    path = os.path.join(WORK, name + ".mp3")
    with open(source, "rb") as f:
        audio = f.read()
    with open(path, "wb") as f:
        f.write(tag_bytes + audio)
    return path


def copy_of(name, source):
    path = os.path.join(WORK, name + ".mp3")
    shutil.copyfile(source, path)
    return path


def v22_tag():
    def frame(fid, data):
        return fid + len(data).to_bytes(3, "big") + data
    body = (frame(b"TT2", b"\x00Whole 2.2") + frame(b"TP1", b"\x01\xff\xfeA\x00r\x00t\x00") +
            frame(b"TAL", b"\x00Album") + frame(b"TYE", b"\x001987") +
            frame(b"TRK", b"\x003/12") + frame(b"TLE", b"\x0020000") +
            frame(b"COM", b"\x00engd\x00note") +
            frame(b"PIC", b"\x00PNG\x03front\x00" + PICTURE))
    return b"ID3\x02\x00\x00" + syncsafe(len(body)) + body


def v23_unsynchronised_tag():
    def frame(fid, data):
        return fid + len(data).to_bytes(4, "big") + b"\x00\x00" + data
    body = (frame(b"TIT2", b"\x00Whole 2.3u") + frame(b"TYER", b"\x002010") +
            frame(b"TDAT", b"\x000203") + frame(b"TIME", b"\x002359") +
            frame(b"APIC", b"\x00image/png\x00\x03\x00" + PICTURE) + bytes(100))
    body = unsynchronise(body)
    return b"ID3\x03\x00\x80" + syncsafe(len(body)) + body


def appended_v24_tag():
    """A 2.4 tag with its footer, after the audio, as some taggers append."""
    def frame(fid, data):
        return fid + syncsafe(len(data)) + b"\x00\x00" + data
    body = frame(b"TIT2", b"\x03Appended") + frame(b"TPE1", b"\x03Tail")
    return (b"ID3\x04\x00\x10" + syncsafe(len(body)) + body +
            b"3DI\x04\x00\x10" + syncsafe(len(body)))


def tag_with_mutagen(path, version):
    tags = id3.ID3()
    tags.add(id3.TIT2(encoding=3, text="Wh\u00f6le"))
    tags.add(id3.TPE1(encoding=1, text="Artist"))
    tags.add(id3.TALB(encoding=3, text="Album"))
    tags.add(id3.TDRC(encoding=3, text="2003-04-05T06:07"))
    tags.add(id3.TRCK(encoding=3, text="5/9"))
    tags.add(id3.TLEN(encoding=3, text="20000"))
    tags.add(id3.TCON(encoding=3, text="Rock"))
    tags.add(id3.APIC(encoding=3, mime="image/png", type=3, desc="front", data=PICTURE))
    tags.add(id3.USLT(encoding=3, lang="eng", desc="", text="la la"))
    tags.add(id3.COMM(encoding=3, lang="eng", desc="", text="a comment"))
    tags.add(id3.COMM(encoding=0, lang="eng", desc="iTunSMPB",
                      text=" 00000000 00000210 000003C0 0000000000000000"))
    tags.add(id3.COMM(encoding=0, lang="eng", desc="iTunNORM", text=" 000003E8"))
    tags.add(id3.TXXX(encoding=3, desc="replaygain_track_gain", text="-6.20 dB"))
    tags.add(id3.TXXX(encoding=3, desc="REPLAYGAIN_ALBUM_PEAK", text="0.98"))
    tags.add(id3.TXXX(encoding=3, desc="MusicBrainz Album Id", text="0123"))
    tags.add(id3.POPM(email="me@example.org", rating=200, count=3))
    tags.add(id3.CHAP(element_id="ch1", start_time=0, end_time=10000,
                      sub_frames=[id3.TIT2(encoding=3, text="Chapter")]))
    tags.add(id3.CTOC(element_id="toc", flags=id3.CTOCFlags.TOP_LEVEL,
                      child_element_ids=["ch1"]))
    tags.add(id3.SYLT(encoding=3, lang="eng", format=2, type=1, desc="",
                      text=[("la", 1000)]))
    tags.add(id3.ETCO(format=2, events=[(3, 1000)]))
    tags.add(id3.RVA2(desc="track", channel=1, gain=-3.0, peak=0.9))
    tags.save(path, v2_version=version)


# Each case: a source, what every track must show, what no track may have.
COMMON_GONE = ["TLEN", "CHAP", "CTOC", "SYLT", "ETCO", "RVA2", "TYER", "TDAT", "TIME"]
sources = []

os.makedirs(WORK, exist_ok=True)
plain = os.path.join(FIXTURES, "cbr128.mp3")

path = copy_of("mutagen_v24", plain)
tag_with_mutagen(path, 4)
sources.append((path, {"TIT2": "Wh\u00f6le", "TPE1": "Artist", "TDRC": "2003-04-05 06:07",
                       "TCON": "Rock", "TXXX:MusicBrainz Album Id": "0123",
                       "COMM::eng": "a comment", "USLT::eng": "la la"},
                COMMON_GONE + ["COMM:iTunSMPB:eng", "COMM:iTunNORM:eng",
                               "TXXX:replaygain_track_gain", "TXXX:REPLAYGAIN_ALBUM_PEAK"],
                True))

path = copy_of("mutagen_v23", plain)
tag_with_mutagen(path, 3)  # TDRC is written as TYER, TDAT and TIME
sources.append((path, {"TIT2": "Wh\u00f6le", "TDRC": "2003-04-05 06:07",
                       "TXXX:MusicBrainz Album Id": "0123"},
                COMMON_GONE + ["COMM:iTunSMPB:eng", "TXXX:replaygain_track_gain"], True))

path = copy_of("mid3v2", plain)
run("mid3v2", "-t", "Whole", "-a", "Band", "-A", "Record", "-y", "1999", "-T", "7/8",
    "--TLEN", "20000", "-c", "Nice", path)
sources.append((path, {"TIT2": "Whole", "TPE1": "Band", "TALB": "Record", "TDRC": "1999",
                       "COMM::eng": "Nice"}, ["TLEN"], False))

path = copy_of("id3v2_tool", os.path.join(FIXTURES, "cbr128_id3v1.mp3"))
run("id3v2", "-2", "-t", "Whole 2.3", "-a", "Tool", "-y", "2005", "-T", "2", path)
sources.append((path, {"TIT2": "Whole 2.3", "TPE1": "Tool", "TDRC": "2005"}, ["TYER"], False))

path = copy_of("eyed3_v23", plain)
run("eyeD3", "--quiet", "--to-v2.3", "-t", "Eye", "-a", "D3", "-n", "1", "-N", "2",
    "--add-comment", "eyed:c", path)
sources.append((path, {"TIT2": "Eye", "TPE1": "D3", "COMM:c:eng": "eyed"}, [], False))

path = copy_of("eyed3_v24", plain)
run("eyeD3", "--quiet", "-t", "Eye 4", "-a", "D3", "-n", "3", "-N", "4", path)
sources.append((path, {"TIT2": "Eye 4", "TPE1": "D3"}, [], False))

sources.append((with_tag("v22", plain, v22_tag()),
                {"TIT2": "Whole 2.2", "TPE1": "Art", "TALB": "Album", "TDRC": "1987",
                 "COMM:d:eng": "note"}, ["TLEN", "TYER"], True))
sources.append((with_tag("v23_unsync", plain, v23_unsynchronised_tag()),
                {"TIT2": "Whole 2.3u", "TDRC": "2010-03-02 23:59"}, COMMON_GONE, True))

path = copy_of("appended_v24", plain)
with open(path, "ab") as f:
    f.write(appended_v24_tag())
sources.append((path, {"TIT2": "Appended", "TPE1": "Tail"}, [], False))

# APEv2 (mutagen puts it before the ID3v1 tag) fills what it has; ID3v1
# gives the rest.
path = copy_of("ape_id3v1", os.path.join(FIXTURES, "cbr128_id3v1.mp3"))
ape = mutagen.apev2.APEv2()
ape["Title"] = "Ape Title"
ape["Album"] = "Ape \u00c4lbum"
ape["Year"] = "2020"
ape["Cover Art (Front)"] = mutagen.apev2.APEValue(b"front.png\0" + PICTURE, mutagen.apev2.BINARY)
ape.save(path)
sources.append((path, {"TIT2": "Ape Title", "TPE1": "Quarnel", "TALB": "Ape \u00c4lbum",
                       "TDRC": "2020"}, [], False))

# ID3v1 only (lame's), and the tracks keep it as their ID3v1 tag too.
sources.append((copy_of("id3v1_only", os.path.join(FIXTURES, "cbr128_id3v1.mp3")),
                {"TIT2": "Quarnel Fixture", "TPE1": "Quarnel"}, [], False))

CUE = ('PERFORMER "Sheet Band"\nTITLE "Sheet Album"\nFILE "x.mp3" MP3\n'
       '  TRACK 01 AUDIO\n    TITLE "Intro"\n    INDEX 01 00:05:00\n'
       '  TRACK 02 AUDIO\n    TITLE "Song: Two?"\n    PERFORMER "Guest"\n'
       '    INDEX 01 00:12:00\n')
cue_path = os.path.join(WORK, "sheet.cue")
with open(cue_path, "w", encoding="utf-8") as f:
    f.write(CUE)


def split(source, out, *extra):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    run(QUARNEL, "split", source, "--out", out, *extra)
    return sorted(os.path.join(out, n) for n in os.listdir(out))


def id3_end(data):
    if data[:3] != b"ID3":
        return 0
    size = 0
    for b in data[6:10]:
        size = size << 7 | b
    return 10 + size + (10 if data[5] & 0x10 else 0)


def text_of(frame):
    if isinstance(frame, id3.TDRC):
        return str(frame.text[0])
    if hasattr(frame, "text"):
        return str(frame.text[0]) if isinstance(frame.text, list) else str(frame.text)
    return None


def ffprobe_tags(path):
    out = run("ffprobe", "-v", "error", "-show_entries", "format_tags=title,track,artist",
              "-of", "json", path)
    return {k.lower(): v for k, v in json.loads(out).get("format", {}).get("tags", {}).items()}


def decode_errors(path):
    """What ffmpeg says decoding the audio, its addresses left out: a
    track must decode cleanly, or as its source does (the fixtures' cover is
    no real picture, which ffmpeg's probe notes)."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "null", "-"],
                          capture_output=True, text=True)
    return done.returncode, re.sub(r" @ 0x[0-9a-f]+", "", done.stderr).strip()


tracks_checked = 0


def check_split(source, expect, gone, has_picture, *extra):
    """Splits `source` at 0:08 and 0:15 tagged (the default) and with
    --no-tags, with the options `extra`, and checks every tagged track."""
    global tracks_checked
    name = " ".join([os.path.basename(source)] + list(extra))
    folder = os.path.basename(source) + "".join(extra)
    with open(source, "rb") as f:
        data = f.read()
    v1 = data[-128:] if data[-128:-125] == b"TAG" else b""
    untagged = split(source, os.path.join(WORK, "plain_" + folder), "0:08", "0:15",
                     "--no-tags", *extra)
    tagged = split(source, os.path.join(WORK, "tags_" + folder), "0:08", "0:15", *extra)
    source_errors = decode_errors(source)
    check(len(tagged) == 3 == len(untagged), f"{name}: {len(tagged)} tracks")
    for k, (track, reference) in enumerate(zip(tagged, untagged)):
        what = f"{name} track {k + 1}"
        tracks_checked += 1
        with open(track, "rb") as f:
            got = f.read()
        with open(reference, "rb") as f:
            ref = f.read()
        # The audio is that of the track without tags; the ID3v1 tag is the
        # one that track ends with, the source's, with the track number
        # (ID3v1.1) in it.
        ref_v1 = ref[-128:] if ref[-128:-125] == b"TAG" else b""
        check(not v1 or ref_v1 == v1, f"{what}: ID3v1 is not the source's")
        end = len(got) - len(ref_v1)
        check(got[id3_end(got):end] == ref[:len(ref) - len(ref_v1)], f"{what}: audio differs")
        check(not ref_v1 or got[end:] == ref_v1[:125] + bytes([0, k + 1]) + ref_v1[127:],
              f"{what}: ID3v1 is not numbered")
        tags = id3.ID3(track)
        check(tags.version == (2, 4, 0), f"{what}: version {tags.version}")
        check(str(tags.get("TRCK")) == f"{k + 1}/3", f"{what}: TRCK {tags.get('TRCK')}")
        for key, value in expect.items():
            check(key in tags and text_of(tags[key]) == value,
                  f"{what}: {key} is {text_of(tags[key]) if key in tags else None!r}, not {value!r}")
        for key in gone:
            check(key not in tags, f"{what}: {key} kept")
        if has_picture:
            pictures = tags.getall("APIC")
            check(len(pictures) == 1 and pictures[0].data == PICTURE, f"{what}: picture differs")
        errors = decode_errors(track)
        check(errors == (0, "") or errors == source_errors,
              f"{what}: ffmpeg decodes with {errors!r}")
        probe = ffprobe_tags(track)
        check(probe.get("title") == expect["TIT2"] and probe.get("track") == f"{k + 1}/3",
              f"{what}: ffprobe reads {probe}")


for source, expect, gone, has_picture in sources:
    check_split(source, expect, gone, has_picture)

# Walked splits write each tag once the number of tracks is known: a VBR
# source, and --gapless on a constant bit rate.
vbr = copy_of("mutagen_vbr", os.path.join(FIXTURES, "vbr.mp3"))
tag_with_mutagen(vbr, 4)
check_split(vbr, *sources[0][1:])
check_split(sources[0][0], *sources[0][1:], "--gapless")

# With a CUE sheet: the sheet's texts in the tags and the names; the part
# before the sheet's first track has none of them but the album.
# Every cut from the sheet: the tracks take its numbers, the part before its
# first track is track 0.
source = sources[2][0]
tagged = split(source, os.path.join(WORK, "cue"), "--cue", cue_path,
               "--name", "%track% %performer% - %title%")
names = [os.path.basename(t) for t in tagged]
check(names == ["000.mp3", "001 Sheet Band - Intro.mp3", "002 Guest - Song_ Two_.mp3"],
      f"CUE names {names}")
want = [("Whole", "Band"), ("Intro", "Sheet Band"), ("Song: Two?", "Guest")]
for k, track in enumerate(tagged):
    tags = id3.ID3(track)
    tracks_checked += 1
    check((str(tags["TIT2"]), str(tags["TPE1"])) == want[k] and
          str(tags["TALB"]) == "Sheet Album" and str(tags["TRCK"]) == f"{k}/2",
          f"CUE track {k}: {tags.pprint()}")
    # eyeD3, a third reader, on the same tracks.
    shown = run("eyeD3", "--no-color", track)
    check(f"title: {want[k][0]}" in shown, f"CUE track {k + 1}: eyeD3 shows {shown}")

# A join keeps the first input's tag but what describes that input alone:
# the joined file is longer, its chapters, timed frames and loudness are not
# its own, nor, of a numbered track, its number and title. The audio after
# the tag is what a join without the tag gives.
for source, expect, gone, has_picture in sources[:2]:
    if "TRCK" in id3.ID3(source):
        expect = {key: value for key, value in expect.items() if key != "TIT2"}
        gone = gone + ["TRCK", "TIT2"]
    joined = os.path.join(WORK, "joined_" + os.path.basename(source))
    bare = os.path.join(WORK, "bare_" + os.path.basename(source))
    run(QUARNEL, "join", "--out", joined, source, plain)
    run(QUARNEL, "join", "--out", bare, plain, plain)
    tags = id3.ID3(joined)
    what = f"join of {os.path.basename(source)}"
    for key, value in expect.items():
        check(key in tags and text_of(tags[key]) == value,
              f"{what}: {key} is {text_of(tags[key]) if key in tags else None!r}, not {value!r}")
    for key in gone:
        check(key not in tags, f"{what}: {key} kept")
    check(len(tags.getall("APIC")) == 1, f"{what}: picture lost")
    with open(joined, "rb") as f:
        got = f.read()
    with open(bare, "rb") as f:
        ref = f.read()
    check(got[id3_end(got):] == ref[id3_end(ref):], f"{what}: audio differs")

# A sheet in Latin-1, as many rippers write it: the titles reach the names
# and the tags as the characters they are.
latin1_path = os.path.join(WORK, "latin1.cue")
with open(latin1_path, "wb") as f:
    f.write('PERFORMER "Bj\u00f6rk"\nTITLE "D\u00e9j\u00e0 vu"\nFILE "x.mp3" MP3\n'
            '  TRACK 01 AUDIO\n    TITLE "Caf\u00e9 Ol\u00e9"\n    INDEX 01 00:00:00\n'
            '  TRACK 02 AUDIO\n    TITLE "\u00dcbermut \u00bd"\n    INDEX 01 00:09:00\n'
            .encode("latin-1"))
tagged = split(os.path.join(FIXTURES, "cbr128_id3v1.mp3"), os.path.join(WORK, "latin1"),
               "--cue", latin1_path, "--name", "%track% %title%")
names = [os.path.basename(t) for t in tagged]
titles = ["Caf\u00e9 Ol\u00e9", "\u00dcbermut \u00bd"]
check(names == [f"00{k + 1} {t}.mp3" for k, t in enumerate(titles)], f"Latin-1 names {names!r}")
for k, track in enumerate(tagged):
    tracks_checked += 1
    tags = id3.ID3(track)
    check(str(tags.get("TIT2")) == titles[k] and str(tags.get("TPE1")) == "Bj\u00f6rk" and
          str(tags.get("TALB")) == "D\u00e9j\u00e0 vu" and str(tags.get("TRCK")) == f"{k + 1}/2",
          f"Latin-1 track {k + 1}: {tags.pprint()}")
    probe = ffprobe_tags(track)
    check(probe.get("title") == titles[k] and probe.get("track") == f"{k + 1}/2",
          f"Latin-1 track {k + 1}: ffprobe reads {probe}")
    # The ID3v1 tag, as mutagen reads it: the sheet's title, performer and
    # album, as in the ID3v2 tag.
    with open(track, "rb") as f:
        v1 = f.read()[-128:]
    v1_frames = id3.ParseID3v1(v1)
    check(str(v1_frames.get("TIT2")) == titles[k] and str(v1_frames.get("TPE1")) == "Bj\u00f6rk"
          and str(v1_frames.get("TALB")) == "D\u00e9j\u00e0 vu" and v1[126] == k + 1,
          f"Latin-1 track {k + 1}: ID3v1 {v1_frames}")

print(f"{len(sources)} tagged sources, {tracks_checked} tracks read back;",
      f"{len(failures)} failures")
sys.exit(1 if failures else 0)
