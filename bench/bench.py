#!/usr/bin/env python3
"""Times `quarnel split` and `quarnel join` against `cp` of the same bytes.

Splitting and joining copy bytes and decode nothing, so the yardstick is a
plain copy of the same data: `cp` of the source for a split, `cp` of the
joined result for a join. Every timed run is paired with a `cp` run right
before or after it (the order alternates), and a job's figure is the median
of its per-pair ratios, so drifting machine load cancels out. Jobs run one at
a time, in a shuffled order each round, with the page cache warm and every
output deleted and synced away between runs. Peak memory is the peak
resident set of the process, as GNU time reports it.

Peers (mp3splt, ffmpeg, mp3wrap, cat) run with the same split points and the
same inputs; missing ones are installed with apt-get unless --no-install.

  bench/bench.py [--quick | --smoke] [--work DIR] [--quarnel PATH]
                 [--quarnel-exe PATH] [--app-exe PATH]

--quick: the 60 MB files only, few rounds. --smoke: a few megabytes, quarnel,
cp and cat only, done in seconds; it prints figures and passes no verdict,
but exits 1 when a job fails or writes a wrong result.
"""

import argparse
import json
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER_PACKAGES = {"lame": "lame", "mp3splt": "mp3splt", "ffmpeg": "ffmpeg",
                 "mp3wrap": "mp3wrap", "strace": "strace", "time": "time"}

# How each mode spends its time. `peers` lists the files that the slow peers
# run on; quarnel and cp run on every file.
MODES = {
    "full": dict(sizes={"60M": 60_000_000, "1G": 1_000_000_000},
                 variants=list(corpus.VARIANTS), seconds=180,
                 tracks=(20, 200), rounds={"60M": 7, "1G": 5},
                 slow_rounds={"60M": 3, "1G": 1},
                 peers={("mpeg1-128k", "60M"), ("mpeg1-320k", "60M"),
                        ("mpeg2-64k", "60M"), ("mpeg1-128k", "1G")},
                 joins={("mpeg1-128k", "60M"), ("mpeg1-320k", "60M"),
                        ("mpeg2-64k", "60M"), ("mpeg1-128k", "1G")},
                 wine={("mpeg1-128k", "60M"), ("mpeg1-128k", "1G")}),
    "quick": dict(sizes={"60M": 60_000_000}, variants=list(corpus.VARIANTS),
                  seconds=180, tracks=(20, 200), rounds={"60M": 5},
                  slow_rounds={"60M": 3},
                  peers={("mpeg1-128k", "60M")},
                  joins={("mpeg1-128k", "60M"), ("mpeg1-320k", "60M"),
                         ("mpeg2-64k", "60M")},
                  wine={("mpeg1-128k", "60M")}),
    "smoke": dict(sizes={"4M": 4_000_000}, variants=["mpeg1-128k"],
                  seconds=20, tracks=(3, 20), rounds={"4M": 2},
                  slow_rounds={"4M": 1}, peers=set(),
                  joins={("mpeg1-128k", "4M")}, wine=set()),
}

VARIANT_TITLES = {"mpeg1-128k": "MPEG-1 128 kbps", "mpeg1-320k":
                  "MPEG-1 320 kbps", "mpeg2-64k": "MPEG-2 64 kbps"}
MAX_TYPED_MINUTES = 999  # the time entry takes three digits of minutes

# Set once by main() from the command line.
WORK = OUT = QUARNEL = QUARNEL_EXE = APP_EXE = GUI_BENCH = None
HUNDREDTH_COPY = WINE_ENV = GUI_ENV = None


def log(text):
  print(text, file=sys.stderr, flush=True)


def human_size(n):
  return "%.0f MB" % (n / 1e6) if n < 0.95e9 else "%.1f GB" % (n / 1e9)


# --- running one command ---------------------------------------------------

class Run:
  def __init__(self, seconds, rss_kib, rc, err):
    self.seconds, self.rss_kib, self.rc, self.err = seconds, rss_kib, rc, err


def run_timed(argv, stdout_path=None, env=None, cwd=None):
  """Runs argv to its end; wall time, peak RSS, exit code and the tail of
  its stderr. The peak RSS comes from GNU time, whose own small process is
  what forks: the rusage of a child forked from this Python process would
  count this process's memory as the child's."""
  err_path = os.path.join(WORK, "stderr.txt")
  rss_path = os.path.join(WORK, "rss.txt")
  with open(err_path, "wb") as err, \
      open(stdout_path or os.devnull, "wb") as out:
    t0 = time.perf_counter()
    rc = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", rss_path] + argv,
                         stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                         env=env, cwd=cwd)
    seconds = time.perf_counter() - t0
  with open(err_path, "rb") as f:
    tail = f.read()[-600:].decode("utf-8", "replace")
  with open(rss_path) as f:
    rss = int(f.read().split()[-1])
  return Run(seconds, rss, rc, tail)


def fresh_dir(path):
  if os.path.exists(path):
    shutil.rmtree(path)
  os.makedirs(path)


def clear_outputs():
  # Deleting the outputs drops their dirty pages; the sync then leaves no
  # writeback from one run to slow down the next.
  fresh_dir(OUT)
  os.sync()


def warm(paths):
  for p in paths:
    with open(p, "rb") as f:
      while f.read(1 << 22):
        pass


def natural_key(name):
  return [int(s) if s.isdigit() else s for s in re.split(r"(\d+)", name)]


def listing(folder):
  names = sorted((n for n in os.listdir(folder)
                  if os.path.isfile(os.path.join(folder, n))), key=natural_key)
  return [os.path.join(folder, n) for n in names]


# --- the corpus file and its split points ----------------------------------

class Source:
  def __init__(self, variant, label, path):
    self.variant, self.label, self.path = variant, label, path
    self.size = os.path.getsize(path)
    self.first, self.audio_end = corpus.audio_range(path)
    self.hundredth = corpus.VARIANTS[variant][4] * 10 // 8
    self.hundredths = (self.audio_end - self.first) // self.hundredth
    self.title = "%s, %s (%d bytes)" % (
        label.replace("M", " MB").replace("G", " GB"), VARIANT_TITLES[variant],
        self.size)

  def track_length(self, tracks):
    """Hundredths per track so that the audio makes exactly `tracks`."""
    return -(-self.hundredths // tracks)

  def times(self, tracks):
    step = self.track_length(tracks)
    return [k * step for k in range(1, tracks)]


def typed(h):
  return "%03u:%02u.%02u" % (h // 6000, h // 100 % 60, h % 100)


def quarnel_times(src, tracks):
  """The time arguments for quarnel: the list of cuts when every one can be
  typed, else the track length with --equal (the same cuts)."""
  times = src.times(tracks)
  if times and times[-1] // 6000 > MAX_TYPED_MINUTES:
    return [typed(src.track_length(tracks)), "--equal"], True
  return [typed(t) for t in times], False


def mp3splt_time(h):
  return "%d.%02d.%02d" % (h // 6000, h // 100 % 60, h % 100)


def winpath(path):
  return "Z:" + os.path.abspath(path).replace("/", "\\")


# --- checks of the outputs --------------------------------------------------

def id3v2_size(path):
  """The bytes of the ID3v2 tag that opens the file (the tracks' own tags,
  which the command line writes by default), 0 without one."""
  with open(path, "rb") as f:
    head = f.read(10)
  if len(head) < 10 or head[:3] != b"ID3":
    return 0
  size = 0
  for b in head[6:10]:
    size = size << 7 | (b & 0x7F)
  return 10 + size + (10 if head[5] & 0x10 else 0)


def check_tracks(src, tracks, folder):
  """quarnel's own tracks: the right count, and with their tags exactly the
  audio bytes."""
  files = listing(folder)
  if len(files) != tracks:
    return "%d tracks written, %d expected" % (len(files), tracks)
  total = sum(os.path.getsize(f) - id3v2_size(f) for f in files)
  want = src.audio_end - src.first + 128 * tracks
  if total != want:
    return "tracks hold %d bytes, %d expected" % (total, want)
  return None


def roughly(got, want, files=1):
  """Another tool's output: the tags and headers it writes into each file
  (mp3splt copies the source's ID3v2 block into every track) make it differ
  a little from the audio; the wrong input would make it differ a lot."""
  return abs(got - want) <= want // 100 + files * 2 * corpus.ID3V2_SIZE


def check_count(tracks, folder, audio):
  files = listing(folder)
  if len(files) != tracks:
    return "%d files written, %d expected" % (len(files), tracks)
  total = sum(os.path.getsize(f) for f in files)
  return None if roughly(total, audio, len(files)) else \
      "the files hold %d bytes, about %d expected" % (total, audio)


def check_about(path, size):
  if not os.path.exists(path):
    return "no output %s" % path
  got = os.path.getsize(path)
  return None if roughly(got, size) else "%s holds %d bytes, about %d " \
      "expected" % (os.path.basename(path), got, size)


def check_size(path, size):
  if not os.path.exists(path):
    return "no output %s" % path
  got = os.path.getsize(path)
  return None if got == size else "%s holds %d bytes, %d expected" % (
      os.path.basename(path), got, size)


def same_as_audio(src, path):
  """The joined result is the source's audio, byte for byte, after the
  tag that the join gives it."""
  tag = id3v2_size(path)
  if os.path.getsize(path) - tag != src.audio_end - src.first:
    return False
  r = subprocess.run(["cmp", "-s", "-i", "%d:%d" % (src.first, tag), "-n",
                      str(src.audio_end - src.first), src.path, path])
  return r.returncode == 0


# --- the jobs ----------------------------------------------------------------

class Case:
  """One cell of the table: a job on one source at one track count."""

  def __init__(self, section, kind, row, tracks, make, check, rounds,
               anchor, reports=False):
    self.section, self.kind, self.row, self.tracks = section, kind, row, tracks
    # True: the job prints "seconds=S peak_kib=K" for the part that counts
    # (the GUI driver: click to outcome message).
    self.reports = reports
    self.make = make      # () -> (argv, stdout path or None, env)
    self.check = check    # () -> error text or None, after a run
    self.rounds = rounds
    self.anchor = anchor  # the file whose cp this job is measured against
    self.ratios, self.times, self.rss = [], [], []
    self.anchor_times, self.anchor_rss = [], []
    self.error = None


def split_cases(src, tracks, rounds, slow, peers, tools, wine):
  out = OUT
  cases = []
  section = src.title
  q_args, equal = quarnel_times(src, tracks)
  note = " (--equal)" if equal else ""

  def add(row, make, check, n_rounds=rounds, reports=False):
    cases.append(Case(section, "split", row, tracks, make, check, n_rounds,
                      src.path, reports))

  add("`quarnel split`" + note,
      lambda: ([QUARNEL, "split", src.path] + q_args +
               ["--name", "%track%", "--out", out + os.sep], None, None),
      lambda: check_tracks(src, tracks, out))
  if wine:
    add("`quarnel.exe split` under Wine" + note,
        lambda: (["wine", QUARNEL_EXE, "split", winpath(src.path)] + q_args +
                 ["--name", "%track%", "--out", winpath(out) + "\\"], None,
                 WINE_ENV),
        lambda: check_tracks(src, tracks, out))
  if GUI_BENCH and wine:
    add("`mp3quarnel.exe` under Wine, click to message" + note,
        lambda: (["wine", GUI_BENCH, "split", APP_EXE, winpath(src.path),
                  winpath(out), "%track%"] + q_args, None, GUI_ENV),
        lambda: check_tracks(src, tracks, out), reports=True)
  if not peers:
    return cases
  points = [mp3splt_time(t) for t in src.times(tracks)]
  audio = src.audio_end - src.first
  if "mp3splt" in tools:
    add("mp3splt (normal mode)",
        lambda: (["mp3splt", "-q", "-d", out, "-o", "@n", src.path, "0.0"] +
                 points + ["EOF"], None, None),
        lambda: check_count(tracks, out, audio))
    add("mp3splt frame mode (`-f`)",
        lambda: (["mp3splt", "-q", "-f", "-d", out, "-o", "@n", src.path,
                  "0.0"] + points + ["EOF"], None, None),
        lambda: check_count(tracks, out, audio))
  if "ffmpeg" in tools:
    seconds = ",".join("%.2f" % (t / 100) for t in src.times(tracks))
    add("ffmpeg segment muxer, `-c copy`",
        lambda: (["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                  "-i", src.path, "-map", "0:a", "-c", "copy", "-f",
                  "segment", "-segment_times", seconds,
                  os.path.join(out, "%03d.mp3")], None, None),
        lambda: check_count(tracks, out, audio), slow)
  if HUNDREDTH_COPY:
    add("one read and one write per hundredth (reference)",
        lambda: ([HUNDREDTH_COPY, src.path, out, str(tracks),
                  str(src.hundredth), str(src.first), str(src.audio_end)],
                 None, None),
        lambda: check_count(tracks, out, audio), slow)
  return cases


def join_cases(src, tracks, track_files, result, rounds, slow, peers, tools,
               wine):
  out = OUT
  dest = os.path.join(out, "joined.mp3")
  size = os.path.getsize(result)
  cases = []

  def add(row, make, check, n_rounds=rounds, reports=False):
    cases.append(Case(src.title, "join", row, tracks, make, check, n_rounds,
                      result, reports))

  add("`quarnel join`",
      lambda: ([QUARNEL, "join", "--out", dest] + track_files, None, None),
      lambda: check_size(dest, size))
  if wine:
    add("`quarnel.exe join` under Wine",
        lambda: (["wine", QUARNEL_EXE, "join", "--out", winpath(dest)] +
                 [winpath(t) for t in track_files], None, WINE_ENV),
        lambda: check_size(dest, size))
  if GUI_BENCH and wine:
    add("`mp3quarnel.exe` under Wine, click to message",
        lambda: (["wine", GUI_BENCH, "join", APP_EXE, winpath(dest),
                  winpath(os.path.dirname(track_files[0]))] +
                 [os.path.basename(t) for t in track_files], None, GUI_ENV),
        lambda: check_size(dest, size), reports=True)
  # cat keeps the tags: its output is larger by 128 bytes a track.
  add("`cat` of the tracks",
      lambda: (["cat"] + track_files, dest, None),
      lambda: check_size(dest, sum(os.path.getsize(t) for t in track_files)))
  if not peers:
    return cases
  if "ffmpeg" in tools:
    listfile = os.path.dirname(track_files[0]) + ".concat"
    with open(listfile, "w") as f:
      for t in track_files:
        f.write("file '%s'\n" % t.replace("'", "'\\''"))
    add("ffmpeg concat demuxer, `-c copy`",
        lambda: (["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                  "-f", "concat", "-safe", "0", "-i", listfile, "-c", "copy",
                  dest], None, None),
        lambda: check_about(dest, size), slow)
  if "mp3wrap" in tools:
    add("mp3wrap",
        lambda: (["mp3wrap", dest] + track_files, None, None),
        lambda: check_about(os.path.join(out, "joined_MP3WRAP.mp3"), size),
        slow)
  return cases


# --- one round after another ------------------------------------------------

def run_case_once(case, anchor_first):
  def anchor():
    clear_outputs()
    r = run_timed(["cp", case.anchor, os.path.join(OUT, "copy.mp3")])
    if r.rc != 0:
      raise RuntimeError("cp failed: " + r.err)
    return r

  def job():
    clear_outputs()
    argv, stdout_path, env = case.make()
    if case.reports:
      stdout_path = os.path.join(WORK, "stdout.txt")
    r = run_timed(argv, stdout_path, env)
    said = open(stdout_path, errors="replace").read() if case.reports else ""
    if r.rc:
      return r, "exit code %d: %s %s" % (r.rc, said.strip(), r.err.strip())
    if case.reports:
      m = re.search(r"seconds=([0-9.]+) peak_kib=(\d+)", said)
      if not m:
        return r, "no time reported: " + said.strip()
      r.seconds, r.rss_kib = float(m.group(1)), int(m.group(2))
    return r, case.check()

  if anchor_first:
    a = anchor()
    j, problem = job()
  else:
    j, problem = job()
    a = anchor()
  clear_outputs()
  if problem:
    case.error = problem
    return
  case.ratios.append(j.seconds / a.seconds)
  case.times.append(j.seconds)
  case.rss.append(j.rss_kib)
  case.anchor_times.append(a.seconds)
  case.anchor_rss.append(a.rss_kib)


def run_rounds(cases, warm_files):
  most = max(c.rounds for c in cases)
  flip = 0
  for r in range(most):
    todo = [c for c in cases if c.rounds > r and c.error is None]
    random.Random(1000 + r).shuffle(todo)
    log("round %d of %d: %d runs" % (r + 1, most, len(todo)))
    warm(warm_files)
    for c in todo:
      run_case_once(c, anchor_first=(flip % 2 == 0))
      flip += 1
      if c.error:
        log("  FAILED %s, %d tracks, %s: %s" % (c.row, c.tracks, c.section,
                                               c.error))


# --- how much of the source a run reads -------------------------------------

TRACE_LINE = re.compile(r"^(?:\d+ +)?(\w+)\((.*)\)\s+= (-?\d+)")


def bytes_read(argv, path):
  """Bytes that argv reads from `path` (read, pread, copy_file_range,
  sendfile, splice, or mapped), by strace; None without strace."""
  if not shutil.which("strace"):
    return None
  trace = os.path.join(WORK, "trace.txt")
  calls = "openat,open,read,pread64,readv,preadv,preadv2,copy_file_range," \
          "sendfile,splice,mmap,close"
  r = subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e",
                      "trace=" + calls] + argv, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
  if r.returncode != 0:
    return None
  fds, total = set(), 0
  quoted = '"%s"' % path
  with open(trace) as f:
    for line in f:
      m = TRACE_LINE.match(line)
      if not m:
        continue
      call, args, ret = m.group(1), m.group(2), int(m.group(3))
      first = args.split(",", 1)[0].strip()
      if call in ("openat", "open"):
        if quoted in args and ret >= 0:
          fds.add(str(ret))
      elif call == "close":
        fds.discard(first)
      elif ret > 0 and call in ("read", "pread64", "readv", "preadv",
                                "preadv2", "copy_file_range", "splice"):
        total += ret if first in fds else 0
      elif ret > 0 and call == "sendfile":
        total += ret if args.split(",")[1].strip() in fds else 0
      elif call == "mmap":
        parts = [p.strip() for p in args.split(",")]
        if len(parts) >= 5 and parts[4] in fds:
          total += int(parts[1])
  os.remove(trace)
  return total


# --- the table ---------------------------------------------------------------

def mib(kib):
  return "%.1f MiB" % (kib / 1024)


def cell(case):
  if case is None:
    return ""
  if case.error:
    return "failed"
  if not case.ratios:
    return ""
  lo, hi = min(case.ratios), max(case.ratios)
  return "%.2f [%.2f-%.2f]" % (statistics.median(case.ratios), lo, hi)


def table(cases, track_counts):
  lines = []
  sections = []
  for c in cases:
    if c.section not in sections:
      sections.append(c.section)
  for section in sections:
    lines.append("")
    lines.append("%s" % section)
    lines.append("")
    head = "| job | " + " | ".join("%d tracks" % n for n in track_counts)
    lines.append(head + " | peak memory |")
    lines.append("|---" * (len(track_counts) + 2) + "|")
    for kind in ("split", "join"):
      mine = [c for c in cases if c.section == section and c.kind == kind]
      if not mine:
        continue
      anchors = {n: [t for c in mine if c.tracks == n for t in c.anchor_times]
                 for n in track_counts}
      anchor_rss = [k for c in mine for k in c.anchor_rss]
      what = "the file" if kind == "split" else "the joined result"
      lines.append("| `cp` of %s (the limit) | " % what + " | ".join(
          "1.00 = %.3f s" % statistics.median(anchors[n]) if anchors[n]
          else "" for n in track_counts) + " | %s |" % (
              mib(max(anchor_rss)) if anchor_rss else ""))
      rows = []
      for c in mine:
        if c.row not in rows:
          rows.append(c.row)
      for row in rows:
        by_n = {c.tracks: c for c in mine if c.row == row}
        rss = [k for c in by_n.values() for k in c.rss]
        lines.append("| %s | " % row + " | ".join(
            cell(by_n.get(n)) for n in track_counts) + " | %s |" % (
                mib(max(rss)) if rss else ""))
  return "\n".join(lines)


# --- setting up ----------------------------------------------------------------

def install_missing(names):
  missing = [PEER_PACKAGES[n] for n in names if not shutil.which(n)]
  if not missing:
    return
  log("installing " + " ".join(missing))
  env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
  subprocess.run(["apt-get", "update", "-qq"], env=env,
                 stdout=subprocess.DEVNULL)
  subprocess.run(["apt-get", "install", "-y", "-qq",
                  "--no-install-recommends"] + missing, env=env,
                 stdout=subprocess.DEVNULL)


def build_hundredth_copy():
  exe = os.path.join(WORK, "hundredth_copy")
  source = os.path.join(REPO, "bench", "hundredth_copy.cc")
  compiler = shutil.which("c++") or shutil.which("g++")
  if not compiler:
    return None
  if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(
      source):
    subprocess.run([compiler, "-O2", "-o", exe, source], check=True)
  return exe


def start_wine():
  """A prefix of the benchmark's own, with its wineserver kept running so
  that no run pays for starting Wine cold."""
  env = dict(os.environ, WINEPREFIX=os.path.join(WORK, "wine"),
             WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
  env.pop("DISPLAY", None)
  if not os.path.isdir(env["WINEPREFIX"]):
    log("wine: making a prefix")
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
  # Exits non-zero when the server already runs, which is as good.
  subprocess.run(["wineserver", "-p"], env=env)
  # Without a window manager Wine stalls on every hidden captioned window
  # unless it manages none; a crash must end a run, not wait for a click.
  for key, value, kind, data in (
      ("HKCU\\Software\\Wine\\X11 Driver", "Managed", "REG_SZ", "N"),
      ("HKCU\\Software\\Wine\\WineDbg", "ShowCrashDialog", "REG_DWORD", "0")):
    subprocess.run(["wine", "reg", "add", key, "/v", value, "/t", kind, "/d",
                    data, "/f"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
  return env


def stop_wine(env):
  subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)


def start_display():
  """An Xvfb display of the benchmark's own; (process, number)."""
  number = next(n for n in range(91, 200)
                if not os.path.exists("/tmp/.X11-unix/X%d" % n) and
                not os.path.exists("/tmp/.X%d-lock" % n))
  p = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
  for _ in range(100):
    if os.path.exists("/tmp/.X11-unix/X%d" % number):
      return p, number
    time.sleep(0.05)
  p.terminate()
  return None, None


def build_gui_bench(windows_build):
  """The GUI driver, over the GUI tests' driver library, for the program of
  the Windows build tree `windows_build` (whose generated/base/version.h names
  its window's title)."""
  compiler = shutil.which("x86_64-w64-mingw32-g++-posix")
  driver = os.path.join(REPO, "tests", "gui", "gui_driver.cc")
  generated = os.path.join(windows_build, "generated")
  version = os.path.join(generated, "app", "version.h")
  if not compiler or not os.path.exists(driver) or not os.path.exists(version):
    return None
  exe = os.path.join(WORK, "gui_bench.exe")
  sources = [os.path.join(REPO, "bench", "gui_bench.cc"), driver,
             os.path.join(REPO, "tests", "gui", "png_writer.cc")]
  if os.path.exists(exe) and all(os.path.getmtime(exe) > os.path.getmtime(f)
                                 for f in sources + [version]):
    return exe
  r = subprocess.run([compiler, "-std=c++17", "-O2", "-static", "-I", REPO,
                      "-I", generated,
                      "-I", os.path.join(REPO, "tests", "gui"), "-o", exe] +
                     sources + ["-lcomctl32", "-lcomdlg32", "-lshell32",
                                "-lole32", "-lgdi32", "-luser32", "-ladvapi32",
                                "-lpsapi"], stderr=subprocess.PIPE, text=True)
  if r.returncode != 0:
    log("gui_bench did not build: " + r.stderr[-400:])
    return None
  return exe


def prepare_join(src, tracks, folder):
  """The tracks that the join jobs take back, made by quarnel itself, and
  the joined result whose cp is the join's yardstick; checks the round trip
  against the source's audio."""
  fresh_dir(folder)
  q_args, _ = quarnel_times(src, tracks)
  r = run_timed([QUARNEL, "split", src.path] + q_args +
                ["--name", "%track%", "--out", folder + os.sep])
  problem = ("split: exit code %d: %s" % (r.rc, r.err.strip())) if r.rc \
      else check_tracks(src, tracks, folder)
  if problem:
    return None, None, problem
  files = listing(folder)
  result = folder + ".joined.mp3"
  r = run_timed([QUARNEL, "join", "--out", result] + files)
  if r.rc != 0:
    return None, None, "join: exit code %d: %s" % (r.rc, r.err.strip())
  if not same_as_audio(src, result):
    return None, None, "split and join back differ from the source's audio"
  return files, result, None


def main():
  global WORK, OUT, QUARNEL, QUARNEL_EXE, APP_EXE, GUI_BENCH, HUNDREDTH_COPY
  global WINE_ENV, GUI_ENV
  ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
  group = ap.add_mutually_exclusive_group()
  group.add_argument("--quick", action="store_true",
                     help="60 MB files only, few rounds")
  group.add_argument("--smoke", action="store_true",
                     help="a few megabytes, seconds, no peers")
  ap.add_argument("--work", default=os.path.join(REPO, "build", "bench"),
                  help="folder for the corpus and all outputs")
  ap.add_argument("--quarnel",
                  default=os.path.join(REPO, "build", "native", "quarnel"))
  ap.add_argument("--quarnel-exe",
                  default=os.path.join(REPO, "build", "windows",
                                       "quarnel.exe"),
                  help="the Windows build, timed under Wine when present")
  ap.add_argument("--app-exe", default=None,
                  help="the desktop program, timed under Wine from the click "
                       "to the outcome message (default: mp3quarnel.exe "
                       "beside quarnel.exe)")
  ap.add_argument("--no-install", action="store_true",
                  help="never apt-get the peers")
  ap.add_argument("--no-wine", action="store_true")
  ap.add_argument("--only", default=None, metavar="TEXT",
                  help="measure only the corpus files whose name holds TEXT, "
                       "e.g. mpeg2-64k-60M")
  ap.add_argument("--rounds", type=int, default=None,
                  help="rounds for every job (overrides the mode)")
  args = ap.parse_args()

  mode_name = "smoke" if args.smoke else "quick" if args.quick else "full"
  mode = MODES[mode_name]
  WORK = os.path.abspath(args.work)
  OUT = os.path.join(WORK, "out")
  QUARNEL = os.path.abspath(args.quarnel)
  QUARNEL_EXE = os.path.abspath(args.quarnel_exe)
  app = args.app_exe or os.path.join(os.path.dirname(QUARNEL_EXE),
                                     "mp3quarnel.exe")
  os.makedirs(WORK, exist_ok=True)
  if not os.access(QUARNEL, os.X_OK):
    log("no quarnel at %s (build it, or pass --quarnel)" % QUARNEL)
    return 2

  peers_wanted = bool(mode["peers"])
  if not args.no_install and mode_name != "smoke":
    install_missing(["lame", "mp3splt", "ffmpeg", "mp3wrap", "strace",
                     "time"])
  tools = {t for t in ("mp3splt", "ffmpeg", "mp3wrap") if shutil.which(t)}
  HUNDREDTH_COPY = build_hundredth_copy() if peers_wanted else None
  use_wine = (not args.no_wine and bool(mode["wine"]) and
              os.path.exists(QUARNEL_EXE) and shutil.which("wine"))
  if use_wine and os.path.exists(app) and shutil.which("Xvfb"):
    GUI_BENCH = build_gui_bench(os.path.dirname(os.path.abspath(app)))
    APP_EXE = winpath(app)

  t_start = time.time()
  paths = corpus.build(os.path.join(WORK, "corpus"), mode["sizes"],
                       mode["variants"], mode["seconds"], log)
  sources = [Source(v, label, paths[(v, label)])
             for label in mode["sizes"] for v in mode["variants"]
             if not args.only or args.only in os.path.basename(
                 paths[(v, label)])]
  if not sources:
    log("no corpus file matches --only %s" % args.only)
    return 2

  cases, failures, notes = [], [], []
  warm_files = [s.path for s in sources]
  for src in sources:
    key = (src.variant, src.label)
    rounds = args.rounds or mode["rounds"][src.label]
    slow = args.rounds or mode["slow_rounds"][src.label]
    for n in mode["tracks"]:
      cases += split_cases(src, n, rounds, slow, key in mode["peers"], tools,
                           use_wine and key in mode["wine"])
      if key not in mode["joins"]:
        continue
      folder = os.path.join(WORK, "tracks", "%s-%s-%d" % (src.variant,
                                                         src.label, n))
      log("preparing the %d tracks of %s" % (n, os.path.basename(src.path)))
      files, result, problem = prepare_join(src, n, folder)
      if problem:
        failures.append("%s, %d tracks: %s" % (src.title, n, problem))
        log("  FAILED " + failures[-1])
        continue
      notes.append("%s, %d tracks: split and joined back, byte-exact" %
                   (human_size(src.size) + " " + VARIANT_TITLES[src.variant],
                    n))
      warm_files += files + [result]
      cases.append(Case(
          src.title, "split", "`cp` of the tracks (the same bytes, one file "
          "a track)", n,
          lambda files=files: (["cp", "-t", OUT] + files, None, None),
          lambda n=n, audio=src.audio_end - src.first: check_count(
              n, OUT, audio), rounds, src.path))
      cases += join_cases(src, n, files, result, rounds, slow,
                          key in mode["peers"], tools,
                          use_wine and key in mode["wine"])

  display = None
  try:
    if use_wine:
      WINE_ENV = start_wine()
    if GUI_BENCH:
      display, number = start_display()
      if display:
        # Every Wine run gets the same display: a run without one after a
        # run with one (or the other way round) makes Wine set up its
        # desktop anew, which costs up to a second and can fail.
        WINE_ENV["DISPLAY"] = ":%d" % number
        GUI_ENV = WINE_ENV
      else:
        cases = [c for c in cases if not c.reports]
    run_rounds(cases, warm_files)
  finally:
    if WINE_ENV:
      stop_wine(WINE_ENV)
    if display:
      display.terminate()
      display.wait()

  biggest = max(sources, key=lambda s: s.size)
  probe_read = bytes_read([QUARNEL, "probe", biggest.path], biggest.path)
  probe_runs = [run_timed([QUARNEL, "probe", biggest.path]) for _ in range(5)]
  smallest = min(sources, key=lambda s: s.size)
  q_args, _ = quarnel_times(smallest, max(mode["tracks"]))
  clear_outputs()
  split_read = bytes_read([QUARNEL, "split", smallest.path] + q_args +
                          ["--name", "%track%", "--out", OUT + os.sep],
                          smallest.path)
  clear_outputs()
  shutil.rmtree(os.path.join(WORK, "tracks"), ignore_errors=True)
  shutil.rmtree(OUT, ignore_errors=True)

  for c in cases:
    if c.error:
      failures.append("%s, %s, %d tracks: %s" % (c.section, c.row, c.tracks,
                                                 c.error))
  most = max(c.rounds for c in cases)
  report = []
  report.append("Mode %s: %d paired rounds at most (%d for the slow peers), "
                "median of per-pair ratios to `cp`, [min-max] of the ratios; "
                "warm page cache; one job at a time." %
                (mode_name, most, min(c.rounds for c in cases)))
  report.append("Machine: %s, %d cores, Linux %s; %s." % (
      platform.machine(), os.cpu_count(), platform.release(),
      time.strftime("%Y-%m-%d")))
  report.append(table(cases, mode["tracks"]))
  report.append("")
  if probe_read is not None:
    report.append("`quarnel probe` of the %s file: reads %d bytes of it, "
                  "median %.3f s, peak memory %s." % (
                      human_size(biggest.size), probe_read,
                      statistics.median(r.seconds for r in probe_runs),
                      mib(max(r.rss_kib for r in probe_runs))))
  if split_read is not None:
    report.append("`quarnel split` into %d tracks reads %d bytes of a "
                  "%d-byte source (%.4f of it)." % (
                      max(mode["tracks"]), split_read, smallest.size,
                      split_read / smallest.size))
  for n in notes:
    report.append("Round trip: " + n + ".")
  for f in failures:
    report.append("FAILED: " + f)
  report.append("Total time %.1f s." % (time.time() - t_start))
  text = "\n".join(report)
  print(text)
  with open(os.path.join(WORK, "results-%s.md" % mode_name), "w") as f:
    f.write(text + "\n")
  with open(os.path.join(WORK, "results-%s.json" % mode_name), "w") as f:
    json.dump([dict(section=c.section, kind=c.kind, row=c.row,
                    tracks=c.tracks, ratios=c.ratios, seconds=c.times,
                    rss_kib=c.rss, cp_seconds=c.anchor_times, error=c.error)
               for c in cases], f, indent=1)
  return 1 if failures else 0


if __name__ == "__main__":
  sys.exit(main())
