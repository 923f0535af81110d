#!/usr/bin/env python3
"""The layer check over a made-up tree: each wrong include is named, with its
line, and nothing else; the check fails on such a tree and passes on one
without them."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# (file, text, the includes of it that the check must name)
TREE = [
    ("platform/file.h", '#include <cstdint>\n#include "base/unicode.h"\n', ["base/unicode.h"]),
    ("platform/file_win32.cc", '#include <windows.h>\n#include "platform/file.h"\n', []),
    ("platform/file_posix.cc", "#include <unistd.h>\n#include <Windows.h>\n", ["Windows.h"]),
    ("base/unicode.h", '#include "platform/file.h"\n', []),
    ("mp3/tags.cc", '#include "mp3/tags.h"\n#include "split/cue_sheet.h"\n', ["split/cue_sheet.h"]),
    ("mp3/tags.h", '  #  include "gui/messages.h"\n', ["gui/messages.h"]),
    ("decode/level_scan.cc", '#include "mp3/frame_walk.h"\n#include "cuts/plan.h"\n', ["cuts/plan.h"]),
    ("cuts/plan.cc", '#include "decode/level_scan.h"\n#include "split/split_engine.h"\n',
     ["split/split_engine.h"]),
    ("split/split_engine.cc", '#include "cuts/plan.h"\n#include "join/join_engine.h"\n',
     ["join/join_engine.h"]),
    ("split/walk.cc", '#include "tests/unit/support/recorder.h"\n#include "commctrl.h"\n',
     ["tests/unit/support/recorder.h"]),
    ("join/join_engine.cc", '#include "cuts/plan.h"\n#include "split/track_tags.h"\n',
     ["split/track_tags.h"]),
    ("cli/commands.cc",
     '#include "split/split_engine.h"\n#include "join/join_engine.h"\n'
     '#ifdef _WIN32\n#include <windows.h>\n#endif\n#include "gui/messages.h"\n',
     ["gui/messages.h"]),
    ("gui/split_page.cc",
     '#include <commctrl.h>\n#include "res/resource.h"\n#include "split/split_engine.h"\n'
     '#include "cli/commands.h"\n// #include "cli/arguments.h" is no include\n',
     ["cli/commands.h"]),
    ("res/app.rc", '#include "base/version.h"\n#include "resource.h"\n#include "gui/pages.h"\n',
     ["gui/pages.h"]),
    # Not layers: not read.
    ("tests/unit/x_test.cc", '#include "gui/messages.h"\n#include <windows.h>\n', []),
    ("fuzz/x_fuzz.cc", '#include "cli/arguments.h"\n', []),
]


def make_tree(root, tree):
    for path, text, _ in tree:
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def run(root):
    r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return r.returncode, r.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, TREE)
        code, out = run(root)
        named = sorted((l.split(":")[0], l.split(": includes ")[1].split(":")[0])
                       for l in out.splitlines())
        expected = sorted((path, target) for path, _, wrong in TREE for target in wrong)
        if code != 1:
            failures.append(f"exit {code} on a tree with wrong includes, not 1")
        if named != expected:
            failures.append(f"named {named}\nexpected {expected}")
        if "mp3/tags.cc:2: includes split/cue_sheet.h: mp3/ may not use split/" not in out:
            failures.append("the line and the rule are not named:\n" + out)

    with tempfile.TemporaryDirectory() as root:
        make_tree(root, [(p, t, w) for p, t, w in TREE if not w])
        code, out = run(root)
        if code != 0 or out:
            failures.append(f"exit {code} on a tree without wrong includes:\n{out}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
