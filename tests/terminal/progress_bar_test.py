#!/usr/bin/env python3
"""The progress bar of quarnel split and join on a real terminal, tmux's,
80 columns wide:

    progress_bar_test.py QUARNEL FIXTURES WORK_FOLDER

Everything the program writes to the terminal is recorded (tmux pipe-pane)
from before it starts until it has ended. A split must show every track as
k/N of the tracks written, with the bytes, the rate and the time left, in
lines that fit the terminal (79 columns, the bar filling what is left); a
walked split of equal tracks must show N too; a join must show its inputs,
bytes and rate; a resize of the pane to 60 columns must draw the bar again
at once in 59. The bar must be gone at the end. Exit status 77 (skipped)
without tmux.
"""

import fcntl
import os
import re
import struct
import termios
import shutil
import subprocess
import sys
import time

DRAWN = re.compile(r"(\d+)(?:/(\d+))? ([\d.]+)/([\d.]+) MB \d+ MB/s (\S+) left(?: \[[#.]+\])?")


class Pane:
    """A detached tmux session of 80 by 10 that runs `command` through sh
    once `start` is called, recording what it writes."""

    def __init__(self, work, name, command):
        self.work, self.name = work, name
        self.log = os.path.join(work, name + ".log")
        self.status = os.path.join(work, name + ".status")
        self.tmux = ["tmux", "-S", os.path.join(work, "tmux.socket"), "-f", "/dev/null"]
        script = (f"read go; {command}; echo $? > {self.status}.part; "
                  f"mv {self.status}.part {self.status}; read end")
        subprocess.run(self.tmux + ["new-session", "-d", "-s", name, "-x", "80", "-y", "10",
                                    "sh", "-c", script], check=True)
        subprocess.run(self.tmux + ["pipe-pane", "-t", name, "-o", f"cat >> {self.log}"],
                       check=True)

    def start(self):
        subprocess.run(self.tmux + ["send-keys", "-t", self.name, "Enter"], check=True)

    def written(self):
        if not os.path.exists(self.log):
            return ""
        with open(self.log, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_for(self, done, what, faults):
        deadline = time.monotonic() + 120
        while not done() and time.monotonic() < deadline:
            time.sleep(0.05)
        if not done():
            faults.append(f"{self.name}: {what} did not come within two minutes")
            return False
        return True

    def finish(self, faults, resized=False):
        """Waits for the end; returns the screen and the drawings (each line
        between carriage returns that reads as the bar). A pane that was
        `resized` may keep rows of the bar: drawings at the old width that
        tmux read after the resize, as any terminal would, and rewrapped."""
        if self.wait_for(lambda: os.path.exists(self.status), "the end", faults):
            status = open(self.status).read().strip()
            if status != "0":
                faults.append(f"{self.name}: quarnel ended with {status}")
        screen = subprocess.run(self.tmux + ["capture-pane", "-p", "-t", self.name],
                                capture_output=True, text=True).stdout
        if "left" in screen and not resized:
            faults.append(f"{self.name}: the bar stayed on the screen: {screen!r}")
        drawings = [part for part in re.split(r"[\r\n]", self.written()) if DRAWN.search(part)]
        return screen, drawings

    def resize(self, columns, faults):
        """Makes the pane `columns` wide, and waits until its terminal says
        so to the program in it."""
        subprocess.run(self.tmux + ["resize-window", "-t", self.name, "-x", str(columns)],
                       check=True)
        tty = subprocess.run(self.tmux + ["display-message", "-p", "-t", self.name,
                                          "#{pane_tty}"],
                             capture_output=True, text=True, check=True).stdout.strip()

        def resized():
            with open(tty, "rb") as t:
                rows_cols = fcntl.ioctl(t, termios.TIOCGWINSZ, b"\0" * 8)
            return struct.unpack("HHHH", rows_cols)[1] == columns
        self.wait_for(resized, f"a terminal of {columns} columns", faults)


def main():
    quarnel, fixtures, work = sys.argv[1:4]
    if shutil.which("tmux") is None:
        print("no tmux: skipped")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    piece = os.path.join(fixtures, "cbr128.mp3")
    # 13:20 of audio, 21 MB.
    song = os.path.join(work, "song.mp3")
    subprocess.run([quarnel, "join", "-q", "--out", song] + [piece] * 40, check=True)
    faults = []
    panes = []
    try:
        # A split of some 1600 tracks whose listing goes into a pipe that is not
        # read until the pane has been made narrower: the split cannot end
        # before it has drawn the bar at both widths.
        gate = os.path.join(work, "gate")
        os.mkfifo(gate)
        split = Pane(work, "split", f"{quarnel} split {song} 0:00.50 --equal --no-tags "
                                    f"--out {work}/tracks | {{ read go < {gate}; cat > /dev/null; }}")
        walked = Pane(work, "walked", f"{quarnel} split {song} 0:10 --equal --gapless -q "
                                      f"--out {work}/walked")
        join = Pane(work, "join", f"{quarnel} join -q --out {work}/joined.mp3 " +
                                  " ".join([piece] * 40))
        panes = [split, walked, join]
        split.start()
        if split.wait_for(lambda: DRAWN.search(split.written()), "the bar", faults):
            split.resize(60, faults)
            with open(gate, "w") as g:
                g.write("go\n")
        _, drawn = split.finish(faults, resized=True)
        widths = [len(d) for d in drawn]
        if not widths or max(widths) > 79:
            faults.append(f"split: lines wider than 79 columns: {max(widths, default=0)}")
        if 79 not in widths:
            faults.append(f"split: the bar never filled the 80 columns: {sorted(set(widths))}")
        narrow = widths.index(59) if 59 in widths else None
        if narrow is None or max(widths[narrow:]) > 59:
            faults.append(f"split: after the resize to 60 columns, widths {widths[-5:]}")
        counted = [DRAWN.search(d).groups() for d in drawn]
        tracks = str(len(os.listdir(os.path.join(work, "tracks"))))
        if {n for _, n, *_ in counted} != {tracks}:
            faults.append(f"split: the bar did not show k/{tracks}: {drawn[:3]}")
        if not any(re.fullmatch(r"\d+:\d\d", g[4]) for g in counted):
            faults.append(f"split: the bar never showed the time left: {drawn[:3]}")

        walked.start()
        _, drawn = walked.finish(faults)
        totals = {DRAWN.search(d).group(2) for d in drawn}
        tracks = str(len(os.listdir(os.path.join(work, "walked"))))
        if totals != {tracks}:
            faults.append(f"walked split: the bar showed totals {totals}, not {tracks}: {drawn[:3]}")

        join.start()
        _, drawn = join.finish(faults)
        inputs = {DRAWN.search(d).group(1) for d in drawn if DRAWN.search(d).group(2) == "40"}
        plain = [d for d in re.split(r"[\r\n]", join.written()) if " left" in d and "MB" not in d]
        if len(inputs) < 2 or plain or max(len(d) for d in drawn) > 79:
            faults.append(f"join: the bar showed inputs {sorted(inputs)} of 40: {drawn[:3]}")
    finally:
        if panes:
            subprocess.run(panes[0].tmux + ["kill-server"], capture_output=True)

    for fault in faults:
        print(fault)
    print("split, walked split and join drawn")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
