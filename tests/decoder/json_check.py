#!/usr/bin/env python3
"""--json of quarnel probe and silence, and of --dry-run, read as a script
reads it:

    json_check.py QUARNEL FIXTURES WORK_FOLDER

Each run prints one JSON document and nothing else on standard output. Its
fields are those of the text output, times in seconds and samples: the
decoded length is the samples that ffmpeg decodes, the chapters' starts are
ffprobe's, and the silences are those of the text listing. Linux only (the
decoders are Linux programs).
"""

import json
import os
import re
import shutil
import subprocess
import sys


def run(*args):
    return subprocess.run(args, capture_output=True, text=True)


def document(faults, *args):
    """The one JSON document that `args` print, or None."""
    done = run(*args)
    if done.returncode != 0:
        faults.append(f"{' '.join(args[1:])}: exit {done.returncode}: {done.stderr.strip()}")
        return None
    try:
        return json.loads(done.stdout)
    except json.JSONDecodeError as e:
        faults.append(f"{' '.join(args[1:])}: no JSON document ({e}): {done.stdout!r}")
        return None


def decoded_samples(path):
    """The samples per channel that ffmpeg decodes from `path`."""
    pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-"],
                         capture_output=True, check=True).stdout
    return len(pcm) // 2


def text_fields(quarnel, path):
    """The probe's text lines as "name: value"."""
    out = run(quarnel, "probe", path).stdout
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line and
                not line.startswith(" "))


def main():
    quarnel, fixtures, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    faults = []

    for name in ("cbr128.mp3", "cbr128_id3v1.mp3", "vbr.mp3", "vbr_noxing.mp3",
                 "mpeg2_64_id3v1.mp3", "cbr160_noinfo.mp3"):
        path = os.path.join(fixtures, name)
        probe = document(faults, quarnel, "probe", "--json", path)
        if probe is None:
            continue
        text = text_fields(quarnel, path)
        rate = probe["sample_rate_hz"]
        first = int(text["First Frame"])
        if probe["file"] != path or probe["first_frame"] != first or \
                probe["id3v1_tag"] != (text["ID3v1 Tag"] == "yes"):
            faults.append(f"{name}: probe --json {probe} against the text {text}")
        kbps = probe.get("bit_rate_kbps", probe.get("average_bit_rate_kbps"))
        if str(kbps) not in text["Bit Rate"]:
            faults.append(f"{name}: bit rate {kbps}, the text {text['Bit Rate']!r}")
        length = probe["audio_length"]
        m = re.match(r"(?:about )?(\d+):(\d\d)\.(\d\d) \((\d+) bytes\)", text["Audio Length"])
        if not m or abs(length["seconds"] - (int(m[1]) * 60 + int(m[2]) + int(m[3]) / 100)) > 1e-9 \
                or probe["audio_bytes"] != int(m[4]):
            faults.append(f"{name}: audio length {length}, the text {text['Audio Length']!r}")
        if "samples" in length and length["samples"] % 576:
            faults.append(f"{name}: {length['samples']} samples are no whole frames")
        if "decoded_length" in probe:
            decoded = probe["decoded_length"]
            if decoded["samples"] != decoded_samples(path) or \
                    abs(decoded["seconds"] - decoded["samples"] / rate) > 1e-6:
                faults.append(f"{name}: decoded length {decoded}, ffmpeg decodes "
                              f"{decoded_samples(path)} samples")
        if probe["chapters"] != []:
            faults.append(f"{name}: chapters {probe['chapters']}")

    # A name with what JSON escapes comes back as it is.
    odd = os.path.join(work, 'a "quoted"\\back\tslash.mp3')
    shutil.copy(os.path.join(fixtures, "cbr128.mp3"), odd)
    probe = document(faults, quarnel, "probe", "--json", odd)
    if probe is not None and probe["file"] != odd:
        faults.append(f"the name {odd!r} comes back as {probe['file']!r}")

    # Chapters: a join of three parts gives one each.
    piece = os.path.join(fixtures, "cbr128.mp3")
    book = os.path.join(work, "book.mp3")
    subprocess.run([quarnel, "join", "-q", "--chapters", "--gapless", "--out", book,
                    piece, piece, piece], check=True)
    probe = document(faults, quarnel, "probe", "--json", book)
    listed = run("ffprobe", "-v", "error", "-show_chapters", "-of", "json", book).stdout
    by_ffprobe = json.loads(listed)["chapters"]
    if probe is not None:
        got = [(c["number"], c["start"]["seconds"], c["end"]["seconds"], c["title"])
               for c in probe["chapters"]]
        want = [(k + 1, float(c["start_time"]), float(c["end_time"]), c["tags"]["title"])
                for k, c in enumerate(by_ffprobe)]
        if len(got) != 3 or got != want:
            faults.append(f"chapters {got}, ffprobe {want}")
        for c in probe["chapters"]:
            if c["start"]["samples"] != round(c["start"]["seconds"] * probe["sample_rate_hz"]):
                faults.append(f"chapter {c}: samples and seconds differ")

    # --dry-run --json: the tracks a gapless split would write add up to
    # the samples that ffmpeg decodes from the source, and they are the
    # files the split then writes; a gapless join of them, planned, is as
    # long as the file that the join writes, decoded.
    tracks_dir = os.path.join(work, "tracks")
    args = [quarnel, "split", book, "0:15", "0:33.33", "--gapless", "--out", tracks_dir]
    plan = document(faults, *args, "--dry-run", "--json")
    if plan is not None:
        listed = plan["sources"][0]["tracks"]
        total = sum(t["length"]["samples"] for t in listed)
        if os.path.exists(tracks_dir) or total != decoded_samples(book) or \
                [t["start"]["samples"] for t in listed][1:] != [15 * 44100, 1469853]:
            faults.append(f"split --dry-run: {listed}, ffmpeg decodes {decoded_samples(book)}")
        written = run(*args).stdout.splitlines()
        if [t["name"] for t in listed] != written:
            faults.append(f"split --dry-run names {[t['name'] for t in listed]}, written {written}")
        joined = os.path.join(work, "joined.mp3")
        plan = document(faults, quarnel, "join", "--gapless", "--dry-run", "--json", "--out",
                        joined, *written)
        subprocess.run([quarnel, "join", "-q", "--gapless", "--out", joined, *written], check=True)
        if plan is not None and plan["length"]["samples"] != decoded_samples(joined):
            faults.append(f"join --dry-run: {plan['length']}, ffmpeg decodes "
                          f"{decoded_samples(joined)}")

    # Silences: 3 s of tone, 3 s of silence, 3 s of tone.
    wav, side = os.path.join(work, "side.wav"), os.path.join(work, "side.mp3")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=3,apad=pad_dur=3[a];sine=frequency=660:"
                    "duration=3[b];[a][b]concat=n=2:v=0:a=1", "-ar", "44100", wav], check=True)
    subprocess.run(["lame", "--quiet", "-b", "128", wav, side], check=True)
    sheet = os.path.join(work, "side.cue")
    silence = document(faults, quarnel, "silence", "--json", "--cue", sheet, side)
    listing = run(quarnel, "silence", side).stdout.split()
    if silence is not None:
        spans = silence["silences"]
        rate = silence["sample_rate_hz"]
        if len(spans) != 1 or len(listing) != 4 or silence.get("cue") != sheet or \
                not os.path.exists(sheet):
            faults.append(f"silence --json {silence}, the text {listing}")
        for s in spans:
            for key, shown in zip(("start", "end", "length"), listing[1:]):
                m = re.fullmatch(r"(\d+):(\d\d)\.(\d{3})", shown)
                ms = (int(m[1]) * 60 + int(m[2])) * 1000 + int(m[3])
                if round(s[key]["samples"] * 1000 / rate) != ms or \
                        abs(s[key]["seconds"] - s[key]["samples"] / rate) > 1e-6:
                    faults.append(f"silence {key} {s[key]}, the text {shown}")
        if not 2.9 < spans[0]["length"]["seconds"] < 3.1 if spans else True:
            faults.append(f"the silence is not 3 s long: {spans}")

    for fault in faults:
        print(fault)
    print("probe --json and silence --json read back")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
