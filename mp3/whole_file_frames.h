#ifndef QUARNEL_MP3_WHOLE_FILE_FRAMES_H_
#define QUARNEL_MP3_WHOLE_FILE_FRAMES_H_

#include "mp3/id3v2.h"

// True for an ID3v2 frame that describes the whole file's audio, its
// timeline or its byte layout, and so is wrong on a part of it (a split's
// track) and on a file that holds more (a join): the length (TLEN),
// chapters (CHAP, CTOC), timed frames (ETCO, MLLT, POSS, SYLT, SYTC), seek
// and buffer frames (SEEK, ASPI, RBUF), loudness (RVA2, RGAD, XRVA, TXXX
// "replaygain_*", iTunes' Sound Check "iTunNORM" as COMM or TXXX), the
// iTunes gapless data ("iTunSMPB" as COMM or TXXX), and any frame whose
// writer asked for it to go when the audio changes. A compressed or
// encrypted COMM or TXXX cannot show what it holds and counts as wrong.
bool DescribesWholeFile(const Id3v2Frame& frame);

#endif  // QUARNEL_MP3_WHOLE_FILE_FRAMES_H_
