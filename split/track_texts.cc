#include "split/track_texts.h"

#include "base/message_format.h"
#include "base/messages.h"

#include <algorithm>

#include "mp3/tags.h"
#include "platform/file.h"
#include "split/cue_sheet.h"
#include "split/track_names.h"

namespace {

// The bytes [begin, end) of `src` into `out`; false when they cannot all
// be read.
bool ReadSpan(ByteSource& src, int64_t begin, int64_t end, std::string* out) {
  out->assign(static_cast<size_t>(end - begin), '\0');
  return ReadExactly(src, begin, &(*out)[0], out->size());
}

// A sheet's text (UTF-8) as a name takes it: made fit while it is UTF-8,
// where the characters refused are single bytes; then in the path
// encoding, where a character that it lacks comes out as '?', which no
// two-byte character holds.
std::string NameTextOf(const std::string& utf8) {
  std::string text = Utf8ToNative(NameText(utf8));
  std::replace(text.begin(), text.end(), '?', '_');
  return text;
}

}  // namespace

TrackText SheetTextAt(const SplitJob& job, uint64_t start_time) {
  TrackText text;
  const CueTrack* sheet = CueTrackStartingAt(job.sheet_tracks, start_time);
  if (sheet != nullptr) {
    text.title = sheet->title;
    text.performer = sheet->performer;
  }
  text.album = job.album_title;
  return text;
}

SplitOutcome NameTracks(const SplitJob& job, const std::string& pattern,
                        const std::vector<uint64_t>& start_times,
                        std::vector<std::string>* names, std::string* failed) {
  names->clear();
  for (size_t k = 0; k < start_times.size(); ++k) {
    const int index = static_cast<int>(k);
    if (!job.track_texts) {
      names->push_back(BuildTrackFileName(pattern, job.source, index));
    } else {
      const TrackText sheet = SheetTextAt(job, start_times[k]);
      const TrackNameTexts texts{NameTextOf(sheet.title), NameTextOf(sheet.performer)};
      names->push_back(BuildTrackFileName(pattern, job.source, index, texts));
      if (names->back().empty()) {
        *failed = IsUsableNameText(texts.title) ? texts.performer : texts.title;
        return SplitOutcome::kNameOfDots;
      }
    }
    if (names->back().size() > kMaxPath) {
      *failed = names->back();
      return SplitOutcome::kNameTooLong;
    }
  }
  // Compared in UTF-8: case folding of single bytes would take the second
  // byte of a two-byte character for a letter.
  std::vector<std::string> utf8;
  for (const std::string& name : *names) utf8.push_back(NativeToUtf8(name));
  const int repeated = FirstRepeatedName(utf8);
  if (repeated >= 0) {
    *failed = (*names)[repeated];
    return SplitOutcome::kSameNames;
  }
  return SplitOutcome::kCompleted;
}

bool ReadTagsForTracks(ByteSource& src, const StreamMap& map,
                       const std::string& id3v1, Id3v2Tag* out, std::string* reason) {
  reason->clear();
  auto too_large = [reason]() {
    *reason = MessageWith(kReasonTagTooLarge, static_cast<int>(kMostId3v2Bytes >> 20));
    return false;
  };
  std::string id3v2, ape;
  const int64_t leading = Id3v2BlockSize(src, 0);
  // Not read at all when it is too large to carry.
  if (leading > kMostId3v2Bytes) return too_large();
  if (leading > 0 && !ReadSpan(src, 0, std::min(leading, map.leading_end), &id3v2)) {
    return false;
  }
  for (const TagSpan& span : map.trailing) {
    if (span.kind == TagKind::kApe && ape.empty() &&
        !ReadSpan(src, span.begin, span.end, &ape)) {
      return false;
    }
    if (span.kind == TagKind::kId3v2 && id3v2.empty()) {
      if (span.end - span.begin > kMostId3v2Bytes) return too_large();
      if (!ReadSpan(src, span.begin, span.end, &id3v2)) return false;
    }
  }
  bool large = false;
  *out = FramesForTracks(id3v2, ape, id3v1, &large);
  return large ? too_large() : true;
}

std::string TagOfTrack(const SplitJob& job, const Id3v2Tag& for_tracks,
                       int index, int count, uint64_t start_time) {
  return TrackTag(for_tracks, index + 1, count, SheetTextAt(job, start_time));
}
