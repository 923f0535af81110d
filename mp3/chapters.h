#ifndef QUARNEL_MP3_CHAPTERS_H_
#define QUARNEL_MP3_CHAPTERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "mp3/id3v2.h"
#include "platform/byte_source.h"

// Chapters of an ID3v2 tag: CHAP frames (element id, start and end time in
// milliseconds, start and end byte offset or 0xFFFFFFFF, then sub-frames
// such as TIT2) and CTOC frames (element id, flags "top level" and
// "ordered", the element ids of its entries, then sub-frames). Read from
// the 2.4 frames of an Id3v2Tag (a 2.3 tag's frames have the same layout;
// their sub-frames are read in the tag's own version), written as 2.4.

constexpr uint32_t kNoChapterOffset = 0xFFFFFFFF;

struct Chapter {
  std::string id;  // element id, as stored (no NUL)
  uint32_t start_ms = 0;
  uint32_t end_ms = 0;
  uint32_t start_offset = kNoChapterOffset;  // from the start of the file
  uint32_t end_offset = kNoChapterOffset;
  Id3v2Tag sub_frames;    // version 4 frames
  std::string title;      // the first value of its TIT2, UTF-8; "" without
  std::string performer;  // of its TPE1
};

// The reading of a tag's chapters:
//   - the order is that of the top-level CTOC, its entries that are tables
//     flattened in place (depth first, each table once); without a
//     top-level table, the first CTOC that names any chapter; without one,
//     the chapters by start time (then by their order in the tag);
//   - chapters that no table names follow those it names, by start time;
//   - a table entry that names no CHAP, a second CHAP of one id, and a
//     CHAP frame too short for its fields are left out;
//   - a chapter whose end lies before its start ends at its start.
// `notes` gets one line in English for each such repair, for a warning.
struct ChapterList {
  std::vector<Chapter> chapters;
  bool has_table = false;  // the order came from a CTOC
  std::vector<std::string> notes;
};

ChapterList ReadChapters(const Id3v2Tag& tag);

// The chapters of the first leading ID3v2 block of `src`; an empty list
// when it has none, or none that can be read. False when a read fails.
bool ReadSourceChapters(ByteSource& src, ChapterList* list);

// A CHAP frame of `chapter` (its sub-frames as given) as a 2.4 frame.
Id3v2Frame ChapterFrame(const Chapter& chapter);
// The table of contents for the chapters `ids` in their order: one
// top-level ordered CTOC "toc" (with a TIT2 of `title` when it is not
// empty); past 255 chapters, which one table cannot list, it lists tables
// "toc1", "toc2", ... of 255 chapters each (at most 255 * 255 in all).
std::vector<Id3v2Frame> TableFrames(const std::vector<std::string>& ids,
                                    const std::string& title);

// True for the frames that ReadChapters reads: CHAP and CTOC.
bool IsChapterFrame(const Id3v2Frame& frame);

#endif  // QUARNEL_MP3_CHAPTERS_H_
