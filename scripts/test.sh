#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build (core, quarnel,
# unit tests) and the Windows build (the same unit tests, the desktop
# program and its GUI tests, all under Wine on a private Xvfb display).
# Installs missing Debian packages first. Exits non-zero on any failure.
#
# QUARNEL_BUILD_ROOT  folder for the build trees (default: build)
# QUARNEL_JOBS        parallel build and test jobs (default: all cores)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=scripts/packages.sh
. scripts/packages.sh

build_root=${QUARNEL_BUILD_ROOT:-$root/build}
case $build_root in /*) ;; *) build_root=$root/$build_root ;; esac
jobs=${QUARNEL_JOBS:-$(nproc)}
native=$build_root/native
windows=$build_root/windows
wine_dir=$windows/wine

# The packages: nsis for the installer, dpkg-dev for the Debian package's
# dependencies, groff-base for the man page's check, ffmpeg for files that
# are no MP3 in the tests and, with sox and mpg123, for the decoder's check
# of walked splits; python3-mutagen, eyed3 and id3v2 to tag real files and
# read the tracks' tags back; pkg-config and libmpg123-dev for the decoder
# that finds silences; clang-format for the check of the sources' format;
# acl and attr to set and read back the access lists and extended
# attributes of replaced files; zsh to drive its completion.
ensure_packages cmake make g++ libgtest-dev googletest python3 lame ffmpeg sox mpg123 \
  python3-mutagen eyed3 id3v2 pkg-config libmpg123-dev \
  wine wine64 g++-mingw-w64-x86-64 mingw-w64-tools xvfb \
  clang libclang-rt-14-dev clang-format nsis dpkg-dev groff-base lintian devscripts tmux \
  acl attr zsh

xvfb_pid=
prefix_pid=
cleanup() {
  if [ -n "$prefix_pid" ]; then kill "$prefix_pid" 2>/dev/null || true; fi
  if [ -d "$wine_dir/prefix" ]; then
    WINEPREFIX=$wine_dir/prefix wineserver -k 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of our own, on the first free number.
mkdir -p "$build_root"
display_file=$build_root/xvfb.display
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
  3>"$display_file" >"$build_root/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$display_file" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb did not start; see $build_root/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
[ -s "$display_file" ] || { echo "Xvfb gave no display" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$display_file")
echo "Display $DISPLAY (Xvfb)"

# The Wine prefix takes a while to make: let it grow during the builds.
bash cmake/wine-start.sh bash cmake/wine-prefix.sh "$wine_dir/template" "$wine_dir/prefix" &
prefix_pid=$!

failed=()

# Configures and builds one preset into its tree; false on failure, with the
# configure log shown.
build() {
  local preset=$1 tree=$2
  echo "== Build: $preset"
  if ! cmake --preset "$preset" -B "$tree" >"$build_root/$preset-configure.log" 2>&1; then
    cat "$build_root/$preset-configure.log" >&2
    return 1
  fi
  cmake --build "$tree" -j "$jobs"
}

run_tests() {
  local name=$1 tree=$2
  echo "== Tests: $name"
  ctest --test-dir "$tree" -j "$jobs" --output-on-failure --timeout 600
}

if build native "$native"; then
  run_tests native "$native" || failed+=(native)
else
  failed+=("native build")
fi

if build windows "$windows"; then
  if wait "$prefix_pid"; then
    prefix_pid=
    # One server for the whole run keeps every start of a program fast.
    WINEPREFIX=$wine_dir/prefix wineserver -p
    WINEPREFIX=$wine_dir/prefix WINEDEBUG=-all bash cmake/wine-start.sh wine cmd /c exit >/dev/null 2>&1 || true
    run_tests "windows (under Wine)" "$windows" || failed+=(windows)
  else
    prefix_pid=
    failed+=("wine prefix")
  fi
else
  failed+=("windows build")
fi

# The unit tests again under AddressSanitizer and UBSan, then every fuzz
# target for a few seconds on its corpus (crash inputs kept as regressions
# replay first).
if build sanitize "$build_root/sanitize"; then
  run_tests "native with ASan and UBSan" "$build_root/sanitize" || failed+=(sanitize)
else
  failed+=("sanitize build")
fi
echo "== Fuzz targets"
bash fuzz/run.sh 10 "$build_root/fuzz" || failed+=(fuzz)

if [ -d "$windows/screenshots" ]; then
  echo "Screenshots: $windows/screenshots"
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All tests passed."
