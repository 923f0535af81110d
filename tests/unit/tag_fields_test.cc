/*
 * Checks that the ID3v1 and APE readers turn raw tag bytes into text fields. The tags are laid out
 * byte by byte by the local helpers, so each offset and size a reader relies on is spelled out
 * here. Expected text is UTF-8, even where the tag holds Latin-1.
 */
#include "mp3/tag_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Strings are copied without a terminator into a zeroed tag. A comment of up to 28 characters
// leaves byte 125 zero, which is what marks byte 126 as a track number.
std::string Id3v1(const char* title, const char* artist, const char* comment,
                  int track, int genre) {
  std::string tag(128, '\0');
  memcpy(&tag[0], "TAG", 3);
  memcpy(&tag[3], title, strlen(title));
  memcpy(&tag[33], artist, strlen(artist));
  memcpy(&tag[63], "Album   ", 8);  // padded with blanks, as some writers do
  memcpy(&tag[93], "2004", 4);
  memcpy(&tag[97], comment, strlen(comment));
  tag[126] = static_cast<char>(track);
  tag[127] = static_cast<char>(genre);
  return tag;
}

TEST(TagFields, Id3v1) {
  TagFields f;
  const std::string v11 = Id3v1("Caf\xE9", "Band", "Note", 3, 17);
  ASSERT_TRUE(
      ReadId3v1Fields(reinterpret_cast<const uint8_t*>(v11.data()), &f));
  EXPECT_EQ(f.title, "Caf\xC3\xA9");
  EXPECT_EQ(f.artist, "Band");
  EXPECT_EQ(f.album, "Album");
  EXPECT_EQ(f.year, "2004");
  EXPECT_EQ(f.comment, "Note");
  EXPECT_EQ(f.genre, "17");
  // ID3v1.0: a comment of 30 characters, no track; genre 255 is none.
  std::string v10 = Id3v1("T", "A", "", 0, 255);
  // Fills bytes 97 to 126, so the last character sits where the track would be.
  memcpy(&v10[97], std::string(30, 'c').data(), 30);
  ASSERT_TRUE(
      ReadId3v1Fields(reinterpret_cast<const uint8_t*>(v10.data()), &f));
  EXPECT_EQ(f.comment, std::string(30, 'c'));
  // `f` still holds "17" from the first read, so this also shows that the old genre is cleared.
  EXPECT_EQ(f.genre, "");
  v10[0] = 'X';
  EXPECT_FALSE(
      ReadId3v1Fields(reinterpret_cast<const uint8_t*>(v10.data()), &f));
}

std::string Le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8),
          static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

std::string ApeItem(const std::string& key, const std::string& value,
                    uint32_t flags = 0) {
  return Le32(static_cast<uint32_t>(value.size())) + Le32(flags) + key + '\0' +
         value;
}

std::string ApeTag(const std::string& items, uint32_t count, bool header) {
  // Covers the items and the 32-byte footer, not the header.
  const uint32_t size = static_cast<uint32_t>(items.size() + 32);
  auto block = [&](uint32_t flags) {
    return "APETAGEX" + Le32(2000) + Le32(size) + Le32(count) + Le32(flags) +
           std::string(8, '\0');
  };
  return (header ? block(0xA0000000u) : "") + items + block(0x80000000u);
}

TEST(TagFields, Ape) {
  // The literal is split because "\xA4ck" would take the c as another hex digit. The keys vary in
  // case on purpose of the test: "TITLE" and "genre" must both be recognised. The artist keeps its
  // inner zero byte, and the lone E9, which is not valid UTF-8, is read as Latin-1.
  const std::string items = ApeItem("TITLE",
                                    "Tr\xC3\xA4"
                                    "ck") +
                            ApeItem("Artist", std::string("A\0B", 3)) +
                            ApeItem("Cover Art (Front)", "jpegdata", 2) +
                            ApeItem("Year", "2010") +
                            ApeItem("genre", "Caf\xE9");
  for (bool header : {false, true}) {
    TagFields f;
    ASSERT_TRUE(ReadApeFields(ApeTag(items, 5, header), &f));
    EXPECT_EQ(f.title,
              "Tr\xC3\xA4"
              "ck");
    EXPECT_EQ(f.artist, std::string("A\0B", 3));
    EXPECT_EQ(f.year, "2010");
    EXPECT_EQ(f.genre, "Caf\xC3\xA9");
  }
  TagFields f;
  // An item that runs past the footer: the items before it count.
  const std::string broken =
      ApeItem("Title", "ok") + Le32(500) + Le32(0) + "Album" + '\0';
  // The second item claims 500 bytes where none follow. The call fails, yet the title read before
  // it stays in `f`.
  EXPECT_FALSE(ReadApeFields(ApeTag(broken, 2, false), &f));
  EXPECT_EQ(f.title, "ok");
  EXPECT_FALSE(ReadApeFields("APETAGEX", &f));
  std::string no_footer = ApeTag(items, 5, false);
  // The first letter of the footer, which is the last 32 bytes.
  no_footer[no_footer.size() - 32] = 'X';
  EXPECT_FALSE(ReadApeFields(no_footer, &f));
}

}  // namespace
