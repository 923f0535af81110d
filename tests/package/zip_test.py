#!/usr/bin/env python3
"""The Windows ZIP holds, in one folder named after it, exactly the two
programs, the readme and the licence:  zip_test.py ZIP"""

import os
import sys
import zipfile


def main():
    path = sys.argv[1]
    folder = os.path.basename(path)[:-len(".zip")]
    with zipfile.ZipFile(path) as archive:
        names = sorted(n for n in archive.namelist() if not n.endswith("/"))
        licence = archive.read(f"{folder}/LICENSE.txt").decode("ascii", "replace")
    expected = sorted(f"{folder}/{name}" for name in
                      ("mp3quarnel.exe", "quarnel.exe", "README.txt", "LICENSE.txt"))
    faults = []
    if names != expected:
        faults.append(f"{names}, expected {expected}")
    if "MIT License" not in licence or "Copyright (c) 2026 the MP3 Quarnel developers" not in licence:
        faults.append("LICENSE.txt is not the MIT licence of the MP3 Quarnel developers")
    for fault in faults:
        print(fault)
    print(f"{os.path.basename(path)}: {os.path.getsize(path)} bytes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
