#!/usr/bin/env python3
"""The zsh completion of quarnel, driven in an interactive zsh on a real
terminal (tmux's), as a user types:

    zsh_completion_test.py QUARNEL COMPLETION WORK_FOLDER

The completion is put into a folder of zsh's fpath as _quarnel, as the
package installs it, and compinit loads it. A Tab after "quarnel " offers
every command that `quarnel --help` lists; after "quarnel COMMAND --" every
option that `quarnel help COMMAND` names; values after "--opt=" are files of
the kind the option takes, and nothing is offered where a TIME goes. Exit
status 77 (skipped) without zsh or tmux.
"""

import os
import re
import shutil
import subprocess
import sys
import time

OPTION = re.compile(r"--[a-z][a-z0-9-]*")


class Zsh:
    """An interactive zsh in a tmux session of 200 by 60 in `folder`."""

    def __init__(self, work, folder, name):
        self.tmux = ["tmux", "-S", os.path.join(work, "tmux.socket"), "-f", "/dev/null"]
        self.name = name
        env = ["env", "-i", f"HOME={work}", f"ZDOTDIR={work}", f"PATH={os.environ['PATH']}",
               "TERM=screen"]
        subprocess.run(self.tmux + ["new-session", "-d", "-s", name, "-x", "200", "-y", "60",
                                    "-c", folder] + env + ["zsh", "-i"], check=True)
        # Keys go in once the line editor shows its prompt, not while the
        # start-up files still run.
        self.wait_for(lambda screen: "READY" in screen and Zsh.prompt_shown(screen))

    @staticmethod
    def prompt_shown(screen):
        lines = [line for line in screen.splitlines() if line.strip()]
        return bool(lines) and lines[-1].rstrip() == "%"

    def screen(self):
        return subprocess.run(self.tmux + ["capture-pane", "-p", "-t", self.name],
                              capture_output=True, text=True).stdout

    def wait_for(self, condition, limit=60):
        deadline = time.monotonic() + limit
        screen = self.screen()
        while not condition(screen) and time.monotonic() < deadline:
            time.sleep(0.05)
            screen = self.screen()
        return screen

    def keys(self, *keys):
        subprocess.run(self.tmux + ["send-keys", "-t", self.name, *keys], check=True)


def main():
    quarnel, completion, work = sys.argv[1:4]
    for program in ("zsh", "tmux"):
        if shutil.which(program) is None:
            print(f"no {program}: skipped")
            return 77
    shutil.rmtree(work, ignore_errors=True)
    functions = os.path.join(work, "vendor-completions")
    folder = os.path.join(work, "music")
    os.makedirs(functions)
    os.makedirs(os.path.join(folder, "tracks dir"))
    shutil.copy(completion, os.path.join(functions, "_quarnel"))
    for name in ("live.cue", "live.mp3", "notes.txt"):
        open(os.path.join(folder, name), "w").close()
    os.symlink(os.path.abspath(quarnel), os.path.join(work, "quarnel"))
    with open(os.path.join(work, ".zshrc"), "w") as f:
        f.write(f"PS1='%% '\nPATH={work}:$PATH\nfpath=({functions} $fpath)\n"
                "autoload -U compinit\ncompinit -u -D\n"
                "zstyle ':completion:*' list-rows-first true\necho READY\n")

    def helped(*words):
        return subprocess.run([quarnel, *words], capture_output=True, text=True,
                              check=True).stdout

    short = helped("--help")
    listed = short.split("\nCommands:\n", 1)[1].split("\n\n", 1)[0]
    commands = [line.split()[0] for line in listed.splitlines() if re.match(r"  [a-z]", line)]
    faults = []
    if len(commands) < 5:
        faults.append(f"only {commands} listed by quarnel --help")
    sessions = iter(range(1000))

    def typed(text, done):
        """Types `text` and a Tab into a new zsh; the screen once `done`
        holds for it (or after a minute)."""
        shell = Zsh(work, folder, f"z{next(sessions)}")
        shell.keys(text, "Tab")
        return shell.wait_for(done)

    try:
        shown = typed("quarnel ", lambda s: all(c in s for c in commands))
        for command in commands:
            if not re.search(rf"\b{command}\b", shown.split("quarnel", 1)[-1]):
                faults.append(f"zsh does not offer the command {command}: {shown!r}")
        for command in commands:
            if command == "help":
                continue
            # The command's own: the first word of each line of its Options.
            options = set(re.findall(r"^  (?:-[a-z], )?(--[a-z][a-z0-9-]*)",
                                     helped("help", command), re.M))
            shown = typed(f"quarnel {command} --", lambda s: all(o in s for o in options))
            offered = set(OPTION.findall(shown.split(f"quarnel {command} ", 1)[-1]))
            for option in sorted(options - offered):
                faults.append(f"zsh does not offer {option} after {command}")
        for text, expect in (("quarnel split live.mp3 --cue=li", "--cue=live.cue"),
                             ("quarnel split live.mp3 --out=tr", "--out=tracks\\ dir/"),
                             ("quarnel cue live.mp3 1:00 --out=l", "--out=live.cue"),
                             ("quarnel join --out=all.mp3 li", "all.mp3 live.mp3"),
                             ("quarnel split live.mp3 --name=%ti", "--name=%title%"),
                             ("quarnel probe l", "probe live.mp3"),
                             ("quarnel split live.mp3 4:00 l", "4:00 live.mp3")):
            shown = typed(text, lambda s, e=expect: e in s)
            if expect not in shown:
                faults.append(f"zsh completes {text!r} as {shown!r}")
        # Where a TIME goes, nothing: the Tab leaves the line as it is, which
        # the key typed after it shows.
        shell = Zsh(work, folder, "time")
        shell.keys("quarnel cue live.mp3 l", "Tab", "X")
        shown = shell.wait_for(lambda s: "lX" in s or "live" in s.split("live.mp3", 1)[-1])
        if "lX" not in shown:
            faults.append(f"zsh offers a file where a TIME goes: {shown!r}")
    finally:
        subprocess.run(["tmux", "-S", os.path.join(work, "tmux.socket"), "kill-server"],
                       capture_output=True)
    for fault in faults:
        print(fault)
    print(f"{len(commands)} commands driven in zsh")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
