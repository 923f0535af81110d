#!/usr/bin/env python3
"""The man page and the bash completion of quarnel against its --help.

    cli_docs_test.py QUARNEL MAN_PAGE COMPLETION

Every command and option that `quarnel --help` names must have its entry in
the man page (under COMMANDS and OPTIONS), and the completion must offer
every command, and every option of a command after that command, as the
usage lines of --help give them. The man page must format without a warning
under `groff -ww -man`.
"""

import re
import subprocess
import sys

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
    return set(result.stdout.split())


def main():
    quarnel, man_page, completion = sys.argv[1:4]
    help_text = subprocess.run([quarnel, "--help"], capture_output=True,
                               text=True, check=True).stdout
    commands, global_options = usage(help_text)
    every_option = set(OPTION.findall(help_text))
    faults = []
    if not commands or not every_option:
        faults.append("no commands or options found in --help")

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

    for fault in faults:
        print(fault)
    print(f"{len(commands)} commands, {len(every_option)} options checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
