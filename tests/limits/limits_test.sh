#!/bin/bash
# Jobs that the system refuses threads or memory: the decoder goes on with
# the threads it is given, and any job that cannot go on ends in one line,
# exit 1, its temporary files removed.
#
#     limits_test.sh QUARNEL FIXTURES WORK_FOLDER
set -u
quarnel=$1 fixtures=$2 work=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work" && chmod 755 "$work" || exit 1
cd "$work" || exit 1
# 10 minutes of lame's VBR frames, six stretches for the decoder's threads,
# each 20 s followed by 3 s of silent frames (128 kbps, no side
# information: no sample but zero).
for _ in $(seq 30); do
  cat "$fixtures/vbr_noxing.mp3"
  for _ in $(seq 115); do printf '\xff\xfb\x90\x00'; head -c 413 /dev/zero; done
done > long.mp3
chmod 644 long.mp3
# 2000 tracks of 0.29 s: more than a split keeps waiting in memory.
{
  echo 'FILE "long.mp3" MP3'
  for i in $(seq 0 1999); do
    cs=$((i * 29))
    printf '  TRACK %04d AUDIO\n    INDEX 01 %02d:%02d:%02d\n' $((i + 1)) \
      $((cs / 6000)) $((cs / 100 % 60)) $((cs % 100 * 75 / 100))
  done
} > 2000.cue

# The address space the program needs to start, in KiB, found by halving.
lo=1024 hi=262144
while [ $((hi - lo)) -gt 64 ]; do
  mid=$(((lo + hi) / 2))
  if (ulimit -v $mid; "$quarnel" --version) >/dev/null 2>&1; then hi=$mid; else lo=$mid; fi
done 2>/dev/null
start=$hi
echo "quarnel starts in $start KiB"

"$quarnel" silence long.mp3 > silences.txt 2>/dev/null || fail "silence without limits"
[ -s silences.txt ] || fail "silence found nothing"

# One thread's stack is 8 MiB: a limit a few stacks above the start gives
# the decoder fewer threads than processors, or none besides its own.
for extra in 4096 12288 20480 28672; do
  (ulimit -s 8192 -v $((start + extra)); "$quarnel" silence long.mp3) > out.txt 2> err.txt
  status=$?
  if [ $status -eq 0 ]; then
    cmp -s out.txt silences.txt || fail "silence at +$extra KiB found other silences"
  elif [ $status -ne 1 ] || [ "$(wc -l < err.txt)" -ne 1 ]; then
    fail "silence at +$extra KiB: exit $status: $(head -c 300 err.txt)"
  fi
done

# No thread at all besides the program's own (a process limit): the
# limit counts only for a user who is not root.
# That user may not reach the build tree (a checkout in a private folder):
# the program and its source go to a folder of their own that it can read.
run_as=() as_quarnel=$quarnel as_source=long.mp3 shared=
if [ "$(id -u)" -eq 0 ]; then
  run_as=(setpriv --reuid 65534 --regid 65534 --clear-groups)
  shared=$(mktemp -d) && chmod 755 "$shared" &&
    cp "$quarnel" "$shared/quarnel" && cp long.mp3 "$shared/long.mp3" &&
    chmod 755 "$shared/quarnel" && chmod 644 "$shared/long.mp3" || exit 1
  as_quarnel=$shared/quarnel as_source=$shared/long.mp3
fi
"${run_as[@]}" bash -c 'ulimit -u 1 && exec "$0" silence "$1"' "$as_quarnel" "$as_source" \
  > out.txt 2> err.txt
status=$?
[ -z "$shared" ] || rm -rf "$shared"
[ $status -eq 0 ] || fail "silence under ulimit -u 1: exit $status: $(head -c 300 err.txt)"
cmp -s out.txt silences.txt || fail "silence under ulimit -u 1 found other silences"

# A split of 2000 tracks at limits from its start up, in steps of 256 KiB,
# until one runs through: each run ends done or in one line, exit 1, and
# leaves no temporary file.
done_at=
for step in $(seq 0 60); do
  limit=$((start + step * 256))
  rm -rf out && mkdir out
  (ulimit -v $limit; "$quarnel" split long.mp3 --cue 2000.cue --out out -q) 2> err.txt
  status=$?
  left=$(find out -name '.*' -o -name '*.part' | wc -l)
  [ "$left" -eq 0 ] || fail "split at $limit KiB left $left temporary files"
  if [ $status -eq 0 ]; then
    [ "$(ls out | wc -l)" -eq 2000 ] || fail "split at $limit KiB wrote $(ls out | wc -l) tracks"
    done_at=$limit
    break
  fi
  if [ $status -ne 1 ] || [ "$(wc -l < err.txt)" -ne 1 ]; then
    fail "split at $limit KiB: exit $status: $(head -c 300 err.txt)"
  fi
done
[ -n "$done_at" ] || fail "no split ran through below $limit KiB"
echo "split of 2000 tracks runs through in $done_at KiB"

# A source whose ID3v2 tag is just under 64 MiB (a picture), as 2.3, as 2.3
# unsynchronised as a whole and as 2.4 with its frames unsynchronised: every
# job that reads or copies the tag holds it once, and so runs in 100 MiB of
# address space.
for kind in v3 v3-unsync v4-unsync; do
  python3 - "$kind" "$fixtures/cbr128.mp3" huge.mp3 <<'PY'
import struct, sys
kind, audio, out = sys.argv[1:]
def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
def unsync(b):
    return b.replace(b"\xff", b"\xff\x00")
version = 4 if kind == "v4-unsync" else 3
picture = b"\0image/png\0\x03\0" + bytes(range(256)) * ((63 << 20) // 256)
frames = b""
for fid, data in ((b"TIT2", b"\0Huge"), (b"APIC", picture)):
    flags = b"\0\x02" if kind == "v4-unsync" else b"\0\0"
    if kind == "v4-unsync":
        data = unsync(data)
    size = syncsafe(len(data)) if version == 4 else struct.pack(">I", len(data))
    frames += fid + size + flags + data
if kind == "v3-unsync":
    frames = unsync(frames)
flag = b"\x80" if kind == "v3-unsync" else b"\0"
with open(out, "wb") as f:
    f.write(b"ID3" + bytes([version, 0]) + flag + syncsafe(len(frames)) + frames)
    f.write(open(audio, "rb").read())
PY
  for job in "probe huge.mp3" "split huge.mp3 0:05 0:10 --out out" \
             "split huge.mp3 0:05 --gapless --out out" "join --out out/j.mp3 huge.mp3 huge.mp3" \
             "join --chapters --out out/c.mp3 huge.mp3 huge.mp3 huge.mp3"; do
    rm -rf out && mkdir out
    # shellcheck disable=SC2086
    (ulimit -v 102400; "$quarnel" $job) > /dev/null 2> err.txt ||
      fail "$kind: $job in 100 MiB: $(head -c 300 err.txt)"
  done
  # Its title went to the first chapter; its picture stays.
  [ "$(od -An -c -j 10 -N 4 out/c.mp3 | tr -d ' ')" = "APIC" ] ||
    fail "$kind: the chapters' join lost the first input's frames"
done

[ $failures -eq 0 ] && echo "all limits held"
[ $failures -eq 0 ]
