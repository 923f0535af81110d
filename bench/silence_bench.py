#!/usr/bin/env python3
"""Finding silences, and splitting by chapters, against the peers.

  bench/silence_bench.py [--work DIR] [--quarnel PATH] [--size BYTES]
                         [--rounds N] [--cores LIST]

Silences: a file of about --size bytes (default 1 GB, about 17 hours at
128 kbps) made by joining copies of a lame encoding of music-like pieces
with pauses of 2.1 to 2.6 s at -65 dB, scanned at -50 dB for pauses of at
least 2 s by quarnel silence, ffmpeg (-af silencedetect -f null -) and
mp3splt (-s -P, pretend: no files). Every round runs the three one after
the other (paired), on all processors and under taskset on --cores
(default 0,1). The figures are each tool's median wall time, its peak
resident memory (GNU time), the number of silences it found, and the
ratios to quarnel's time.

Chapters: the same file with 20 chapters (mutagen), split by --chapters
and at the same 20 times typed, with and without --gapless.

A measuring tool: it prints figures and passes no verdict.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def make_source(work, quarnel, size):
    path = os.path.join(work, "silences.mp3")
    if os.path.exists(path) and os.path.getsize(path) >= size * 0.95:
        return path
    pieces = []
    for i in range(1, 7):
        music = os.path.join(work, "m%d.wav" % i)
        pause = os.path.join(work, "q%d.wav" % i)
        sh(["sox", "-n", "-r", "44100", "-c", "2", music, "synth", str(40 + 7 * i),
            "pluck", str(200 + 30 * i), "pinknoise", "remix", "-", "-", "gain", "-8"])
        sh(["sox", "-n", "-r", "44100", "-c", "2", pause, "synth", "2.%d" % i, "sine", "1000",
            "vol", "-65dB"])
        pieces += [music, pause]
    block = os.path.join(work, "block.wav")
    sh(["sox"] + pieces + [block])
    part = os.path.join(work, "block.mp3")
    sh(["lame", "--quiet", "-b", "128", block, part])
    copies = max(2, round(size / os.path.getsize(part)))
    sh([quarnel, "join", "--out", path] + [part] * copies)
    return path


def timed(cmd, cores=None):
    """(seconds, peak KiB, output) of one run."""
    prefix = ["taskset", "-c", cores] if cores else []
    r = subprocess.run(prefix + ["/usr/bin/time", "-f", "TIME %e %M"] + cmd,
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr[-2000:]))
    seconds, kib = re.findall(r"TIME ([0-9.]+) ([0-9]+)", r.stderr)[-1]
    return float(seconds), int(kib), r.stdout + r.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", default=os.path.join(REPO, "build", "bench", "silences"))
    ap.add_argument("--quarnel", default=os.path.join(REPO, "build", "native", "quarnel"))
    ap.add_argument("--size", type=int, default=1 << 30)
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--cores", default="0,1")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    src = make_source(args.work, args.quarnel, args.size)
    scratch = os.path.join(args.work, "mp3splt")
    os.makedirs(scratch, exist_ok=True)
    # Each tool with what counts the silences in its output.
    tools = {
        "quarnel silence": ([args.quarnel, "silence", src, "--threshold", "-50", "--min-length", "2"],
                            lambda out: len(re.findall(r"(?m)^ *[0-9]+  [0-9]", out))),
        "ffmpeg silencedetect": (["ffmpeg", "-nostats", "-hide_banner", "-i", src, "-af",
                                  "silencedetect=n=-50dB:d=2", "-f", "null", "-"],
                                 lambda out: out.count("silence_end")),
        # Pretending, it names the tracks it would write: one more than
        # the silences it cuts in.
        "mp3splt -s": (["mp3splt", "-s", "-P", "-N", "-p", "th=-50,min=2", "-d", scratch, src],
                       lambda out: max(len(re.findall(r"File \"", out)) - 1, 0)),
    }
    print("source: %s, %.0f MB" % (src, os.path.getsize(src) / 1e6))
    for cores in (None, args.cores):
        times = {name: [] for name in tools}
        memory, found = {}, {}
        for _ in range(args.rounds):
            for name, (cmd, count) in tools.items():
                seconds, kib, out = timed(cmd, cores)
                times[name].append(seconds)
                memory[name] = max(memory.get(name, 0), kib)
                found[name] = count(out)
        ours = statistics.median(times["quarnel silence"])
        print("\n%s:" % ("all processors" if cores is None else "taskset -c " + cores))
        print("| tool | median s | x quarnel | peak MiB | found |")
        print("|---|---:|---:|---:|---:|")
        for name in tools:
            t = statistics.median(times[name])
            print("| %s | %.2f | %.1f | %.1f | %s |" % (name, t, t / ours, memory[name] / 1024, found[name]))

    # Chapters: 20 of them, split as fast as at typed times?
    chaptered = os.path.join(args.work, "chapters.mp3")
    shutil.copyfile(src, chaptered)
    length_ms = int(float(sh(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                              "csv=p=0", chaptered]).stdout) * 1000)
    starts = [i * length_ms // 20 // 10 * 10 for i in range(20)]
    script = ("import sys\nfrom mutagen.id3 import ID3, CHAP, CTOC, TIT2, CTOCFlags\n"
              "s = [int(x) for x in sys.argv[3:]]; t = ID3()\n"
              "for i, a in enumerate(s):\n"
              "    t.add(CHAP(element_id='c%d' % i, start_time=a, end_time=(s + [int(sys.argv[2])])[i + 1],"
              " sub_frames=[TIT2(text=['Chapter %d' % i])]))\n"
              "t.add(CTOC(element_id='toc', flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED,"
              " child_element_ids=['c%d' % i for i in range(len(s))]))\n"
              "t.save(sys.argv[1])\n")
    sh([sys.executable, "-c", script, chaptered, str(length_ms)] + [str(s) for s in starts])
    # The chapters' starts as typed times (H:MM:SS.hh; a start at 0 is
    # where every split begins anyway).
    typed = ["%d:%02d:%02d.%02d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60,
                                     ms // 10 % 100) for ms in starts if ms > 0]
    print("\nsplit into 20 tracks:")
    print("| how | median s |")
    print("|---|---:|")
    out = os.path.join(args.work, "tracks")
    for label, extra in (("--chapters", ["--chapters"]), ("typed times", typed),
                         ("--chapters --gapless", ["--chapters", "--gapless"]),
                         ("typed times --gapless", typed + ["--gapless"])):
        runs = []
        for _ in range(args.rounds):
            shutil.rmtree(out, ignore_errors=True)
            runs.append(timed([args.quarnel, "split", chaptered, "--out", out] + extra)[0])
        print("| %s | %.2f |" % (label, statistics.median(runs)))
    shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
