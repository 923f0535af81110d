#ifndef QUARNEL_JOIN_JOIN_CHAPTERS_H_
#define QUARNEL_JOIN_JOIN_CHAPTERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "join/join_engine.h"
#include "mp3/chapters.h"
#include "platform/byte_source.h"

// The chapters of a joined file: one per input, from the first sample the
// input gives the joined file to the next input's, in milliseconds on the
// joined file's decoded timeline (what a player shows: after the LAME
// header's delay and the decoder's own 529 samples when the joined file
// opens with one). A gapless join holds each input's decoded samples, so
// its chapters start at the sums of the inputs' decoded lengths; a plain
// join holds every frame of each input.

struct JoinChapterInput {
  JoinSegments plan;
  int64_t frames = 0;  // audio frames
  int samples_per_frame = 0;
  int sample_rate_hz = 0;
  Id3v2Tag tag;       // the first input's first leading ID3v2 block, read
  std::string title;  // its TIT2, else its file name less extension
};

// Plans, counts and titles the input at `path`. False when it holds no
// MPEG audio stream or cannot be read.
bool ReadJoinChapterInput(ByteSource& src, const std::string& path, bool first,
                          JoinChapterInput* input);

// One chapter per input ("ch1", "ch2", ...), each with a TIT2 of its title:
// where the inputs landed (`joined`, one per input the join wrote, and the
// offset where its audio ends), by byte offset and time. A gapless join
// that took an input as it is (JoinedInput::as_is) holds all its samples,
// its encoder delay before its first own one. An input not joined (a
// stopped join) starts and ends where the audio ends. Without `joined`
// (null), the times a join of every input exactly would give, and no
// offsets: a placeholder of the same size.
std::vector<Chapter> JoinedChapters(
    const std::vector<JoinChapterInput>& inputs, bool gapless,
    const std::vector<JoinedInput>* joined = nullptr, int64_t audio_end = 0);

// The joined file's leading tag: the first input's frames that the join
// keeps (KeepFramesForJoin: its chapters are not among them) but its
// title, which is the first chapter's, then the table of contents and the
// chapters.
Id3v2Tag JoinedTag(Id3v2Tag first_tag, const std::vector<Chapter>& chapters);

#endif  // QUARNEL_JOIN_JOIN_CHAPTERS_H_
