#ifndef QUARNEL_MP3_TAG_FIELDS_H_
#define QUARNEL_MP3_TAG_FIELDS_H_

#include <cstdint>
#include <string>

// The descriptive fields of the tags that are not ID3v2: ID3v1 and APE. All
// texts in UTF-8; "" for a field the tag does not fill.

struct TagFields {
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string comment;
  std::string genre;  // an APE genre's text; an ID3v1 genre's number ("17")

  bool Empty() const;
  // Fills each empty field from `other`.
  void FillFrom(const TagFields& other);
};

// The fields of a 128-byte ID3v1 tag ("TAG"; ISO-8859-1 texts, ended by NUL
// or padded with spaces). False when the bytes do not begin with "TAG".
bool ReadId3v1Fields(const uint8_t tag[128], TagFields* fields);

// The fields of an APE tag, `bytes` ending with its 32-byte footer (a header
// before the items may be there or not): the text items Title, Artist,
// Album, Year, Comment and Genre, their keys in any case. Several values of
// one item (NUL between them) stay so. A value that is no UTF-8 (some
// taggers write the system's code page) is read as ISO-8859-1. False when
// the footer is missing or the items do not lie within the bytes; the items
// read before a broken one are kept.
bool ReadApeFields(const std::string& bytes, TagFields* fields);

#endif  // QUARNEL_MP3_TAG_FIELDS_H_
