// ID3v2 tags of every version, APE and ID3v1 fields, and the tags a split
// writes per track, over arbitrary bytes.

#include <cstring>
#include <string>

#include "fuzz/fuzz_source.h"
#include "mp3/id3v2.h"
#include "mp3/tag_fields.h"
#include "mp3/whole_file_frames.h"
#include "split/track_tags.h"

namespace {

bool SameFrames(const Id3v2Tag& a, const Id3v2Tag& b) {
  if (a.frames.size() != b.frames.size()) return false;
  for (size_t i = 0; i < a.frames.size(); ++i) {
    const Id3v2Frame& x = a.frames[i];
    const Id3v2Frame& y = b.frames[i];
    if (x.id != y.id || x.status != y.status || x.group != y.group ||
        x.encryption != y.encryption || x.compressed != y.compressed ||
        x.data_length != y.data_length || x.data != y.data) {
      return false;
    }
  }
  return true;
}

// A written tag: a 2.4 header whose size is the bytes after it.
bool WellFormed(const std::string& tag) {
  if (tag.size() < 10 ||
      tag.compare(0, 6, std::string("ID3\x04\x00\x00", 6)) != 0) {
    return false;
  }
  size_t size = 0;
  for (int i = 6; i < 10; ++i) {
    if (static_cast<uint8_t>(tag[i]) > 0x7F) return false;
    size = size << 7 | static_cast<uint8_t>(tag[i]);
  }
  return size == tag.size() - 10;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  Id3v2Tag tag;
  if (ParseId3v2(bytes, &tag)) {
    FUZZ_CHECK(tag.version >= 2 && tag.version <= 4);
    for (const Id3v2Frame& frame : tag.frames) FrameStrings(frame);
    // What is written reads back as the same frames, and again as the same
    // bytes.
    const std::string written = SerializeId3v2(tag);
    FUZZ_CHECK(WellFormed(written));
    Id3v2Tag again;
    FUZZ_CHECK(ParseId3v2(written, &again));
    FUZZ_CHECK(again.version == 4 && SameFrames(tag, again));
    FUZZ_CHECK(SerializeId3v2(again) == written);

    // A track's tag: well formed, numbered, with none of the whole file's
    // frames.
    TrackTexts text;
    text.title = bytes.substr(0, 8);
    const std::string track =
        TrackTag(FramesForTracks(&tag, TagFields()), 3, 7, text).Bytes();
    FUZZ_CHECK(WellFormed(track));
    Id3v2Tag read;
    FUZZ_CHECK(ParseId3v2(track, &read));
    FUZZ_CHECK(!read.frames.empty() && read.frames[0].id == "TRCK");
    for (const Id3v2Frame& frame : read.frames)
      FUZZ_CHECK(!DescribesWholeFile(frame));
  }

  TagFields fields;
  ReadApeFields(bytes, &fields);
  if (size >= 128) ReadId3v1Fields(data + size - 128, &fields);
  FUZZ_CHECK(WellFormed(
      TrackTag(FramesForTracks(nullptr, fields), 1, 1, TrackTexts()).Bytes()));
  return 0;
}
