#!/usr/bin/env python3
"""The progress bar of quarnel split on a real terminal, tmux's:

    progress_bar_test.py QUARNEL FIXTURES WORK_FOLDER

Everything the program writes to the terminal is recorded (tmux pipe-pane)
from before it starts until it has ended; the bar must have shown every
track as k/N of the tracks written, with the time left, and be gone at the
end. Exit status 77 (skipped) without tmux.
"""

import os
import re
import shutil
import subprocess
import sys
import time


def main():
    quarnel, fixtures, work = sys.argv[1:4]
    if shutil.which("tmux") is None:
        print("no tmux: skipped")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    log, status = os.path.join(work, "terminal.log"), os.path.join(work, "status")
    socket = os.path.join(work, "tmux.socket")
    source = os.path.join(fixtures, "cbr128.mp3")
    command = (f"read go; {quarnel} split {source} 0:05 0:10 0:15 -q --out {work}/tracks; "
               f"echo $? > {status}.part; mv {status}.part {status}; read end")
    tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-s", "bar", "-x", "100", "-y", "10",
                           "sh", "-c", command], check=True)
    try:
        subprocess.run(tmux + ["pipe-pane", "-t", "bar", "-o", f"cat >> {log}"], check=True)
        subprocess.run(tmux + ["send-keys", "-t", "bar", "Enter"], check=True)
        deadline = time.monotonic() + 120
        while not os.path.exists(status) and time.monotonic() < deadline:
            time.sleep(0.05)
        screen = subprocess.run(tmux + ["capture-pane", "-p", "-t", "bar"],
                                capture_output=True, text=True).stdout
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)

    faults = []
    if not os.path.exists(status):
        faults.append("quarnel did not end within two minutes")
    elif open(status).read().strip() != "0":
        faults.append(f"quarnel ended with {open(status).read().strip()}")
    with open(log, "rb") as f:
        written = f.read().decode(errors="replace")
    drawn = re.findall(r"\r(\d+)/(\d+) ([\d.]+)/([\d.]+) MB \d+ MB/s (\S+) left \[[#.]+\]",
                       written)
    units = {int(k) for k, n, *_ in drawn if n == "4"}
    if units != {1, 2, 3, 4}:
        faults.append(f"the bar showed tracks {sorted(units)} of 4: {written!r}")
    if not any(re.fullmatch(r"\d+:\d\d", left) for *_, left in drawn):
        faults.append(f"the bar never showed the time left: {drawn}")
    if "left" in screen:
        faults.append(f"the bar stayed on the screen: {screen!r}")
    for fault in faults:
        print(fault)
    print(f"{len(drawn)} drawings of the bar")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
