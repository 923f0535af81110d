#!/usr/bin/env python3
"""The man page, the README and the bash completion of quarnel against the
program.

    cli_docs_test.py QUARNEL MAN_PAGE COMPLETION README FIXTURES WORK_FOLDER

Every command that `quarnel --help` lists, and every option that a
command's help (`quarnel help COMMAND`) names, must have its entry in the
man page (under COMMANDS and OPTIONS), and the completion must offer every
command, and every option of a command after that command, as the usage
lines of its help give them. `quarnel --help` fits a screen of 80 by 24,
and every help line 80 columns. The man page must format without a warning
under `groff -ww -man`. Every command line of the README's command-line
section and of the man page's EXAMPLES is run, in order, in one folder of
made-up sources, and must succeed without touching them. The completion is
also driven in an interactive bash on a terminal: values after "--opt=",
and nothing where a TIME goes.
"""

import hashlib
import math
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import time
import wave

OPTION = re.compile(r"--[a-z][a-z0-9-]*")


def usage(help_text):
    """The commands with the options that their usage lines name, and the
    options given before any command."""
    commands, global_options, current = {}, set(), None
    for line in help_text.split("\n\n", 1)[0].splitlines()[1:]:
        words = line.split()
        if words[:1] == ["quarnel"] and len(words) > 1:
            if words[1].startswith("--"):
                current = None
                global_options.update(OPTION.findall(line))
                continue
            current = words[1]
            commands[current] = set(OPTION.findall(line))
        elif current:
            commands[current].update(OPTION.findall(line))
    return commands, global_options


def listed_commands(help_text):
    """The commands of the short help's "Commands:" list."""
    listed = help_text.split("\nCommands:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in listed.splitlines() if re.match(r"  [a-z]", line)]


def man_tags(page, section):
    """The first word of every .TP tag of a section, dashes unescaped."""
    tags, in_section, after_tp = set(), False, False
    for line in page.splitlines():
        if line.startswith(".SH"):
            in_section = line.split(None, 1)[1].strip('"') == section
            continue
        if not in_section:
            continue
        if line.startswith(".TP"):
            after_tp = True
            continue
        if after_tp:
            after_tp = False
            text = re.sub(r"^\.[A-Z]+\s+", "", line).replace("\\-", "-")
            text = re.sub(r"\\f[BIRP]", "", text).strip('"')
            if text:
                tags.add(text.split()[0].strip('"'))
                tags.update(OPTION.findall(text))
    return tags


def complete(completion, words):
    """What the completion offers for the last of `words`."""
    script = (
        f"source {completion!r}\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMPREPLY=()\n"
        "_quarnel\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n"
    )
    result = subprocess.run(["bash", "-c", script, "bash", *words],
                            capture_output=True, text=True, check=True)
    return set(line for line in result.stdout.splitlines() if line)


def readme_examples(readme):
    """The command lines of the first sh block of the command-line section."""
    section = readme.split("## The command-line tool", 1)[1]
    block = section.split("```sh\n", 1)[1].split("```", 1)[0]
    return [line for line in block.splitlines() if line.startswith("quarnel")]


def man_examples(page):
    """The lines between .EX and .EE of the EXAMPLES section."""
    section = page.split(".SH EXAMPLES", 1)[1].split("\n.SH ", 1)[0]
    lines = []
    for block in section.split(".EX\n")[1:]:
        lines += block.split(".EE", 1)[0].splitlines()
    return [line.replace("\\-", "-") for line in lines if line.strip()]


LIVE_CUE = ('PERFORMER "Band"\nTITLE "Live"\nFILE "live.mp3" MP3\n'
            '  TRACK 01 AUDIO\n    TITLE "Opening"\n    INDEX 01 00:00:00\n'
            '  TRACK 02 AUDIO\n    TITLE "Song"\n    INDEX 01 03:00:00\n'
            '  TRACK 03 AUDIO\n    TITLE "Encore"\n    PERFORMER "Guest"\n'
            '    INDEX 01 06:00:00\n')


def write_side(path):
    """A side of a record: three pieces of 40 s of tone, 3 s of silence
    between them, 22.05 kHz mono."""
    rate = 22050
    tone = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * k / rate)))
                    for k in range(rate))
    pause = b"\0\0" * (3 * rate)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pause.join([tone * 40] * 3))


def run_examples(quarnel, lines, fixtures, work):
    """Runs `lines` in order through sh in `work`, where song.mp3 (13
    minutes), live.mp3 with live.cue, one, two and three.mp3, part1 to
    part3.mp3, book.mp3 (their join with a chapter each) and side-a.mp3
    wait.
    Returns the faults."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "bin"))
    os.symlink(os.path.abspath(quarnel), os.path.join(work, "bin", "quarnel"))
    piece = os.path.join(fixtures, "cbr128.mp3")
    for name, count in (("song.mp3", 40), ("live.mp3", 30)):
        subprocess.run([quarnel, "join", "-q", "--out", os.path.join(work, name)] +
                       [piece] * count, check=True)
    with open(os.path.join(work, "live.cue"), "w", encoding="utf-8") as f:
        f.write(LIVE_CUE)
    for name, fixture in (("one.mp3", "cbr128.mp3"), ("two.mp3", "cbr128_id3v1.mp3"),
                          ("three.mp3", "cbr128.mp3")):
        shutil.copy(os.path.join(fixtures, fixture), os.path.join(work, name))
    # The book's parts, the book with a chapter each, and a side of a record
    # with two pauses between its pieces.
    for k in (1, 2, 3):
        shutil.copy(piece, os.path.join(work, "part%d.mp3" % k))
    subprocess.run([quarnel, "join", "-q", "--chapters", "--out", os.path.join(work, "book.mp3")] +
                   [os.path.join(work, "part%d.mp3" % k) for k in (1, 2, 3)], check=True)
    write_side(os.path.join(work, "side-a.wav"))
    subprocess.run(["lame", "--quiet", "-b", "128", os.path.join(work, "side-a.wav"),
                    os.path.join(work, "side-a.mp3")], check=True)

    def digests():
        return {name: hashlib.sha256(open(os.path.join(work, name), "rb").read()).hexdigest()
                for name in ("song.mp3", "live.mp3", "live.cue", "one.mp3", "two.mp3")}

    before = digests()
    env = dict(os.environ, PATH=os.path.join(work, "bin") + os.pathsep + os.environ["PATH"])
    faults = []
    for line in lines:
        done = subprocess.run(["sh", "-c", line], cwd=work, env=env,
                              capture_output=True, text=True)
        if done.returncode != 0:
            faults.append(f"example {line!r}: exit {done.returncode}: {done.stderr.strip()}")
    if digests() != before:
        faults.append("examples: a source or sheet was changed")
    return faults


def complete(completion, words):
    """What the completion offers for the last of `words`, which are as
    bash splits them ("--out=x" as "--out", "=", "x")."""
    script = (
        f"source {completion!r}\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMPREPLY=()\n"
        "_quarnel\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n"
    )
    result = subprocess.run(["bash", "-c", script, "bash", *words],
                            capture_output=True, text=True, check=True)
    return set(line for line in result.stdout.splitlines() if line)


def typed_in_bash(completion, folder, typed, expect):
    """Types `typed` and a Tab into an interactive bash on a terminal in
    `folder`, and waits (up to a minute) for the line to read `expect`.
    Returns what the terminal shows."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"],
                   dict(os.environ, PS1="$ ", TERM="dumb", INPUTRC="/dev/null"))
    shown = b""
    try:
        os.write(fd, f"source {completion!r}; echo READY\n".encode())
        deadline = time.monotonic() + 60
        def wait_for(text):
            nonlocal shown
            while text not in shown and time.monotonic() < deadline:
                if select.select([fd], [], [], 1)[0]:
                    try:
                        shown += os.read(fd, 4096)
                    except OSError:
                        break
            return text in shown
        wait_for(b"READY\r\n")
        shown = b""
        os.write(fd, typed.encode() + b"\t")
        wait_for(expect.encode())
        return shown.decode(errors="replace")
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(fd)


def check_completion_values(completion, work, faults):
    folder = os.path.join(work, "complete")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "tracks dir"))
    for name in ("live.cue", "live.mp3", "notes.txt"):
        open(os.path.join(folder, name), "w").close()
    cases = [
        (["quarnel", "split", "live.mp3", "--cue", "=", ""], {"live.cue", "tracks dir"}),
        (["quarnel", "split", "live.mp3", "--cue", "=", "li"], {"live.cue"}),
        (["quarnel", "cue", "live.mp3", "1:00", "--out", "="], {"live.cue", "tracks dir"}),
        (["quarnel", "split", "live.mp3", "--out", "=", "tr"], {"tracks dir"}),
        (["quarnel", "split", "live.mp3", "--name", "=", "%t"], {"%track%", "%title%"}),
        # split takes several sources; cue one, then TIMEs.
        (["quarnel", "split", "--out", "x", "live.mp3", ""], {"live.mp3", "tracks dir"}),
        (["quarnel", "split", "live.mp3", "4:00", "l"], {"live.mp3"}),
        (["quarnel", "cue", "--out", "x", "live.mp3", ""], set()),
        (["quarnel", "cue", "--out=x.cue", "live.mp3", ""], set()),
        (["quarnel", "cue", "live.mp3", ""], set()),
        (["quarnel", "split", ""], {"live.mp3", "tracks dir"}),
        (["quarnel", "join", "--out", "a.mp3", "live.mp3", ""], {"live.mp3", "tracks dir"}),
    ]
    here = os.getcwd()
    os.chdir(folder)
    try:
        for words, expect in cases:
            got = complete(completion, words)
            if got != expect:
                faults.append(f"completion of {' '.join(words)!r}: {sorted(got)}, "
                              f"not {sorted(expect)}")
    finally:
        os.chdir(here)
    # The same in bash itself, which splits the line and fills in the one
    # offer.
    for typed, expect in (("quarnel split live.mp3 --cue=li", "--cue=live.cue"),
                          ("quarnel split live.mp3 --out=tr", "--out=tracks\\ dir/")):
        shown = typed_in_bash(completion, folder, typed, expect)
        if expect not in shown:
            faults.append(f"bash completes {typed!r} as {shown!r}")
    shown = typed_in_bash(completion, folder, "quarnel cue live.mp3 l", "l\x07")
    if "live" in shown.rsplit("quarnel cue live.mp3", 1)[-1]:
        faults.append(f"bash offers a file where a TIME goes: {shown!r}")


def main():
    quarnel, man_page, completion, readme, fixtures, work = sys.argv[1:7]
    def helped(*words):
        return subprocess.run([quarnel, *words], capture_output=True, text=True,
                              check=True).stdout

    help_text = helped("--help")
    _, global_options = usage(help_text)
    faults = []
    lines = help_text.splitlines()
    if len(lines) > 24:
        faults.append(f"quarnel --help: {len(lines)} lines, more than a screen")
    commands, every_option = {}, set(OPTION.findall(help_text))
    for command in listed_commands(help_text):
        text = helped("help", command)
        if helped(command, "--help") != text:
            faults.append(f"quarnel {command} --help is not quarnel help {command}")
        lines += text.splitlines()
        if command == "help":
            commands[command] = set()
            continue
        commands.update({c: o for c, o in usage(text)[0].items() if c == command})
        if command not in commands:
            faults.append(f"quarnel help {command}: no usage line")
        every_option |= set(OPTION.findall(text))
    for line in lines:
        if len(line) > 80:
            faults.append(f"help line wider than 80 columns: {line!r}")
    if not commands or not every_option:
        faults.append("no commands or options found in the help")

    groff = subprocess.run(["groff", "-ww", "-man", "-Tutf8", "-z", man_page],
                           capture_output=True, text=True)
    if groff.returncode != 0 or groff.stderr:
        faults.append(f"groff -ww -man: {groff.stderr.strip()}")
    with open(man_page, encoding="utf-8") as f:
        page = f.read()
    for command in sorted(set(commands) - man_tags(page, "COMMANDS")):
        faults.append(f"man page: no entry for the command {command}")
    for option in sorted(every_option - man_tags(page, "OPTIONS")):
        faults.append(f"man page: no entry for the option {option}")
    for heading in ("SYNOPSIS", "EXIT STATUS", "EXAMPLES"):
        if f".SH {heading}" not in page and f'.SH "{heading}"' not in page:
            faults.append(f"man page: no {heading} section")

    offered = complete(completion, ["quarnel", ""])
    for command in sorted(set(commands) - offered):
        faults.append(f"completion: the command {command} is not offered")
    offered = complete(completion, ["quarnel", "--"])
    for option in sorted(global_options - offered):
        faults.append(f"completion: {option} is not offered before a command")
    for command, options in sorted(commands.items()):
        offered = complete(completion, ["quarnel", command, "--"])
        for option in sorted(options - offered):
            faults.append(f"completion: {option} is not offered after {command}")

    check_completion_values(completion, work, faults)

    # What a usage error prints, as the README and the man page tell it:
    # one line, then the hint.
    refused = subprocess.run([quarnel, "split", "a.mp3", "90"], capture_output=True, text=True)
    lines = refused.stderr.splitlines()
    with open(readme, encoding="utf-8") as f:
        readme_text = f.read()
    shown = subprocess.run(["groff", "-man", "-Tutf8", "-P-c", man_page], capture_output=True,
                           text=True).stdout
    shown = re.sub(r"\s+", " ", re.sub(r".\x08", "", shown)).replace("\u2010 ", "")
    if refused.returncode != 2 or len(lines) != 2:
        faults.append(f"a usage error: exit {refused.returncode}, {lines}")
    elif f"`{lines[1]}`" not in readme_text or lines[1] not in shown:
        faults.append(f"the README or the man page does not show {lines[1]!r}")
    elif lines[0].split(":", 2)[1].strip() not in readme_text:
        faults.append(f"the README does not show {lines[0]!r}")

    examples = readme_examples(readme_text)
    examples += man_examples(page)
    if len(examples) < 10:
        faults.append(f"only {len(examples)} examples found")
    faults += run_examples(quarnel, examples, fixtures, os.path.join(work, "examples"))
    if not os.path.exists(os.path.join(work, "examples", "002 Band - Song.mp3")):
        faults.append("the man page's CUE example made no \"002 Band - Song.mp3\"")

    for fault in faults:
        print(fault)
    print(f"{len(commands)} commands, {len(every_option)} options, "
          f"{len(examples)} examples checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
