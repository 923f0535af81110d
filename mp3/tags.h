#ifndef QUARNEL_MP3_TAGS_H_
#define QUARNEL_MP3_TAGS_H_

#include <cstdint>
#include <vector>

#include "platform/byte_source.h"

// The tags that taggers put around MPEG audio, found by their own framing
// only: where each begins and ends. Nothing inside a tag is interpreted.
//
//   ID3v2    "ID3" header of 10 bytes, a syncsafe body size, an optional
//            10-byte footer "3DI" (v2.4); leading, or appended with a footer
//   ID3v1    the 128 bytes "TAG..." at the end of the audio
//   APE      a 32-byte footer "APETAGEX" whose size counts the items and the
//            footer; APEv2 may begin with a like header, APEv1 never does
//   Lyrics3  v1: "LYRICSBEGIN" ... "LYRICSEND" (at most 5100 bytes of text);
//            v2: "LYRICSBEGIN" ... six decimal digits of size, "LYRICS200"

enum class TagKind { kId3v2, kId3v1, kApe, kLyrics3v1, kLyrics3v2 };

struct TagSpan {
  TagKind kind;
  int64_t begin;
  int64_t end;
};

constexpr int64_t kId3v1Size = 128;

// Total bytes of the ID3v2 block whose header is at `offset` (header, body
// and footer), or 0 when none starts there.
int64_t Id3v2BlockSize(ByteSource& src, int64_t offset);
// Bytes of the appended ID3v2 block (one with a footer) that ends at `end`,
// or 0.
int64_t AppendedId3v2Size(ByteSource& src, int64_t end);
// Bytes of the APE tag (header included when it has one) that ends at
// `end`, or 0.
int64_t ApeTagSize(ByteSource& src, int64_t end);
// Whether the items that the APE footer ending at `end` counts fill the
// bytes from `begin` up to that footer exactly: the check of a size that
// no header confirms.
bool ApeItemsFill(ByteSource& src, int64_t begin, int64_t end);
// Whether the APE tag that begins at `begin` opens with a header.
bool ApeTagHasHeader(ByteSource& src, int64_t begin);
// Bytes of the Lyrics3 tag (v1 or v2, told by `kind`) that ends at `end`,
// or 0.
int64_t Lyrics3TagSize(ByteSource& src, int64_t end, TagKind* kind = nullptr);

// The end of the leading ID3v2 blocks (one after the other) from the start
// of `src`, never past `size`; 0 without any.
int64_t LeadingTagsEnd(ByteSource& src, int64_t size);
// The tags that end the data before `end`, back to no lower than `floor`, in
// the orders taggers write them (audio APE Lyrics3 ID3v1, audio ID3v1 APE,
// an appended ID3v2 block): appends them to `tags` in file order and returns
// where the first of them begins (`end` without any).
int64_t FindTrailingTags(ByteSource& src, int64_t floor, int64_t end,
                         std::vector<TagSpan>* tags);

// Reads the last 128 bytes of `src` into `tag`. False when the source is
// shorter than 128 bytes (`tag` untouched). Otherwise true, and tag[0] is 0
// unless the 128 bytes were read and begin with "TAG".
bool ReadId3v1Tag(ByteSource& src, uint8_t tag[kId3v1Size]);

#endif  // QUARNEL_MP3_TAGS_H_
