#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/.

    make_corpus.py OUT [LAME]

Streams like the unit tests build (frames of every version, leading and
trailing tags, Xing, Info and VBRI frames, headers across boundaries), the
heads and tails of a few files that lame encodes, and texts for the time,
CUE and naming targets. Small files, so that the fuzzer mutates them fast.
The output is the same on every run, so it is made where the fuzzing runs
(fuzz/run.sh) rather than kept: fuzz/corpus/ holds only inputs made by
hand.
"""

import os
import random
import struct
import subprocess
import sys
import tempfile

RATES1 = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
RATES2 = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]
HZ = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000],
      0: [11025, 12000, 8000]}


def header(version=3, layer=1, index=9, sr=0, pad=0, mode=0):
    return bytes([0xFF, 0xE0 | version << 3 | layer << 1 | 1,
                  index << 4 | sr << 2 | pad << 1, mode << 6])


def frame(version=3, index=9, sr=0, pad=0, mode=0, fill=0x55, layer=1):
    rate = (RATES1 if version == 3 else RATES2)[index or 9] * 1000
    hz = HZ[version][sr]
    length = (144 if version == 3 else 72) * rate // hz + pad
    return header(version, layer, index, sr, pad, mode) + bytes([fill]) * (length - 4)


def xing(version=3, index=9, tag=b"Info", mode=0):
    f = bytearray(frame(version, index, mode=mode, fill=0))
    side = (32 if mode != 3 else 17) if version == 3 else (17 if mode != 3 else 9)
    f[4 + side:8 + side] = tag
    return bytes(f)


def id3v2(size, fill=0, footer=False):
    body = bytes([fill]) * size
    syncsafe = bytes([(size >> s) & 0x7F for s in (21, 14, 7, 0)])
    return b"ID3\x03\x00" + bytes([0x10 if footer else 0]) + syncsafe + body + \
        (b"3DI" + b"\x03\x00\x10" + syncsafe if footer else b"")


def id3v1(title=b"Title"):
    return b"TAG" + title.ljust(125, b"\0")


def ape(value, header=True, version=2000):
    item = struct.pack("<II", len(value), 0) + b"Title\0" + value
    size = len(item) + 32
    flags = 0x80000000 if header and version == 2000 else 0

    def frame_of(extra):
        return (b"APETAGEX" + struct.pack("<IIII", version, size, 1,
                                          flags | extra) + b"\0" * 8)
    head = frame_of(0x20000000) if flags else b""
    return head + item + frame_of(0)


def lyrics3(text, version=2):
    if version == 1:
        return b"LYRICSBEGIN" + text + b"LYRICSEND"
    body = b"LYRICSBEGIN" + b"LYR" + b"%05d" % len(text) + text
    return body + b"%06d" % len(body) + b"LYRICS200"


def vbri(frames=5):
    f = bytearray(frame(fill=0))
    f[36:62] = (b"VBRI" + struct.pack(">HHHIIHHHH", 1, 576, 75, 417 * frames,
                                       frames, 0, 1, 2, 1))
    return bytes(f)


def xing_full(tag=b"Xing", crc_late=False):
    f = bytearray(frame(fill=0))
    if crc_late:
        f[1] &= 0xFE  # protection bit clear: a CRC follows the header
    at = 38 if crc_late else 36
    fields = tag + struct.pack(">IIIx", 15, 6, 6 * 417)[:12] + bytes(range(100)) \
        + struct.pack(">I", 57) + b"LAME3.100" + bytes(12) + b"\x24\x03\xe8" \
        + bytes(4) + struct.pack(">I", 6 * 417) + bytes(4)
    f[at:at + len(fields)] = fields
    return bytes(f)


def streams():
    s = {}
    s["mpeg1_128"] = frame() * 6
    s["mpeg1_128_tag"] = frame() * 6 + id3v1()
    s["mpeg1_padded"] = b"".join(frame(pad=i % 2) for i in range(8))
    s["mpeg2_64"] = frame(2, 8) * 6
    s["mpeg25_80"] = frame(0, 9) * 6 + id3v1()
    s["mono_info"] = xing(3, 9, b"Info", 3) + frame(mode=3) * 5
    s["xing_vbr"] = xing(3, 9, b"Xing") + frame() * 5
    s["id3v2_lead"] = id3v2(600) + frame() * 5
    s["id3v2_footer"] = id3v2(300, 0xFF, True) + frame(2, 3) * 5
    s["id3v2_false_sync"] = id3v2(64, 0xFF) + b"\xff\xfb" + frame() * 4
    s["layer2"] = frame(layer=2) * 5
    s["free_format"] = frame(index=0) * 5
    s["header_at_1000"] = b"\0" * 1000 + frame() * 3
    s["junk_then_frames"] = bytes(random.Random(3).getrandbits(8)
                                  for _ in range(700)) + frame(index=5) * 5
    s["truncated_end"] = frame() * 4 + frame()[:57]
    s["header_in_last_bytes"] = frame() * 3 + b"\xff\xfb\x90"
    s["mixed_rates"] = frame(index=9) * 2 + frame(index=11) * 2 + frame(index=9) * 2
    s["tag_only"] = id3v1()
    s["short"] = b"\xff\xfb\x90\x00"
    s["ape_lyrics3_id3v1"] = frame() * 5 + ape(b"cover" * 50) + lyrics3(b"la") + id3v1()
    s["id3v1_ape"] = frame() * 5 + id3v1() + ape(b"x", False)
    s["apev1"] = frame() * 4 + ape(b"one", True, 1000) + id3v1()
    s["lyrics3v1"] = frame() * 4 + lyrics3(b"old words", 1) + id3v1()
    s["id3v24_appended"] = frame() * 4 + id3v2(200, 0x11, True)
    s["vbri"] = vbri() + frame() * 5
    s["xing_full_lame"] = xing_full() + frame() * 5
    s["crc_info_late"] = xing_full(b"Info", True) + frame() * 5
    s["chain_broken"] = frame() * 2 + bytes(random.Random(6).getrandbits(8)
                                            for _ in range(300)) + frame() * 4
    return s


def encoded(lame):
    """Heads and tails of real encodings: the Info frame, the first frames,
    the end with its tag."""
    out = {}
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "a.wav")
        rng = random.Random(5)
        samples = b"".join(struct.pack("<hh", rng.randint(-3000, 3000),
                                       rng.randint(-3000, 3000))
                           for _ in range(22050))
        with open(wav, "wb") as w:
            w.write(b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE")
            w.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100,
                                          44100 * 4, 4, 16))
            w.write(b"data" + struct.pack("<I", len(samples)) + samples)
        for name, opts in [("lame_cbr128", ["-b", "128", "--cbr", "--id3v1-only", "--tt", "T"]),
                           ("lame_mpeg2_32", ["-b", "32", "--cbr", "--resample", "16"]),
                           ("lame_vbr", ["-V", "4"])]:
            mp3 = os.path.join(tmp, name + ".mp3")
            try:
                subprocess.run([lame, "--quiet", *opts, wav, mp3], check=True)
            except (OSError, subprocess.CalledProcessError):
                return out
            data = open(mp3, "rb").read()
            out[name + "_head"] = data[:3000]
            out[name + "_tail"] = data[-1500:]
    return out


OUT = "."


def write(target, files):
    folder = os.path.join(OUT, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def syncsafe(n):
    return bytes([(n >> s) & 0x7F for s in (21, 14, 7, 0)])


def tag_seeds():
    """ID3v2 tags of each version and layout, APE and ID3v1 tags."""
    def tag(version, body, flags=0):
        return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body)) + body

    def v2(fid, data):
        return fid + len(data).to_bytes(3, "big") + data

    def v3(fid, data, status=0, fmt=0):
        return fid + len(data).to_bytes(4, "big") + bytes([status, fmt]) + data

    def v4(fid, data, status=0, fmt=0):
        return fid + syncsafe(len(data)) + bytes([status, fmt]) + data

    def ape(items, header):
        body = b"".join(len(v).to_bytes(4, "little") + b"\0\0\0\0" + k + b"\0" + v
                        for k, v in items)
        def block(flags):
            return (b"APETAGEX" + (2000).to_bytes(4, "little") +
                    (len(body) + 32).to_bytes(4, "little") +
                    len(items).to_bytes(4, "little") + flags.to_bytes(4, "little") +
                    bytes(8))
        return (block(0xA0000000) if header else b"") + body + block(0x80000000)

    text = b"\x01\xff\xfeS\x00o\x00n\x00g\x00"
    return {
        "v22": tag(2, v2(b"TT2", b"\0Title") + v2(b"TP1", b"\0Band") +
                   v2(b"TYE", b"\x001999") + v2(b"PIC", b"\0PNG\x03d\0\x89PNG") +
                   v2(b"COM", b"\0engd\0text") + bytes(16)),
        "v23_dates": tag(3, v3(b"TIT2", text) + v3(b"TYER", b"\x002001") +
                         v3(b"TDAT", b"\x002412") + v3(b"TIME", b"\x001830") +
                         v3(b"TLEN", b"\x0012345", 0x40) + v3(b"TXXX", b"\0replaygain_track_gain\0-1 dB")),
        "v23_unsync_extended": tag(3, (10).to_bytes(4, "big") + bytes(10) +
                                   v3(b"APIC", b"\0image/jpeg\0\x03\0\xff\x00\xd8\xff\x00\xe0"),
                                   0xC0),
        "v23_compressed": tag(3, v3(b"COMM", (100).to_bytes(4, "big") + b"\x81\x07x\x9c", 0, 0xE0) +
                              v3(b"TPE1", b"\0A")),
        "v24_flags": tag(4, v4(b"TIT2", syncsafe(5) + b"\x03\xff\x00\xfe\x00ab", 0, 0x03) +
                         v4(b"CHAP", b"ch1\0" + bytes(16)) + v4(b"TRCK", b"\x033/9") +
                         v4(b"COMM", b"\x03XXXiTunSMPB\0 00000000 00000210"), 0x10) +
                     b"3DI\x04\x00\x10" + syncsafe(0),
        "v24_extended_plain_size": tag(4, syncsafe(6) + b"\x01\x00" + b"TIT2" +
                                       (200).to_bytes(4, "big") + b"\0\0\0" + b"x" * 199, 0x40),
        "ape_id3v1": ape([(b"Title", b"Tr\xc3\xa4ck"), (b"ARTIST", b"A\0B"),
                          (b"Year", b"2010")], True) +
                     b"TAG" + b"Title".ljust(30, b"\0") + b"Artist".ljust(30, b" ") +
                     bytes(30) + b"1999" + b"Comment".ljust(28, b"\0") + b"\0\x03\x11",
    }


def chapter_seeds():
    """Tags with chapters: ordered tables, nested ones, and faults."""
    def tag(version, body):
        return b"ID3" + bytes([version, 0, 0]) + syncsafe(len(body)) + body

    def frame(version, fid, data):
        size = len(data).to_bytes(4, "big") if version == 3 else syncsafe(len(data))
        return fid + size + b"\0\0" + data

    def chap(version, cid, start, end, title=b"", offset=0xFFFFFFFF):
        sub = frame(version, b"TIT2", b"\3" + title) if title else b""
        return frame(version, b"CHAP", cid + b"\0" + start.to_bytes(4, "big") +
                     end.to_bytes(4, "big") + offset.to_bytes(4, "big") +
                     (0xFFFFFFFF).to_bytes(4, "big") + sub)

    def ctoc(version, tid, flags, entries):
        return frame(version, b"CTOC", tid + b"\0" + bytes([flags, len(entries)]) +
                     b"".join(e + b"\0" for e in entries))

    return {
        "ordered_v24": tag(4, chap(4, b"a", 0, 1000, b"One") + chap(4, b"b", 1000, 2000, b"Two") +
                           ctoc(4, b"toc", 3, [b"a", b"b"])),
        "nested_v23": tag(3, chap(3, b"a", 0, 1000, b"One") + chap(3, b"b", 1000, 2000) +
                          ctoc(3, b"toc", 3, [b"sub", b"b"]) + ctoc(3, b"sub", 1, [b"a", b"sub"])),
        "faults": tag(4, chap(4, b"a", 5000, 1000, b"Back") + chap(4, b"a", 0, 1, b"Twice") +
                      chap(4, b"c", 800, 9000, b"Overlap", 123456) +
                      ctoc(4, b"toc", 3, [b"gone", b"c", b"a"])),
        "no_table": tag(4, chap(4, b"z", 3000, 4000) + chap(4, b"y", 0, 3000)),
    }


def boundary_seed(stream, index=9, kbps=128, first=0, equal=False, times=(100,)):
    # FuzzedDataProvider takes the numbers from the end of the data: the
    # stream comes first and the job's values follow, read back to front.
    def u(v, n):
        return v.to_bytes(n, "little")[::-1]
    tail = u(index + 1, 1) + u(kbps, 2) + u(first + 2, 2) + bytes([1 if equal else 0])
    tail += bytes([len(times)])
    for t in times:
        tail += b"\x01" + u(t, 2)
    tail += b"\x00" + u(0, 3)
    return stream + tail[::-1]


def main():
    global OUT
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    OUT = sys.argv[1]
    lame = sys.argv[2] if len(sys.argv) > 2 else "lame"
    mp3 = streams()
    mp3.update(encoded(lame))
    write("probe", mp3)
    write("id3", mp3)
    write("id3v2", tag_seeds())
    write("chapters", chapter_seeds())
    write("level_scan", {name: data[:20000] for name, data in mp3.items()})
    write("tags", mp3)
    write("stream_map", mp3)
    write("header_frame", {name: data[:3000] for name, data in mp3.items()
                           if data[:1] == b"\xff"})
    write("boundary", {
        name: boundary_seed(data) for name, data in mp3.items()})
    # The split's few numbers come from the end of the data: a stream's last
    # bytes serve, and a tag or a frame gives plenty of times.
    write("split_run", mp3)
    # The walked split takes its job's values from the end the same way.
    write("walk_split", mp3)
    write("split_times", {
        "plain": "4:00", "full": "004:05.50", "largest": "999:59.99",
        "short_hundredths": "1:02.5", "zero": "0:00.50", "negative": "-1:00",
        "seconds_60": "1:60", "long": "1234:56.78", "space": " 3: 4. 5",
        "ms_big": b"\xff\xff\xff\x7f".decode("latin-1"),
    })
    write("cue_sheet", {
        "album": 'FILE "album.mp3" MP3\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n'
                 '  TRACK 02 AUDIO\r\n    REM QUARNEL_TIME 004:00.00\r\n'
                 '    INDEX 00 03:58:00\r\n    INDEX 01 04:00:00\r\n'
                 '  TRACK 03 AUDIO\r\n    INDEX 01 10:00:37\r\n',
        "two_files": 'FILE "a.mp3" MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n'
                     'TRACK 02 AUDIO\nINDEX 01 01:00:00\nFILE "b.mp3" MP3\n'
                     'TRACK 03 AUDIO\nINDEX 01 00:30:00\n',
        "bad_frames": 'FILE "a.mp3" MP3\nTRACK 01 AUDIO\nINDEX 01 00:10:75\n',
        "bom": '\ufeffFILE "Ä.mp3" MP3\rTRACK 02 AUDIO\rINDEX 01 9999:59:74\r',
        "utf16": b"\xff\xfe" + 'FILE "x.mp3" MP3\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n'
                 .encode("utf-16-le"),
    })
    write("arguments", {
        "split": "song.mp3\x004:00\x0010:00.50\x00--out\x00parts/",
        "equal": "--equal\x00song.mp3\x005:00\x00--name=%track% %file%",
        "dashes": "--\x00-odd.mp3\x00-\x00--out",
    })
    write("track_names", {
        "default": "%file% - %track%\x00C:\\Tracks\\\x00C:\\Audio\\Live Set.mp3",
        "tokens_twice": "%track%%track%%file%\x00\x00/music/a.b.mp3",
        "long": "x" * 256 + "\x00" + "d/" * 100 + "\x00" + "s" * 300,
        "refused": 'a:b*c?"<>|\x00/out/\x00/in/.hidden',
    })


if __name__ == "__main__":
    main()
