#!/bin/sh
# A 2 MB file system for the tests of a full disk:
#   small_disk.sh mount DIR    mounts it at DIR (made when missing)
#   small_disk.sh unmount DIR
# Where mounting is not permitted, DIR stays an ordinary, empty folder with
# the marker file "not-mounted" in it, and the tests skip.
set -u
action=$1
dir=$2

if mountpoint -q "$dir"; then umount "$dir" || exit 1; fi
[ "$action" = unmount ] && exit 0

rm -rf "$dir"
mkdir -p "$dir" || exit 1
if ! mount -t tmpfs -o size=2m tmpfs "$dir"; then
  echo "small_disk.sh: could not mount a tmpfs at $dir; the tests skip" >&2
  touch "$dir/not-mounted"
fi
exit 0
