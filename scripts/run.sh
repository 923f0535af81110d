#!/usr/bin/env bash
# Builds the desktop program and starts it: under Wine on Linux (in a prefix
# of its own, build/wine-app), directly on Windows (Git Bash, MSYS2).
# Installs missing Debian packages first.
#
# QUARNEL_BUILD_ROOT  folder for the build trees (default: build)
# QUARNEL_JOBS        parallel build jobs (default: all cores)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build_root=${QUARNEL_BUILD_ROOT:-$root/build}
case $build_root in /*) ;; *) build_root=$root/$build_root ;; esac
windows=$build_root/windows
jobs=${QUARNEL_JOBS:-$(nproc)}

case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    cmake -S . -B "$windows" -DQUARNEL_TESTS=OFF
    cmake --build "$windows" -j "$jobs" --target mp3quarnel
    exec "$windows/mp3quarnel.exe"
    ;;
esac

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
scripts/run.sh: no display (DISPLAY is not set).
MP3 Quarnel is a Windows desktop program; here it runs under Wine, which
needs an X display. Without one, use the command-line tool, which runs the
same engines:
    cmake --preset native && cmake --build --preset native
    build/native/quarnel --help
MSG
  exit 1
fi

# shellcheck source=scripts/packages.sh
. scripts/packages.sh
ensure_packages cmake make googletest python3 \
  wine wine64 g++-mingw-w64-x86-64 mingw-w64-tools

cmake --preset windows -B "$windows" >/dev/null
cmake --build "$windows" -j "$jobs" --target mp3quarnel
bash cmake/wine-prefix.sh "$build_root/wine-app"
WINEPREFIX=$build_root/wine-app WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=" exec wine "$windows/mp3quarnel.exe"
