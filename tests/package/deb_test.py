#!/usr/bin/env python3
"""The Debian package, made by CPack from the native build as a developer
would (cpack -G DEB), and read back with dpkg-deb:

    deb_test.py CPACK BUILD_DIR WORK_DIR VERSION

Its name, its control fields (dependencies from dpkg-shlibdeps), its files
and their owners, the gzipped man page and changelog (gzip -n: no name and
no time in the header), and the copyright file naming the licence; lintian
finds nothing above information, and the program that it installs passes
hardening-check (but for control-flow protection, which Debian 12's own C
start files lack, so that no program linked here can have it).
"""

import glob
import gzip
import os
import shutil
import subprocess
import sys


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def main():
    cpack, build, work, version = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run(cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
        "-B", work)
    arch = run("dpkg", "--print-architecture").strip()
    debs = glob.glob(os.path.join(work, "*.deb"))
    faults = []
    expected_name = f"quarnel_{version}_{arch}.deb"
    if [os.path.basename(d) for d in debs] != [expected_name]:
        print(f"packages {debs}, expected one {expected_name}")
        return 1
    deb = debs[0]

    fields = {}
    for line in run("dpkg-deb", "-f", deb).splitlines():
        if line[:1] not in (" ", ""):
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    for key, want in (("Package", "quarnel"), ("Version", version),
                      ("Architecture", arch), ("Section", "sound"),
                      ("Priority", "optional")):
        if fields.get(key) != want:
            faults.append(f"{key}: {fields.get(key)!r}, expected {want!r}")
    for key in ("Maintainer", "Description", "Homepage", "Installed-Size"):
        if not fields.get(key):
            faults.append(f"no {key} field")
    if fields.get("Recommends") != "bash-completion":
        faults.append(f"Recommends: {fields.get('Recommends')!r}, expected 'bash-completion'")
    depends = fields.get("Depends", "")
    for library in ("libc6", "libstdc++6", "libmpg123-0"):
        if library not in depends:
            faults.append(f"Depends {depends!r} does not name {library}")

    listing = {}
    for line in run("dpkg-deb", "-c", deb).splitlines():
        parts = line.split()
        listing[parts[-1]] = (parts[0], parts[1])
    expected = {
        "./usr/bin/quarnel": "-rwxr-xr-x",
        "./usr/share/man/man1/quarnel.1.gz": "-rw-r--r--",
        "./usr/share/bash-completion/completions/quarnel": "-rw-r--r--",
        "./usr/share/zsh/vendor-completions/_quarnel": "-rw-r--r--",
        "./usr/share/doc/quarnel/copyright": "-rw-r--r--",
        "./usr/share/doc/quarnel/changelog.gz": "-rw-r--r--",
    }
    for path, mode in expected.items():
        if path not in listing:
            faults.append(f"{path} is missing")
        elif listing[path] != (mode, "root/root"):
            faults.append(f"{path}: {listing[path]}, expected {mode} root/root")
    for path in listing:
        if not path.endswith("/") and path not in expected:
            faults.append(f"unexpected file {path}")

    unpacked = os.path.join(work, "unpacked")
    run("dpkg-deb", "-x", deb, unpacked)
    for name in ("usr/share/man/man1/quarnel.1.gz",
                 "usr/share/doc/quarnel/changelog.gz"):
        with open(os.path.join(unpacked, name), "rb") as f:
            header = f.read(10)
        # FLG (byte 3) without FNAME, MTIME (bytes 4-7) zero.
        if header[3] & 0x08 or header[4:8] != b"\0\0\0\0":
            faults.append(f"{name} keeps a name or a time (not gzip -n)")
        with gzip.open(os.path.join(unpacked, name), "rt") as f:
            text = f.read()
        if version not in text:
            faults.append(f"{name} does not name version {version}")
    with open(os.path.join(unpacked, "usr/share/doc/quarnel/copyright")) as f:
        copyright_text = f.read()
    for want in ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                 "Copyright: 2026 the MP3 Quarnel developers", "License: Expat",
                 "Permission is hereby granted"):
        if want not in copyright_text:
            faults.append(f"copyright file lacks {want!r}")
    quarnel = os.path.join(unpacked, "usr/bin/quarnel")
    if not run(quarnel, "--version").startswith("quarnel (MP3 Quarnel) "):
        faults.append("the packaged quarnel does not run")

    hardening = subprocess.run(["hardening-check", "--nocfprotection", quarnel],
                               capture_output=True, text=True)
    if hardening.returncode != 0:
        faults.append(f"hardening-check: {hardening.stdout.strip()}")
    lintian = subprocess.run(["lintian", "--display-info", deb], capture_output=True, text=True)
    for line in lintian.stdout.splitlines():
        if line[:2] in ("E:", "W:"):
            faults.append(f"lintian: {line}")

    for fault in faults:
        print(fault)
    print(f"{os.path.basename(deb)}: {os.path.getsize(deb)} bytes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
