#!/bin/sh
# Builds every fuzz target (CMake preset fuzz, in BUILD_DIR), replays the kept
# crash inputs of tests/unit/regressions/, and runs each target for SECONDS
# (default 10) on its seeds: those fuzz/make_corpus.py makes (into
# BUILD_DIR/seeds) and the inputs kept in fuzz/corpus/<target>.
#   fuzz/run.sh [SECONDS] [BUILD_DIR]
# QUARNEL_JOBS sets the build's parallelism (default: all cores).
# New corpus entries go to BUILD_DIR/corpus/<target>, findings to
# BUILD_DIR/findings/; the repository's files are only read. Exits non-zero
# when a target fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
out=${2:-$root/build/fuzz}
cd "$root"
mkdir -p "$out"
cmake --preset fuzz -B "$out" >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out" -j "${QUARNEL_JOBS:-$(nproc)}" >"$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log" >&2; exit 1; }
mkdir -p "$out/findings"
rm -rf "$out/seeds"
python3 fuzz/make_corpus.py "$out/seeds" ||
  { echo "fuzz/make_corpus.py failed" >&2; exit 1; }

status=0
for binary in "$out"/*_fuzz; do
  name=$(basename "$binary" _fuzz)
  work="$out/corpus/$name"
  seeds="$root/fuzz/corpus/$name"
  kept="$root/tests/unit/regressions/$name"
  mkdir -p "$work"
  if [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ]; then
    if ! "$binary" -runs=0 "$kept"/* >"$out/findings/$name.replay.log" 2>&1; then
      echo "$name: a kept crash input fails again; see $out/findings/$name.replay.log"
      status=1
      continue
    fi
  fi
  set -- "$work"
  [ -d "$out/seeds/$name" ] && set -- "$@" "$out/seeds/$name"
  [ -d "$seeds" ] && set -- "$@" "$seeds"
  if "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -max_len=65536 -print_final_stats=1 \
       -artifact_prefix="$out/findings/$name-" "$@" \
       >"$out/findings/$name.log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/findings/$name.log")
    echo "$name: ok, $execs runs in ${seconds}s"
  else
    echo "$name: FAILED; see $out/findings/$name.log"
    tail -n 40 "$out/findings/$name.log"
    status=1
  fi
done
exit $status
