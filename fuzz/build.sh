#!/bin/sh
# Builds the fuzz targets with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer:  fuzz/build.sh [BUILD_DIR]
# (default build/fuzz). Needs clang++ (Debian's clang package).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out/obj"

flags="-std=c++17 -g -O1 -fno-omit-frame-pointer -I$root
  -fsanitize=address,undefined -fno-sanitize-recover=all"

# The portable core with the POSIX file layer, and the command-line parser.
core="platform/byte_source.cc platform/file_posix.cc app/property_list.cc
  app/unicode.cc mp3/id3v2.cc mp3/tag_fields.cc split/track_tags.cc
  split/track_texts.cc
  mp3/frame_header.cc split/stream_probe.cc split/split_times.cc
  split/track_names.cc split/cue_sheet.cc split/split_engine.cc
  join/join_engine.cc cli/arguments.cc mp3/tags.cc mp3/header_frame.cc
  mp3/stream_map.cc split/track_writer.cc platform/output_file.cc
  app/message_format.cc"
# Rebuilt when its source or any header of the core is newer.
headers() { find "$root/app" "$root/platform" "$root/mp3" "$root/split" "$root/join" \
              "$root/cli" "$root/fuzz" -name '*.h' -newer "$1" | head -1; }
objects=""
for source in $core; do
  object="$out/obj/$(echo "$source" | tr / _).o"
  if [ ! -f "$object" ] || [ "$root/$source" -nt "$object" ] ||
     [ -n "$(headers "$object")" ]; then
    $cxx $flags -fsanitize=fuzzer-no-link -c "$root/$source" -o "$object"
  fi
  objects="$objects $object"
done

for target in "$root"/fuzz/*_fuzz.cc; do
  binary="$out/$(basename "$target" .cc)"
  if [ ! -f "$binary" ] || [ "$target" -nt "$binary" ] ||
     [ -n "$(headers "$binary")" ] ||
     [ -n "$(find "$out/obj" -name '*.o' -newer "$binary" | head -1)" ]; then
    $cxx $flags -fsanitize=fuzzer "$target" $objects -o "$binary"
  fi
done
echo "fuzz targets in $out"
