#!/usr/bin/env python3
"""Every split and join shape against the limit: cp and cat of the same bytes,
in wall and in CPU time, on one, two and all processors.

  bench/limit_bench.py [--sizes 100M,1G,4G] [--cpus 0:0,1:all] [--rounds N]
                       [--rows TEXT ...] [--peers] [--work DIR] [--quarnel PATH]

For each size, a CBR file (bench/corpus.py, 128 kbps) and a VBR file (a lame
-V 2 encoding's frames repeated) are made; then, for each row, under
`taskset -c CPUS` for each processor set, the job, `cp` of its yardstick
file and `cat` of the same bytes into one file run in turn (the order
rotates each round). Before every run the outputs are deleted and `sync`
runs, so each run is alone and no writeback of one lands in the next. A
cell is the median of the per-round ratios job/cp and job/cat, with their
minimum and maximum, in wall time and in CPU time (user + system of the
process and its children, from wait4). Peak memory is the largest peak
resident set of the job's runs, from GNU time.

Rows: splits of the CBR file into 20, 200 and 2,000 tracks, the last two
also against writing the same files (their yardstick, in the cp columns, is
`cp -r` of the tracks that the split writes; cat is of those tracks); walked splits
(the VBR file into 20 tracks; the CBR file with --gapless; the VBR file with
--tags --cue); joins of the 20 tracks of the CBR split (plain), of ten CBR
and ten VBR tracks (mixed) and of the 20 --gapless tracks. A split's
yardstick is the source, a join's the joined result, and `cat` of a join is
of its inputs. --peers adds mp3splt, ffmpeg and mp3wrap, on all processors.

The figures go to standard output and to WORK/limit-results.md; every run
to WORK/limit-results.json. It passes no verdict; it exits 1 when a job
fails or writes a wrong result.
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
import gapless_bench  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = {"100M": 100_000_000, "1G": 1_000_000_000, "4G": 4_000_000_000}
ROUNDS = {"100M": 7, "1G": 5, "4G": 3}


def log(text):
  print(text, file=sys.stderr, flush=True)


def fresh(path):
  shutil.rmtree(path, ignore_errors=True)
  os.makedirs(path)


def listing(folder):
  names = sorted(n for n in os.listdir(folder) if n.endswith(".mp3"))
  return [os.path.join(folder, n) for n in names]


def typed(h):
  return "%d:%02d.%02d" % (h // 6000, h // 100 % 60, h % 100)


class Run:
  def __init__(self, wall, cpu, rss_kib, rc, err):
    self.wall, self.cpu, self.rss_kib, self.rc, self.err = (
        wall, cpu, rss_kib, rc, err)


def timed(argv, cpus, work, stdout_path=None):
  """One run of argv under taskset: wall seconds, CPU seconds of the process
  and its children (wait4), peak resident KiB (GNU time)."""
  rss_path = os.path.join(work, "rss.txt")
  err_path = os.path.join(work, "stderr.txt")
  prefix = ["taskset", "-c", cpus] if cpus != "all" else []
  with open(stdout_path or os.devnull, "wb") as out, open(err_path, "wb") as err:
    t0 = time.perf_counter()
    p = subprocess.Popen(prefix + ["/usr/bin/time", "-f", "%M", "-o", rss_path] +
                         argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
  with open(err_path, "rb") as f:
    tail = f.read()[-400:].decode("utf-8", "replace")
  try:
    rss = int(open(rss_path).read().split()[-1])
  except (OSError, ValueError, IndexError):
    rss = 0
  return Run(wall, usage.ru_utime + usage.ru_stime, rss, p.returncode, tail)


# --- the sources ---------------------------------------------------------------

class Source:
  def __init__(self, path, vbr):
    self.path, self.vbr = path, vbr
    self.size = os.path.getsize(path)
    self.seconds = self.duration()

  def duration(self):
    out = subprocess.run([QUARNEL, "probe", self.path], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
      if line.startswith("Audio Length:"):
        # An estimate ("about M:SS.hh") is near enough to place the cuts.
        length = line.split(":", 1)[1].split("(")[0].strip()
        length = length.removeprefix("about").strip()
        *hm, s = length.split(":")  # M:SS.hh or H:MM:SS.hh
        return sum(int(v) * 60 ** (len(hm) - i) for i, v in enumerate(hm)) + float(s)
    raise RuntimeError("no audio length for %s: %s" % (self.path, out))

  def cuts(self, tracks):
    """tracks - 1 cut times in hundredths, off the frame grid."""
    step = -(-int(self.seconds * 100) // tracks)
    return [i * step for i in range(1, tracks)]

  def split_args(self, tracks):
    """Times for quarnel: the track length with --equal, which every length
    of source takes (a typed time has at most three digits of minutes)."""
    return [typed(self.cuts(tracks)[0]), "--equal"]


def make_sources(work, label, size):
  cbr = corpus.build(os.path.join(work, "corpus"), {label: size},
                     ["mpeg1-128k"], log=log)[("mpeg1-128k", label)]
  small = gapless_bench.encode(work, "vbr-small.mp3", "lame", ["-V", "2"])
  vbr = gapless_bench.big_file(work, small, "vbr-%s.mp3" % label, size)
  return Source(cbr, False), Source(vbr, True)


def make_cue(src, tracks, path):
  with open(path, "w") as f:
    f.write('PERFORMER "Bench"\nTITLE "Limit"\nFILE "%s" MP3\n' %
            os.path.basename(src.path))
    for k, h in enumerate([0] + src.cuts(tracks)):
      frames = h * 75 // 100
      f.write('  TRACK %02d AUDIO\n    TITLE "Part %d"\n    INDEX 01 %02d:%02d:%02d\n'
              % (k + 1, k + 1, frames // 4500, frames // 75 % 60, frames % 75))
  return path


# --- the rows ----------------------------------------------------------------

class Row:
  def __init__(self, name, argv, anchor, cat_inputs, check, peer=False, copy=None):
    self.name, self.argv, self.anchor = name, argv, anchor
    self.cat_inputs, self.check, self.peer = cat_inputs, check, peer
    # The yardstick's command for a destination, when it is not cp of anchor.
    self.copy = copy or (lambda dest: ["cp", anchor, dest])
    self.runs = {}   # cpus -> list of (job, cp, cat) Runs
    self.error = None


def split_check(out, tracks):
  # --equal's track length is a whole hundredth: 2,000 tracks may come out
  # a few fewer.
  def check():
    n = len(listing(out))
    return None if abs(n - tracks) <= tracks // 200 else \
        "%d tracks written, %d expected" % (n, tracks)
  return check


def size_check(path, size, slack=0):
  def check():
    if not os.path.exists(path):
      return "no %s" % path
    got = os.path.getsize(path)
    return None if abs(got - size) <= slack else "%s holds %d bytes, %d expected" % (
        path, got, size)
  return check


def prepare(argv, out, what):
  fresh(out)
  r = subprocess.run(argv, capture_output=True, text=True)
  if r.returncode != 0:
    raise RuntimeError("%s: %s" % (what, r.stderr[-400:]))
  return listing(out)


def rows_for(cbr, vbr, work, out, wanted, peers):
  split = [QUARNEL, "split"]
  common = ["--name", "%track%", "--out", out + os.sep]
  rows = []
  for n in (20, 200, 2000):
    rows.append(Row("split, %d tracks" % n, split + [cbr.path] + cbr.split_args(n) + common,
                    cbr.path, [cbr.path], split_check(out, n)))
  rows.append(Row("split VBR, 20 tracks", split + [vbr.path] + vbr.split_args(20) + common,
                  vbr.path, [vbr.path], split_check(out, 20)))
  rows.append(Row("split --gapless, 20 tracks",
                  split + [cbr.path] + cbr.split_args(20) + ["--gapless"] + common,
                  cbr.path, [cbr.path], split_check(out, 20)))
  cue = make_cue(vbr, 20, os.path.join(work, "vbr.cue"))
  rows.append(Row("split VBR --tags --cue, 20 tracks",
                  split + [vbr.path, "--cue", cue, "--tags"] + common,
                  vbr.path, [vbr.path], split_check(out, 20)))
  rows = [r for r in rows if wanted(r.name)]
  for n in (200, 2000):
    name = "split, %d tracks, against cp -r of them" % n
    if not wanted(name):
      continue
    folder = os.path.join(work, "tracks", "many-%d" % n)
    files = prepare(split + [cbr.path] + cbr.split_args(n) +
                    ["--name", "%track%", "--out", folder + os.sep], folder, name)
    rows.append(Row(name, split + [cbr.path] + cbr.split_args(n) + common, cbr.path, files,
                    split_check(out, n),
                    copy=lambda dest, folder=folder: ["cp", "-r", folder, dest]))

  joins = [("join, 20 tracks", []), ("join mixed, 20 tracks", []),
           ("join --gapless, 20 tracks", ["--gapless"])]
  joins = [j for j in joins if wanted(j[0])]
  inputs = {}
  if joins:
    tracks = os.path.join(work, "tracks")
    cbr_tracks = prepare(split + [cbr.path] + cbr.split_args(20) + ["--name", "%track%",
                         "--out", os.path.join(tracks, "cbr") + os.sep],
                         os.path.join(tracks, "cbr"), "CBR tracks")
    inputs["join, 20 tracks"] = cbr_tracks
    if any(j[0].startswith("join mixed") for j in joins):
      vbr_tracks = prepare(split + [vbr.path] + vbr.split_args(20) + [
          "--name", "%track%", "--out", os.path.join(tracks, "vbr") + os.sep],
          os.path.join(tracks, "vbr"), "VBR tracks")
      inputs["join mixed, 20 tracks"] = cbr_tracks[:10] + vbr_tracks[10:]
    if any("--gapless" in j[0] for j in joins):
      inputs["join --gapless, 20 tracks"] = prepare(
          split + [cbr.path] + cbr.split_args(20) + ["--gapless", "--name", "%track%",
                   "--out", os.path.join(tracks, "gapless") + os.sep],
          os.path.join(tracks, "gapless"), "--gapless tracks")
  dest = os.path.join(out, "joined.mp3")
  for name, extra in joins:
    files = inputs[name]
    result = os.path.join(work, "tracks", name.split(",")[0].replace(" ", "-") + ".mp3")
    r = subprocess.run([QUARNEL, "join", "--out", result] + extra + files,
                       capture_output=True, text=True)
    if r.returncode != 0:
      raise RuntimeError("%s: %s" % (name, r.stderr[-400:]))
    rows.append(Row(name, [QUARNEL, "join", "--out", dest] + extra + files, result, files,
                    size_check(dest, os.path.getsize(result))))
  if peers:
    points = ["0.00.00"] + ["%d.%02d.%02d" % (h // 6000, h // 100 % 60, h % 100)
                            for h in cbr.cuts(20)] + ["EOF"]
    rows.append(Row("mp3splt, 20 tracks", ["mp3splt", "-q", "-d", out, "-o", "@n",
                                           cbr.path] + points,
                    cbr.path, [cbr.path], split_check(out, 20), peer=True))
    seconds = ",".join("%.2f" % (h / 100) for h in cbr.cuts(20))
    rows.append(Row("ffmpeg segment -c copy, 20 tracks",
                    ["ffmpeg", "-nostdin", "-v", "error", "-i", cbr.path, "-map", "0:a",
                     "-c", "copy", "-f", "segment", "-segment_times", seconds,
                     os.path.join(out, "%03d.mp3")],
                    cbr.path, [cbr.path], split_check(out, 20), peer=True))
    if "join, 20 tracks" in inputs:
      files = inputs["join, 20 tracks"]
      size = sum(os.path.getsize(f) for f in files)
      result = os.path.join(work, "tracks", "join.mp3")
      if shutil.which("mp3wrap"):
        rows.append(Row("mp3wrap, 20 tracks", ["mp3wrap", dest] + files, result, files,
                        size_check(os.path.join(out, "joined_MP3WRAP.mp3"), size,
                                   size // 50), peer=True))
      else:
        log("mp3wrap is not installed: its row is left out")
      listfile = os.path.join(work, "tracks", "concat.txt")
      with open(listfile, "w") as f:
        f.writelines("file '%s'\n" % t for t in files)
      rows.append(Row("ffmpeg concat -c copy, 20 tracks",
                      ["ffmpeg", "-nostdin", "-v", "error", "-f", "concat", "-safe", "0",
                       "-i", listfile, "-c", "copy", dest],
                      result, files, size_check(dest, size, size // 50), peer=True))
  return rows


# --- measuring ---------------------------------------------------------------

def measure(row, cpus, rounds, work, out):
  copy = os.path.join(out, "copy.mp3")
  runs = row.runs.setdefault(cpus, [])
  warm = [row.anchor] + row.cat_inputs
  for f in warm:
    with open(f, "rb") as h:
      while h.read(1 << 22):
        pass
  for k in range(rounds):
    got = {}
    order = ["job", "cp", "cat"]
    order = order[k % 3:] + order[:k % 3]
    for what in order:
      fresh(out)
      os.sync()
      if what == "job":
        r = timed(row.argv, cpus, work)
        problem = ("exit code %d: %s" % (r.rc, r.err.strip())) if r.rc else row.check()
        if problem:
          row.error = problem
          return
      elif what == "cp":
        r = timed(row.copy(copy), cpus, work)
      else:
        r = timed(["cat"] + row.cat_inputs, cpus, work, stdout_path=copy)
      got[what] = r
    runs.append((got["job"], got["cp"], got["cat"]))
  fresh(out)
  os.sync()


def spread(values):
  return "%.2f [%.2f-%.2f]" % (statistics.median(values), min(values), max(values))


def table(size_label, rows, cpu_sets):
  lines = ["", "%s: median [min-max] of the per-round ratios; wall time, then CPU "
           "time (user + system)" % size_label.replace("M", " MB").replace("G", " GB"), ""]
  head = "| job | CPUs | wall / cp | wall / cat | CPU / cp | CPU / cat | CPU / cheaper | " \
         "job wall | cp wall | peak memory |"
  lines += [head, "|---" * 10 + "|"]
  for row in rows:
    for cpus in cpu_sets:
      runs = row.runs.get(cpus)
      if row.error:
        lines.append("| %s | %s | failed: %s |" % (row.name, cpus, row.error[:120]))
        break
      if not runs:
        continue
      wall_cp = [j.wall / c.wall for j, c, _ in runs]
      wall_cat = [j.wall / t.wall for j, _, t in runs]
      cpu_cp = [j.cpu / max(c.cpu, 1e-6) for j, c, _ in runs]
      cpu_cat = [j.cpu / max(t.cpu, 1e-6) for j, _, t in runs]
      cpu_cheaper = [j.cpu / max(min(c.cpu, t.cpu), 1e-6) for j, c, t in runs]
      lines.append("| %s | %s | %s | %s | %s | %s | %s | %.3f s | %.3f s | %.1f MiB |" % (
          row.name, cpus, spread(wall_cp), spread(wall_cat), spread(cpu_cp),
          spread(cpu_cat), spread(cpu_cheaper),
          statistics.median(j.wall for j, _, _ in runs),
          statistics.median(c.wall for _, c, _ in runs),
          max(j.rss_kib for j, _, _ in runs) / 1024))
  return "\n".join(lines)


def main():
  global QUARNEL
  ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
  ap.add_argument("--sizes", default="100M,1G,4G",
                  help="comma-separated, of %s" % ",".join(SIZES))
  ap.add_argument("--cpus", default="0:0,1:all",
                  help="processor sets for taskset -c, colon-separated; all: no taskset")
  ap.add_argument("--rounds", type=int, default=None,
                  help="rounds a cell (default 7 at 100 MB, 5 at 1 GB, 3 at 4 GB)")
  ap.add_argument("--rows", action="append", default=None, metavar="TEXT",
                  help="only rows whose name holds TEXT (repeatable)")
  ap.add_argument("--peers", action="store_true",
                  help="mp3splt, ffmpeg and mp3wrap too, on all processors")
  ap.add_argument("--work", default=os.path.join(REPO, "build", "limit-bench"))
  ap.add_argument("--quarnel", default=os.path.join(REPO, "build", "native", "quarnel"))
  args = ap.parse_args()
  QUARNEL = os.path.abspath(args.quarnel)
  if not os.access(QUARNEL, os.X_OK):
    log("no quarnel at %s (build it, or pass --quarnel)" % QUARNEL)
    return 2
  labels = args.sizes.split(",")
  if any(l not in SIZES for l in labels):
    log("sizes are %s" % ", ".join(SIZES))
    return 2
  cpu_sets = args.cpus.split(":")
  texts = args.rows
  wanted = lambda name: texts is None or any(t in name for t in texts)
  work = os.path.abspath(args.work)
  out = os.path.join(work, "out")
  os.makedirs(work, exist_ok=True)
  report = ["Machine: %s, %d processors (%d usable), Linux %s; %s; quarnel %s." % (
      platform.machine(), os.cpu_count(), len(os.sched_getaffinity(0)),
      platform.release(), time.strftime("%Y-%m-%d"), QUARNEL)]
  failed = False
  dump = []
  for label in labels:
    cbr, vbr = make_sources(work, label, SIZES[label])
    rows = rows_for(cbr, vbr, work, out, wanted, args.peers)
    rounds = args.rounds or ROUNDS[label]
    for row in rows:
      for cpus in (["all"] if row.peer else cpu_sets):
        log("%s: %s, CPUs %s" % (label, row.name, cpus))
        measure(row, cpus, 1 if row.peer else rounds, work, out)
        if row.error:
          log("  FAILED: " + row.error)
          failed = True
          break
    report.append(table(label, rows, cpu_sets))
    print(report[-1], flush=True)
    for row in rows:
      dump.append(dict(size=label, row=row.name, error=row.error, runs={
          cpus: [[dict(wall=r.wall, cpu=r.cpu, rss_kib=r.rss_kib) for r in triple]
                 for triple in runs] for cpus, runs in row.runs.items()}))
    shutil.rmtree(os.path.join(work, "tracks"), ignore_errors=True)
  with open(os.path.join(work, "limit-results.md"), "w") as f:
    f.write("\n".join(report) + "\n")
  with open(os.path.join(work, "limit-results.json"), "w") as f:
    json.dump(dump, f, indent=1)
  return 1 if failed else 0


if __name__ == "__main__":
  sys.exit(main())
