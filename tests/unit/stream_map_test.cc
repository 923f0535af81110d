#include "mp3/stream_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "support/counting_source.h"
#include "support/mp3_builder.h"
#include "support/temp_dir.h"

namespace {

// Filler that holds no 0xFF, hence no sync.
std::string Text(size_t n) { return std::string(n, 'a'); }

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
  return bytes;
}

const FrameSpec kCbr;  // MPEG 1 Layer III, 128 kbps, 44.1 kHz: 417 bytes

// Every part of a file in its place, as real files lay them out.
TEST(StreamMap, MapsEveryPartOfAFile) {
  FrameSpec crc = kCbr;
  crc.crc = true;
  FrameSpec tag_rate = kCbr;
  tag_rate.bitrate_index = 5;
  tag_rate.fill = 0;
  const std::string lead = Id3v2Block(3000, 0xFF) + Id3v2Block(20, 0, true);
  const std::string junk = Text(33) + FrameHeaderBytes(kCbr) + Text(9);
  const std::string audio = Frames(kCbr, 20, true);
  const std::string crc_audio = Frames(crc, 20);
  const std::string tail = ApeTag("x") + Lyrics3Tag("y") + Id3v1Tag();
  // lame writes "Info" right after the side information also when the frame
  // has a CRC; the standard place is 2 bytes later.
  std::string crc_info_lame = Frame(crc);
  crc_info_lame.replace(4 + 32, 4, "Info");
  const struct {
    const char* name;
    std::string lead, junk, header_frame, audio, tail;
    HeaderFrameKind kind;
  } kCases[] = {
      {"plain", "", "", "", audio, "", HeaderFrameKind::kNone},
      {"everything", lead, junk, XingFrame(tag_rate, "Info"), audio, tail,
       HeaderFrameKind::kInfo},
      {"CRC frames, Info where lame puts it", "", "", crc_info_lame, crc_audio,
       Id3v1Tag(), HeaderFrameKind::kInfo},
      {"CRC frames, Info after the CRC", lead, "", XingFrame(crc, "Info"),
       crc_audio, "", HeaderFrameKind::kInfo},
      {"VBRI", "", junk, VbriFrame(kCbr, 20, 8340), audio, tail,
       HeaderFrameKind::kVbri},
      {"Xing, ID3v1 before APE", lead, "", XingFrame(kCbr, "Xing"), audio,
       Id3v1Tag() + ApeTag("z"), HeaderFrameKind::kXing},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string bytes =
        c.lead + c.junk + c.header_frame + c.audio + c.tail;
    MemorySource src(bytes);
    StreamMap map;
    ASSERT_EQ(MapStream(src, &map), MapStatus::kOk);
    const int64_t lead_end = static_cast<int64_t>(c.lead.size());
    const int64_t stream = lead_end + static_cast<int64_t>(c.junk.size());
    const int64_t audio_begin =
        stream + static_cast<int64_t>(c.header_frame.size());
    const int64_t audio_end =
        audio_begin + static_cast<int64_t>(c.audio.size());
    EXPECT_EQ(map.size, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(map.leading_end, lead_end);
    EXPECT_EQ(map.stream_begin, stream);
    EXPECT_EQ(map.header_frame.kind, c.kind);
    EXPECT_EQ(map.audio_begin, audio_begin);
    EXPECT_EQ(map.audio_end, audio_end);
    EXPECT_EQ(map.audio_header.bitrate_index, 9);
    EXPECT_EQ(map.has_id3v1(), c.tail.find("TAG") != std::string::npos);
    if (map.has_id3v1()) {
      EXPECT_EQ(bytes.compare(map.id3v1_offset, 3, "TAG"), 0);
    }
    EXPECT_FALSE(map.bit_rates_vary);
  }
}

// Random bytes hold frame headers every few kilobytes, and now and then a
// pair of them a frame apart; they never hold a chain of four.
TEST(StreamMap, RandomBytesHoldNoStream) {
  int found = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::string bytes = RandomBytes(100 << 10, seed);
    MemorySource src(bytes);
    StreamMap map;
    if (MapStream(src, &map) != MapStatus::kNoStream) ++found;
  }
  EXPECT_EQ(found, 0);
  // A real stream after random bytes is found where it begins.
  std::string bytes = RandomBytes(5000, 99);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\xFF') bytes[i] = 0;
  }
  bytes += FrameHeaderBytes(kCbr) + RandomBytes(1000, 7);
  for (size_t i = 5004; i < bytes.size(); ++i) {
    if (bytes[i] == '\xFF') bytes[i] = 0;
  }
  const int64_t begin = static_cast<int64_t>(bytes.size());
  bytes += Frames(kCbr, 5);
  MemorySource src(bytes);
  StreamMap map;
  ASSERT_EQ(MapStream(src, &map), MapStatus::kOk);
  EXPECT_EQ(map.stream_begin, begin);
  // A read that fails on the way there is a read error, not "no stream".
  CountingSource failing(bytes, 6000);
  EXPECT_EQ(MapStream(failing, &map), MapStatus::kReadError);
}

// Data that holds short chains of headers but no stream running through it:
// quiet 16-bit PCM (one channel near -1: bytes FF FF 0x every four bytes,
// free-format Layer I headers at any distance), and a few true frames amid
// a megabyte of text.
TEST(StreamMap, ShortChainsInOtherDataAreNoStream) {
  std::mt19937 rng(5);
  std::string pcm;
  for (int i = 0; i < 300000; ++i) {
    const char frame[4] = {'\xFF', '\xFF', static_cast<char>(rng() & 0x0F),
                           static_cast<char>(rng() & 0xFF)};
    pcm.append(frame, 4);
  }
  const std::string frames_in_text =
      Text(500 << 10) + Frames(kCbr, 6) + Text(500 << 10);
  const std::string* cases[] = {&pcm, &frames_in_text};
  for (const std::string* bytes : cases) {
    MemorySource src(*bytes);
    StreamMap map;
    EXPECT_EQ(MapStream(src, &map), MapStatus::kNoStream);
  }
}

TEST(StreamMap, BitRatesThatVaryAreSeenAcrossTheWholeFile) {
  FrameSpec other = kCbr;
  other.bitrate_index = 11;
  FrameSpec tag_rate = kCbr;
  tag_rate.bitrate_index = 1;
  const struct {
    const char* name;
    std::string bytes;
    bool vary;
  } kCases[] = {
      {"one rate", Frames(kCbr, 3000), false},
      {"a header frame of another rate",
       XingFrame(tag_rate, "Info") + Frames(kCbr, 3000), false},
      {"another rate in the middle",
       Frames(kCbr, 1500) + Frames(other, 200) + Frames(kCbr, 1500), true},
      {"another rate at the end", Frames(kCbr, 2900) + Frames(other, 200),
       true},
      {"alternating rates",
       [&] {
         std::string s;
         for (int i = 0; i < 1000; ++i) s += Frame(i % 2 ? other : kCbr);
         return s;
       }(),
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CountingSource src(c.bytes);
    StreamMap map;
    ASSERT_EQ(MapStream(src, &map), MapStatus::kOk);
    EXPECT_EQ(map.bit_rates_vary, c.vary);
    // A few dozen small reads, never the whole file.
    EXPECT_LT(src.reads_, 80);
    EXPECT_LT(src.read_, 48 * 4096);
  }
}

// 48 kHz 192 kbps with a CRC: every frame 576 bytes. Inside each lies a
// header-like pattern at 128 kbps (384 bytes) 192 bytes in, whose length
// lands on the next real frame: a search that starts before it finds a
// chain that begins there and runs on into the real frames.
TEST(StreamMap, AChainThatBeginsInsideAFrameIsNoOtherBitRate) {
  FrameSpec cbr = kCbr;
  cbr.sample_rate_index = 1;
  cbr.bitrate_index = 11;
  cbr.crc = true;
  FrameSpec inside = cbr;
  inside.bitrate_index = 9;
  std::string frame = Frame(cbr);
  ASSERT_EQ(frame.size(), 576u);
  frame.replace(192, 4, FrameHeaderBytes(inside));
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += frame;
  MemorySource src(bytes);
  StreamMap map;
  ASSERT_EQ(MapStream(src, &map), MapStatus::kOk);
  EXPECT_FALSE(map.bit_rates_vary);
  PlaceSample sample;
  ASSERT_EQ(
      SamplePlace(src, map.audio_header, 576 * 10 + 1, map.frames_end, &sample),
      1);
  EXPECT_EQ(sample.at, 576 * 10 + 192);
  EXPECT_FALSE(sample.other_bit_rate);
  // A real change of rate is still seen, at the frames it reaches.
  FrameSpec other = cbr;
  other.bitrate_index = 9;
  const std::string changed = bytes + Frames(other, 3000);
  MemorySource changed_src(changed);
  ASSERT_EQ(MapStream(changed_src, &map), MapStatus::kOk);
  EXPECT_TRUE(map.bit_rates_vary);
}

// Real constant-bit-rate files of lame and ffmpeg, sampled at every place
// of their audio: no place may see another bit rate, though hundreds of
// places find a chain that begins inside a frame.
TEST(StreamMap, NoPlaceOfARealCbrFileSeesAnotherBitRate) {
  const char* dir = getenv("QUARNEL_FIXTURES");
  if (!dir || !*dir) GTEST_SKIP() << "QUARNEL_FIXTURES is not set";
  for (const char* name :
       {"cbr192_48k_crc.mp3", "cbr128_nores.mp3", "ffmpeg_tones_128.mp3",
        "cbr128_crc_id3v1.mp3", "mpeg2_64_id3v1.mp3"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(std::string(dir) + "/" + name);
    MemorySource src(bytes);
    StreamMap map;
    ASSERT_EQ(MapStream(src, &map), MapStatus::kOk);
    EXPECT_FALSE(map.bit_rates_vary);
    int inside = 0, other = 0;
    for (int64_t place = map.audio_begin;
         place + kSampleReach <= map.frames_end; ++place) {
      PlaceSample sample;
      ASSERT_EQ(
          SamplePlace(src, map.audio_header, place, map.frames_end, &sample),
          1);
      if (sample.header.bitrate_index != map.audio_header.bitrate_index)
        ++inside;
      if (sample.other_bit_rate) ++other;
    }
    EXPECT_EQ(other, 0);
    printf("%s: %d places of %lld begin a chain inside a frame\n", name, inside,
           static_cast<long long>(map.frames_end - map.audio_begin));
  }
}

// Zero bytes after the last frame, however many, are no audio; a last
// frame that ends in zeros of its own keeps them.
TEST(StreamMap, ZerosAfterTheLastFrameAreNoAudio) {
  FrameSpec silent = kCbr;
  silent.fill = 0;
  const std::string audio = Frames(kCbr, 400);
  const struct {
    const char* name;
    std::string bytes;
    int64_t frames_end;
    int64_t audio_end;
  } kCases[] = {
      {"300 KB of zeros", audio + std::string(300000, '\0'), 400 * 417,
       400 * 417 + 300000},
      {"zeros three times the audio", audio + std::string(500000, '\0'),
       400 * 417, 400 * 417 + 500000},
      {"a few zeros", audio + std::string(100, '\0'), 400 * 417,
       400 * 417 + 100},
      {"a silent last frame, then zeros",
       audio + Frames(silent, 2) + std::string(9000, '\0') + Id3v1Tag(),
       402 * 417, 402 * 417 + 9000},
      {"zeros within the audio, not at its end",
       audio + std::string(20000, '\0') + audio, 800 * 417 + 20000,
       800 * 417 + 20000},
      {"no zeros", audio + Id3v1Tag(), 400 * 417, 400 * 417},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CountingSource src(c.bytes);
    StreamMap map;
    ASSERT_EQ(MapStream(src, &map), MapStatus::kOk);
    EXPECT_EQ(map.audio_end, c.audio_end);
    EXPECT_EQ(map.frames_end, c.frames_end);
    EXPECT_LT(src.read_, 300 * 1024);
  }
}

// An APE tag without a header whose size reaches back into the audio
// begins where the frames end; one whose size is right stays as it is.
TEST(StreamMap, HeaderlessApeTagWhoseSizeLiesSwallowsNoAudio) {
  const std::string audio = Frames(kCbr, 300);
  const std::string honest = ApeTag("a title", false);
  for (uint32_t claimed : {uint32_t{20000}, uint32_t{100000}}) {
    SCOPED_TRACE(claimed);
    std::string lying = honest;
    const size_t footer = lying.size() - 32;
    for (int i = 0; i < 4; ++i) {
      lying[footer + 12 + i] = static_cast<char>(claimed >> (8 * i));
    }
    for (const std::string& tail : {std::string(), Id3v1Tag()}) {
      const std::string bytes = audio + lying + tail;
      MemorySource src(bytes);
      StreamMap map;
      ASSERT_EQ(MapStream(src, &map), MapStatus::kOk);
      EXPECT_EQ(map.audio_end, static_cast<int64_t>(audio.size()));
      ASSERT_FALSE(map.trailing.empty());
      EXPECT_EQ(map.trailing[0].kind, TagKind::kApe);
      EXPECT_EQ(map.trailing[0].begin, static_cast<int64_t>(audio.size()));
    }
  }
  const std::string bytes = audio + honest;
  MemorySource src(bytes);
  StreamMap map;
  ASSERT_EQ(MapStream(src, &map), MapStatus::kOk);
  EXPECT_EQ(map.audio_end, static_cast<int64_t>(audio.size()));
}

TEST(StreamMap, TagsWithoutAStream) {
  const std::string tags =
      Id3v2Block(100) + Text(3000) + ApeTag("x") + Id3v1Tag();
  MemorySource src(tags);
  StreamMap map;
  EXPECT_EQ(MapStream(src, &map), MapStatus::kNoStream);
  EXPECT_EQ(map.leading_end, 110);
  EXPECT_EQ(map.audio_end, 3110);
  EXPECT_EQ(map.audio_begin, map.audio_end);
  EXPECT_TRUE(map.has_id3v1());
  std::string empty;
  MemorySource none(empty);
  EXPECT_EQ(MapStream(none, &map), MapStatus::kNoStream);
}

TEST(FindConfirmedHeader, NeedsAFollowerOfTheSameStream) {
  FrameSpec layer2 = kCbr;
  layer2.layer = 2;
  FrameSpec other_rate = kCbr;
  other_rate.bitrate_index = 10;
  std::string f = Frame(kCbr);  // 417 bytes
  static const struct {
    const char* what;
    std::string bytes;
    int bitrate_index;
    int64_t found;
  } kCases[] = {
      {"follower", Text(7) + f + f, -1, 7},
      {"no room for a follower", Text(7) + f, -1, 7},
      {"follower of another layer", f + Frame(layer2), -1, 417},
      {"followers of nothing", f + Frame(layer2) + Text(500), -1, -1},
      {"any rate follows", f + Frame(other_rate) + f, -1, 0},
      {"wanted rate only", Frame(other_rate) + f + f, 9, 522},
      {"follower of another rate", f + Frame(other_rate) + f, 9, 939},
  };
  for (const auto& c : kCases) {
    MemorySource src(c.bytes);
    EXPECT_EQ(FindConfirmedHeader(src, 0, src.Size(), c.bitrate_index), c.found)
        << c.what;
  }
}

TEST(FindConfirmedHeader, FindsHeadersAcrossReadBlocks) {
  // Blocks grow from 4 KiB: put a header, and a follower, across every edge
  // of the first few blocks.
  std::string f = Frame(kCbr);
  for (int64_t at : {4093, 4094, 4095, 4096, 12285, 12286, 28670, 65533}) {
    for (int64_t from : {0, 1, 3}) {
      std::string bytes = Text(at) + f + f;
      MemorySource src(bytes);
      FrameHeader h;
      ASSERT_EQ(FindConfirmedHeader(src, from, src.Size(), 9, &h), at)
          << at << " from " << from;
      EXPECT_EQ(h.bitrate_index, 9);
    }
  }
  for (int64_t follower : {4094, 4096, 8191}) {
    std::string bytes = Text(follower - 417) + f + f;
    MemorySource src(bytes);
    EXPECT_EQ(FindConfirmedHeader(src, 0, src.Size(), -1), follower - 417);
  }
}

TEST(FindConfirmedHeader, StaysWithinItsRange) {
  std::string bytes = Frames(kCbr, 4);
  MemorySource src(bytes);
  EXPECT_EQ(FindConfirmedHeader(src, 1, 834, -1), 417);
  // A chain shorter than four frames counts only when it ends at the end
  // given; a frame that runs past it proves nothing.
  EXPECT_EQ(FindConfirmedHeader(src, 418, 1251, -1), 834);
  EXPECT_EQ(FindConfirmedHeader(src, 418, 1668, -1), 834);
  EXPECT_EQ(FindConfirmedHeader(src, 418, 1250, -1), -1);
  EXPECT_EQ(FindConfirmedHeader(src, 418, 838, -1), -1);
  // Candidates only before the limit, the chain up to the end.
  EXPECT_EQ(FindConfirmedHeader(src, 1, 1668, -1, nullptr, 417), -1);
  EXPECT_EQ(FindConfirmedHeader(src, 1, 1668, -1, nullptr, 418), 417);
  EXPECT_EQ(FindConfirmedHeader(src, 1700, 1668, -1), -1);
  CountingSource failing(bytes, 0);
  EXPECT_EQ(FindConfirmedHeader(failing, 0, failing.Size(), -1),
            kSearchReadFailed);
}

TEST(FindConfirmedHeader, FreeFormatNeedsALikeHeaderWithinTheLargestFrame) {
  FrameSpec free_format = kCbr;
  free_format.bitrate_index = 0;
  FrameSpec other_rate = free_format;
  other_rate.sample_rate_index = 1;
  std::string f = Frame(free_format);
  static const struct {
    const char* what;
    std::string bytes;
    int64_t found;
  } kCases[] = {
      {"a like follower", f + f, 0},
      {"another sampling rate follows", f + Frame(other_rate) + Text(8000), -1},
      {"two frames end the data", f + f, 0},
      {"nothing follows, little data left", f + Text(100), -1},
      {"nothing follows in the largest frame", f + Text(8000), -1},
  };
  for (const auto& c : kCases) {
    MemorySource src(c.bytes);
    EXPECT_EQ(FindConfirmedHeader(src, 0, src.Size(), -1), c.found) << c.what;
  }
}

}  // namespace
