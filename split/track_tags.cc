#include "split/track_tags.h"

#include <algorithm>
#include <vector>

#include "base/message_format.h"
#include "base/reasons.h"
#include "base/unicode.h"
#include "mp3/tags.h"
#include "mp3/whole_file_frames.h"

namespace {

// The bytes [begin, end) of `src` into `out`; false when they cannot all
// be read.
bool ReadSpan(ByteSource& src, int64_t begin, int64_t end, std::string* out) {
  // The string is sized first because the read fills it in place; `end` must not be below `begin`,
  // or the size would wrap to a huge value.
  out->assign(static_cast<size_t>(end - begin), '\0');
  return ReadExactly(src, begin, &(*out)[0], out->size());
}

// The source's track number is left out because TrackTag writes a TRCK of its own for each track.
bool CarriedByTracks(const Id3v2Frame& frame) {
  return frame.id != "TRCK" && !DescribesWholeFile(frame);
}

}  // namespace

Id3v2Tag FramesForTracks(const Id3v2Tag* id3v2, const TagFields& fields) {
  Id3v2Tag out;
  if (id3v2 != nullptr) {
    for (const Id3v2Frame& frame : id3v2->frames) {
      if (CarriedByTracks(frame)) out.frames.push_back(frame);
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
  if (!fields.comment.empty())
    out.frames.push_back(CommentFrame("", fields.comment));
  text("TCON", fields.genre);
  return out;
}

Id3v2Tag FramesForTracks(const std::string& id3v2, const std::string& ape,
                         const std::string& id3v1, bool* too_large) {
  Id3v2Tag tag;
  if (!id3v2.empty() && ParseId3v2(id3v2, &tag, too_large)) {
    // Filtered in place: a copy would cost the tag's size again.
    tag.frames.erase(
        std::remove_if(tag.frames.begin(), tag.frames.end(),
                       [](const Id3v2Frame& f) { return !CarriedByTracks(f); }),
        tag.frames.end());
    return tag;
  }
  TagFields fields, v1;
  if (!ape.empty()) ReadApeFields(ape, &fields);
  if (id3v1.size() == 128 &&
      ReadId3v1Fields(reinterpret_cast<const uint8_t*>(id3v1.data()), &v1)) {
    fields.FillFrom(v1);
  }
  return FramesForTracks(nullptr, fields);
}

Id3v2Bytes TrackTag(const Id3v2Tag& for_tracks, int number, int count,
                    const TrackTexts& text, const Id3v2Tag* own) {
  // The track's own frames, then those of `for_tracks` that they leave,
  // borrowed: the source's frames are not copied for any track.
  Id3v2Bytes tag;
  tag.Add(TextFrame("TRCK",
                    {std::to_string(number) + "/" + std::to_string(count)}));
  const struct {
    const char* id;
    const std::string* value;
  } kReplaced[] = {
      {"TIT2", &text.title}, {"TPE1", &text.performer}, {"TALB", &text.album}};
  for (const auto& r : kReplaced) {
    if (!r.value->empty()) tag.Add(TextFrame(r.id, {*r.value}));
  }
  auto own_has = [own](const std::string& id) {
    return own != nullptr &&
           std::any_of(own->frames.begin(), own->frames.end(),
                       [&id](const Id3v2Frame& f) { return f.id == id; });
  };
  if (own != nullptr) {
    for (const Id3v2Frame& frame : own->frames) tag.Add(frame, true);
  }
  for (const Id3v2Frame& frame : for_tracks.frames) {
    bool replaced = frame.id == "TRCK" || own_has(frame.id);
    for (const auto& r : kReplaced) {
      if (frame.id == r.id && !r.value->empty()) replaced = true;
    }
    if (!replaced) tag.Add(frame, true);
  }
  return tag;
}

bool ReadTagsForTracks(ByteSource& src, const StreamMap& map,
                       const std::string& id3v1, Id3v2Tag* out,
                       std::string* reason) {
  reason->clear();
  auto too_large = [reason]() {
    *reason = MessageWith(kReasonTagTooLarge,
                          static_cast<int>(kMostId3v2Bytes >> 20));
    return false;
  };
  std::string ape;
  // The ID3v2 tag, leading or trailing, is read frame by frame from the
  // source: the bytes of a large one are not held besides its frames.
  int64_t id3v2 = -1, id3v2_end = 0;
  const int64_t leading = Id3v2BlockSize(src, 0);
  if (leading > 0) {
    id3v2 = 0;
    id3v2_end = std::min(leading, map.leading_end);
  }
  for (const TagSpan& span : map.trailing) {
    if (span.kind == TagKind::kApe && ape.empty() &&
        !ReadSpan(src, span.begin, span.end, &ape)) {
      return false;
    }
    if (span.kind == TagKind::kId3v2 && id3v2 < 0) {
      id3v2 = span.begin;
      id3v2_end = span.end;
    }
  }
  // Not read at all when it is too large to carry.
  if (id3v2 >= 0 && id3v2_end - id3v2 > kMostId3v2Bytes) return too_large();
  if (id3v2 >= 0) {
    Id3v2Tag tag;
    // Only the tag's own bytes: a size that claims more reads no audio.
    switch (ReadId3v2(src, id3v2, id3v2_end, &tag)) {
      case Id3v2Read::kRead:
        tag.frames.erase(std::remove_if(tag.frames.begin(), tag.frames.end(),
                                        [](const Id3v2Frame& f) {
                                          return !CarriedByTracks(f);
                                        }),
                         tag.frames.end());
        *out = std::move(tag);
        return true;
      case Id3v2Read::kTooLarge: return too_large();
      case Id3v2Read::kReadError: return false;
      case Id3v2Read::kNoTag: break;
    }
  }
  *out = FramesForTracks("", ape, id3v1, nullptr);
  return true;
}

Id3v2Bytes TagOfTrack(const SplitJob& job, const Id3v2Tag& for_tracks,
                      int index, int count, uint64_t start_time) {
  const Id3v2Tag* own = nullptr;
  for (const PlannedTrack& t : job.tracks.tracks) {
    if (!t.frames.frames.empty() && t.hundredths == start_time) {
      own = &t.frames;
      break;
    }
  }
  return TrackTag(for_tracks, TrackNumberOf(job, index, start_time),
                  TrackCountOf(job, count),
                  SheetTextsAt(job.tracks, job.album_title, start_time), own);
}

std::string TrackId3v1(const std::string& source, int number,
                       const TrackTexts& texts) {
  // "TAG", title 30, artist 30, album 30, year 4, comment 28 (then a zero
  // and the track byte in ID3v1.1), genre.
  constexpr size_t kTitle = 3, kArtist = 33, kAlbum = 63, kField = 30;
  constexpr size_t kTrackZero = 125, kTrack = 126;
  if (source.size() != static_cast<size_t>(kId3v1Size)) return "";
  std::string tag = source;
  const std::pair<size_t, const std::string*> fields[] = {
      {kTitle, &texts.title},
      {kArtist, &texts.performer},
      {kAlbum, &texts.album}};
  for (const auto& field : fields) {
    if (field.second->empty()) continue;
    const std::string latin1 = Utf8ToLatin1(*field.second).substr(0, kField);
    tag.replace(field.first, kField,
                latin1 + std::string(kField - latin1.size(), '\0'));
  }
  if (number >= 1 && number <= 255) {
    tag[kTrackZero] = '\0';
    tag[kTrack] = static_cast<char>(number);
  }
  return tag;
}

std::string Id3v1OfTrack(const SplitJob& job, const std::string& id3v1,
                         int index, uint64_t start_time) {
  return TrackId3v1(id3v1, TrackNumberOf(job, index, start_time),
                    SheetTextsAt(job.tracks, job.album_title, start_time));
}
