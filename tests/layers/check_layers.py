#!/usr/bin/env python3
"""Checks that every file of a layer includes only what its layer may use.

The folders are the layers, each built on those below it:

    platform/ base/ mp3/ decode/ cuts/ split/ join/ cli/ gui/

A file may include files of its own folder and of the folders that LAYERS
allows it, nothing else of the tree: not a layer above it, not one beside it
(split/ and join/ know nothing of each other, nor cli/ and gui/), not tests/,
fuzz/ or bench/. The Windows system headers belong to the file layer's Win32
side and to the front ends. Folders that are no layer (tests/, fuzz/, bench/)
may include anything and are not read.

Usage: check_layers.py [ROOT]   (ROOT defaults to the repository)
Prints one line per wrong include, "FILE:LINE: includes TARGET: REASON", and
exits 1 when there is any, 0 when there is none.
"""

import os
import re
import sys

# What each folder may include besides itself, as Chromium's DEPS files
# say it.
LAYERS = {
    "platform": [],
    "base": ["platform"],
    "mp3": ["platform", "base"],
    "decode": ["platform", "base", "mp3"],
    "cuts": ["platform", "base", "mp3", "decode"],
    "split": ["platform", "base", "mp3", "decode", "cuts"],
    "join": ["platform", "base", "mp3", "decode", "cuts"],
    "cli": ["platform", "base", "mp3", "decode", "cuts", "split", "join"],
    "gui": ["platform", "base", "mp3", "decode", "cuts", "split", "join", "res"],
    # The resources: the dialogs' ids, scripts and manifests, which the
    # scripts give the version.
    "res": ["base"],
}

# Headers of the Windows API, and the files that may include them: the
# Win32 side of the file layer, and the two front ends.
WINDOWS_HEADERS = {
    "windows.h", "winbase.h", "commctrl.h", "commdlg.h", "shellapi.h",
    "shlobj.h", "uxtheme.h", "ole2.h", "objbase.h", "aclapi.h", "sddl.h",
    "winioctl.h", "io.h", "direct.h", "shlwapi.h",
}
WINDOWS_ALLOWED = re.compile(r"^(platform/\w+_win32\.cc|cli/.*|gui/.*|res/.*)$")

SOURCE = re.compile(r"\.(cc|h|rc|in)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def layer_of(path):
    top = path.split("/", 1)[0]
    return top if top in LAYERS and "/" in path else None


def wrong_includes(root):
    """(file, line, target, reason) for each include that breaks a rule."""
    found = []
    for top in sorted(LAYERS):
        folder = os.path.join(root, top)
        for here, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                if not SOURCE.search(name):
                    continue
                path = os.path.relpath(os.path.join(here, name), root).replace(os.sep, "/")
                found += wrong_includes_of(root, path)
    return found


def wrong_includes_of(root, path):
    layer = layer_of(path)
    allowed = set(LAYERS[layer]) | {layer}
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, target = m.groups()
            if bracket == "<":
                if target.lower() in WINDOWS_HEADERS and not WINDOWS_ALLOWED.match(path):
                    found.append((path, number, target,
                                  "a Windows header outside the Win32 file layer and the front ends"))
                continue
            if "/" not in target:
                continue  # beside the file, in its own folder
            top = target.split("/", 1)[0]
            if top in allowed:
                continue
            if top in LAYERS:
                found.append((path, number, target,
                              f"{layer}/ may not use {top}/ (it may use: "
                              f"{', '.join(LAYERS[layer]) or 'nothing else'})"))
            else:
                found.append((path, number, target, f"{top}/ is no layer that {layer}/ may use"))
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = wrong_includes(os.path.abspath(root))
    for path, number, target, reason in found:
        print(f"{path}:{number}: includes {target}: {reason}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
