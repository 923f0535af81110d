#include "split/track_tags.h"

#include <vector>

#include "mp3/whole_file_frames.h"

Id3v2Tag FramesForTracks(const Id3v2Tag* id3v2, const TagFields& fields) {
  Id3v2Tag out;
  if (id3v2 != nullptr) {
    for (const Id3v2Frame& frame : id3v2->frames) {
      if (frame.id != "TRCK" && !DescribesWholeFile(frame)) out.frames.push_back(frame);
    }
    return out;
  }
  // APE values may hold several, NUL between them, as 2.4 text frames do.
  auto text = [&](const char* id, const std::string& value) {
    if (!value.empty()) out.frames.push_back(TextFrame(id, {value}));
  };
  text("TIT2", fields.title);
  text("TPE1", fields.artist);
  text("TALB", fields.album);
  text("TDRC", fields.year);
  if (!fields.comment.empty()) out.frames.push_back(CommentFrame("", fields.comment));
  text("TCON", fields.genre);
  return out;
}

Id3v2Tag FramesForTracks(const std::string& id3v2, const std::string& ape,
                         const std::string& id3v1) {
  Id3v2Tag tag;
  if (!id3v2.empty() && ParseId3v2(id3v2, &tag)) return FramesForTracks(&tag, TagFields());
  TagFields fields, v1;
  if (!ape.empty()) ReadApeFields(ape, &fields);
  if (id3v1.size() == 128 &&
      ReadId3v1Fields(reinterpret_cast<const uint8_t*>(id3v1.data()), &v1)) {
    fields.FillFrom(v1);
  }
  return FramesForTracks(nullptr, fields);
}

std::string TrackTag(const Id3v2Tag& for_tracks, int number, int count,
                     const TrackText& text) {
  Id3v2Tag tag;
  tag.frames.push_back(
      TextFrame("TRCK", {std::to_string(number) + "/" + std::to_string(count)}));
  const struct {
    const char* id;
    const std::string* value;
  } kReplaced[] = {
      {"TIT2", &text.title}, {"TPE1", &text.performer}, {"TALB", &text.album}};
  for (const auto& r : kReplaced) {
    if (!r.value->empty()) tag.frames.push_back(TextFrame(r.id, {*r.value}));
  }
  for (const Id3v2Frame& frame : for_tracks.frames) {
    bool replaced = frame.id == "TRCK";
    for (const auto& r : kReplaced) {
      if (frame.id == r.id && !r.value->empty()) replaced = true;
    }
    if (!replaced) tag.frames.push_back(frame);
  }
  return SerializeId3v2(tag);
}
