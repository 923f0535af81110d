#!/usr/bin/env bash
# Runs a Wine command (wine, wineboot, wineserver, or a script that starts
# them) with address-space randomization off for it and every process it
# starts:
#   wine-start.sh COMMAND [ARGUMENT ...]
# Debian's Wine has no preloader: its loader sits at a fixed address just
# below 2 GB, and the kernel puts the C library's heap anywhere in the 1 GB
# above it. About one start in a thousand, the heap covers the page that
# Wine needs at 0x7ffe0000; that process ends at once ("failed to map the
# shared user data: c0000018", shown only with WINEDEBUG=err+all), and a
# CreateProcess that started it fails with ERROR_INTERNAL_ERROR (1359).
# Without randomization the heap starts right after the loader, every time.
exec setarch "$(uname -m)" --addr-no-randomize "$@"
