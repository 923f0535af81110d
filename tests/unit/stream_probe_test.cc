#include "split/stream_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gui/messages.h"
#include "gui/outcome_messages.h"
#include "gui/probe_record.h"
#include "support/counting_source.h"
#include "support/mp3_builder.h"

namespace {

ProbeStatus Probe(const std::string& bytes, StreamInfo* info) {
  MemorySource src(bytes);
  return ProbeStream(src, info);
}

// Filler that holds no 0xFF, hence no sync.
std::string Text(size_t n) { return std::string(n, 'a'); }

const FrameSpec kCbr;  // MPEG 1 Layer III, 128 kbps, 44.1 kHz: 417 bytes

TEST(StreamProbe, FindsTheFirstHeaderWhereverItLies) {
  static const struct {
    const char* what;
    std::string bytes;
    ProbeStatus status;
    int64_t first_frame;
  } kCases[] = {
      {"empty", "", kProbeInvalid, 0},
      {"text only", Text(5000), kProbeInvalid, 0},
      {"sync bytes but no header", std::string(3000, '\xFF'), kProbeInvalid, 0},
      {"at the start", Frames(kCbr, 3), kProbeOk, 0},
      {"past the first window", Text(1000) + Frames(kCbr, 3), kProbeOk, 1000},
      {"last position of the first window", Text(999) + Frames(kCbr, 2),
       kProbeOk, 999},
      {"a chain ending at the last byte", Text(2500) + Frames(kCbr, 2),
       kProbeOk, 2500},
      // A header whose frame runs past the end proves nothing.
      {"a lone header at the end", Text(2500) + FrameHeaderBytes(kCbr),
       kProbeInvalid, 0},
      {"a frame cut short by the end", Text(10) + Frame(kCbr).substr(0, 300),
       kProbeInvalid, 0},
      {"a chain cut short by the end",
       Text(10) + Frames(kCbr, 2) + Frame(kCbr).substr(0, 300), kProbeInvalid,
       0},
      {"a chain broken by other bytes",
       Text(10) + Frames(kCbr, 2) + Text(417) + Frames(kCbr, 4), kProbeOk,
       10 + 3 * 417},
      {"false sync in the lead-in passed over",
       "ab" + FrameHeaderBytes(kCbr) + Text(100) + Frames(kCbr, 3), kProbeOk,
       106},
  };
  for (const auto& c : kCases) {
    StreamInfo info;
    EXPECT_EQ(Probe(c.bytes, &info), c.status) << c.what;
    if (c.status == kProbeOk) {
      EXPECT_EQ(info.first_frame, c.first_frame) << c.what;
      EXPECT_EQ(info.header_offset, c.first_frame) << c.what;
      EXPECT_EQ(info.bit_rate_kbps, 128) << c.what;
      EXPECT_EQ(info.audio_end, static_cast<int64_t>(c.bytes.size())) << c.what;
    }
  }
}

TEST(StreamProbe, JudgesTheFirstFrameOnly) {
  FrameSpec layer2 = kCbr;
  layer2.layer = 2;
  FrameSpec free_format = kCbr;
  free_format.bitrate_index = 0;
  FrameSpec mpeg25 = kCbr;
  mpeg25.version = 0;
  FrameSpec mpeg2 = kCbr;
  mpeg2.version = 2;
  mpeg2.bitrate_index = 14;
  mpeg2.channel_mode = 3;
  static const struct {
    const char* what;
    std::string bytes;
    ProbeStatus status;
    int kbps;
    int hz;
  } kCases[] = {
      {"Layer II before Layer III", Frames(layer2, 4) + Frames(kCbr, 3),
       kProbeNotLayer3, 0, 0},
      {"free format", Frames(free_format, 3), kProbeFreeFormat, 0, 0},
      {"MPEG 2.5 index 9", Frames(mpeg25, 3), kProbeOk, 80, 11025},
      {"MPEG 1 index 9", Frames(kCbr, 3), kProbeOk, 128, 44100},
      {"MPEG 2 index 14", Frames(mpeg2, 3), kProbeOk, 160, 22050},
  };
  for (const auto& c : kCases) {
    StreamInfo info;
    EXPECT_EQ(Probe(c.bytes, &info), c.status) << c.what;
    if (c.status == kProbeOk) {
      EXPECT_EQ(info.bit_rate_index, 9 + 5 * (c.kbps == 160)) << c.what;
      EXPECT_EQ(info.bit_rate_kbps, c.kbps) << c.what;
      EXPECT_EQ(info.sample_rate_hz, c.hz) << c.what;
    }
  }
}

TEST(StreamProbe, XingCountsUpToTheWindowOfTheFirstHeader) {
  // Windows of 1000 positions from the start of the scan; "Xing" at
  // `xing` with the first header at `header`.
  static const struct {
    int64_t header, xing;
    ProbeStatus status;
  } kCases[] = {
      {600, 100, kProbeVbr},   // earlier in the same window
      {100, 900, kProbeVbr},   // after the header, same window
      {1500, 996, kProbeVbr},  // an earlier window, across its edge
      {100, 1000, kProbeOk},   // the next window
      {2100, 1500, kProbeVbr},
  };
  for (const auto& c : kCases) {
    std::string bytes = Text(c.header) + Frames(kCbr, 6);
    bytes.replace(c.xing, 4, "Xing");
    StreamInfo info;
    EXPECT_EQ(Probe(bytes, &info), c.status) << c.header << " " << c.xing;
  }
  StreamInfo info;
  EXPECT_EQ(Probe(Text(3000) + "Xing", &info), kProbeVbr);
}

TEST(StreamProbe, PassesOverId3v2Blocks) {
  // A false header inside the tag body, and "Xing" in it.
  std::string body = Text(3000) + FrameHeaderBytes(kCbr) + "Xing" + Text(3000);
  std::string tag = Id3v2Block(body.size());
  tag.replace(10, body.size(), body);
  static const struct {
    const char* what;
    std::string lead;
  } kCases[] = {
      {"one block", tag},
      {"a block with a footer", Id3v2Block(5000, 0xFF, true)},
      {"two blocks", Id3v2Block(300, 0xFF) + tag},
  };
  for (const auto& c : kCases) {
    StreamInfo info;
    ASSERT_EQ(Probe(c.lead + Frames(kCbr, 3), &info), kProbeOk) << c.what;
    EXPECT_EQ(info.id3v2_size, static_cast<int64_t>(c.lead.size())) << c.what;
    EXPECT_EQ(info.first_frame, info.id3v2_size) << c.what;
  }
  // Windows count from the end of the tag: this marker lies in the second.
  std::string late = tag + Text(1000) + "Xing" + Frames(kCbr, 3);
  StreamInfo info;
  EXPECT_EQ(Probe(late, &info), kProbeVbr);
  late = tag + Frames(kCbr, 4) + Text(1000) + "Xing";
  EXPECT_EQ(Probe(late, &info), kProbeOk);
}

TEST(StreamProbe, SkipsAnInfoFrameAndRefusesAXingFrame) {
  FrameSpec first = kCbr;
  first.bitrate_index = 5;  // encoders may tag at another rate
  first.fill = 0;
  std::string info_frame = XingFrame(first, "Info");
  int64_t len = static_cast<int64_t>(info_frame.size());
  StreamInfo info;

  ASSERT_EQ(Probe(info_frame + Frames(kCbr, 3), &info), kProbeOk);
  EXPECT_TRUE(info.info_frame);
  EXPECT_EQ(info.header_offset, 0);
  EXPECT_EQ(info.first_frame, len);
  EXPECT_EQ(info.bit_rate_index, 9);
  EXPECT_EQ(info.bit_rate_kbps, 128);

  ASSERT_EQ(Probe(info_frame, &info), kProbeOk);
  EXPECT_EQ(info.first_frame, len);
  EXPECT_EQ(info.bit_rate_index, 5);

  FrameSpec crc = kCbr;
  crc.crc = true;
  ASSERT_EQ(Probe(XingFrame(crc, "Info") + Frames(crc, 2), &info), kProbeOk);
  EXPECT_TRUE(info.info_frame);

  // The marker lies in the second window: only the frame look-up sees it.
  std::string xing = Text(990) + XingFrame(first, "Xing") + Frames(kCbr, 3);
  EXPECT_EQ(Probe(xing, &info), kProbeVbr);
}

// Without any "Xing" letters: a VBRI header frame, or frames of several
// bit rates anywhere in the file.
TEST(StreamProbe, VbrIsRecognisedByItsContent) {
  FrameSpec other = kCbr;
  other.bitrate_index = 12;
  FrameSpec low = kCbr;
  low.bitrate_index = 1;
  std::string mixed;
  for (int i = 0; i < 400; ++i) mixed += Frame(i % 3 ? kCbr : other);
  const struct {
    const char* name;
    std::string bytes;
    ProbeStatus status;
  } kCases[] = {
      {"VBRI", VbriFrame(kCbr, 200, 83400) + Frames(kCbr, 200), kProbeVbr},
      {"mixed rates", mixed, kProbeVbr},
      {"another rate late in the file",
       Frames(kCbr, 2000) + Frames(other, 100) + Frames(kCbr, 100), kProbeVbr},
      {"an Info frame of another rate",
       XingFrame(low, "Info") + Frames(kCbr, 900), kProbeOk},
      {"one rate", Frames(kCbr, 900), kProbeOk},
  };
  for (const auto& c : kCases) {
    StreamInfo info;
    EXPECT_EQ(Probe(c.bytes, &info), c.status) << c.name;
  }
}

// The audio ends before every trailing tag; its length leaves out the
// header frame.
TEST(StreamProbe, AudioIsTheFramesBetweenHeaderFrameAndTrailingTags) {
  FrameSpec crc = kCbr;
  crc.crc = true;
  std::string lame_crc_info = Frame(crc);
  lame_crc_info.replace(36, 4, "Info");
  const std::string audio = Frames(crc, 50);
  const std::string tails[] = {
      ApeTag(std::string(30000, 'p')) + Lyrics3Tag("la") + Id3v1Tag(),
      Id3v1Tag() + ApeTag("x"),
      Id3v2Block(4000, 0, true),
  };
  for (const std::string& tail : tails) {
    StreamInfo info;
    const std::string bytes = Id3v2Block(500) + lame_crc_info + audio + tail;
    ASSERT_EQ(Probe(bytes, &info), kProbeOk);
    EXPECT_TRUE(info.info_frame);
    EXPECT_EQ(info.first_frame, 510 + 417);
    EXPECT_EQ(info.audio_end - info.first_frame,
              static_cast<int64_t>(audio.size()));
    EXPECT_EQ(info.has_id3v1, tail.find("TAG") != std::string::npos);
  }
}

TEST(StreamProbe, Id3v1TagEndsTheAudio) {
  StreamInfo info;
  std::string audio = Frames(kCbr, 3);
  ASSERT_EQ(Probe(audio + Id3v1Tag(), &info), kProbeOk);
  EXPECT_TRUE(info.has_id3v1);
  EXPECT_EQ(info.audio_end, static_cast<int64_t>(audio.size()));
  EXPECT_EQ(info.size, static_cast<int64_t>(audio.size()) + 128);
  // A header in the tag's title is not audio.
  std::string title = FrameHeaderBytes(kCbr);
  EXPECT_EQ(Probe(Text(200) + Id3v1Tag(title), &info), kProbeInvalid);
}

// The start of the file, then a few dozen small reads spread over it for
// the bit rates: never a read of the whole file.
TEST(StreamProbe, ReadsTheStartAndSamplesOfAnOrdinaryFile) {
  CountingSource src(Id3v2Block(1000) + Frames(kCbr, 30000) + Id3v1Tag());
  StreamInfo info;
  ASSERT_EQ(ProbeStream(src, &info), kProbeOk);
  EXPECT_LT(src.read_, 40 * 4096 + 16 * 1024);
  EXPECT_LT(src.read_, src.Size() / 20);
}

// A gigabyte that holds no MPEG audio, computed rather than stored, and
// counting what is read of it.
class NoAudio : public ByteSource {
 public:
  int64_t Size() override { return int64_t{1} << 30; }
  int64_t ReadAt(int64_t offset, void* buf, size_t n) override {
    const int64_t got =
        std::max<int64_t>(0, std::min<int64_t>(n, Size() - offset));
    memset(buf, 'a', static_cast<size_t>(got));
    read_ += got;
    return got;
  }
  int64_t read_ = 0;
};

// A file that holds no stream near its start is no MPEG audio file: it is
// not read to its end; a smaller one is read once, not twice.
TEST(StreamProbe, ReadsABoundedPartOfAFileWithoutAudio) {
  NoAudio src;
  StreamInfo info;
  EXPECT_EQ(ProbeStream(src, &info), kProbeInvalid);
  EXPECT_LE(src.read_, kMostJunk + 256 * 1024);

  const struct {
    std::string bytes;
    ProbeStatus status;
  } kSmall[] = {{Text(3 << 20), kProbeInvalid},
                {Text(3 << 20) + "Xing", kProbeVbr}};
  for (const auto& c : kSmall) {
    CountingSource small(c.bytes);
    EXPECT_EQ(ProbeStream(small, &info), c.status);
    EXPECT_LE(small.read_, small.Size() + 64 * 1024);
  }
}

// The audio's length leaves out zeros after the last frame and the items
// of an APE tag; the last frame's end is where the audio ends.
TEST(StreamProbe, ZerosAfterTheLastFrameAreNoAudio) {
  const std::string audio = Frames(kCbr, 200);
  StreamInfo info;
  ASSERT_EQ(Probe(audio + std::string(300000, '\0') + Id3v1Tag(), &info),
            kProbeOk);
  EXPECT_EQ(info.frames_end - info.first_frame,
            static_cast<int64_t>(audio.size()));
  EXPECT_TRUE(info.has_id3v1);
}

TEST(StreamProbe, ReadErrorIsInvalid) {
  std::string bytes = Text(20000) + Frames(kCbr, 3);
  CountingSource src(bytes, 10000);
  StreamInfo info;
  EXPECT_EQ(ProbeStream(src, &info), kProbeInvalid);
}

int32_t Value(PropertyList list, PropertyKey key) {
  void* cell = PropertyListFind(list, key);
  return cell ? *static_cast<int32_t*>(cell) : -1;
}

TEST(StreamProbe, RecordsReplaceOnSuccessOnly) {
  PropertyList list = PropertyListCreate(nullptr, nullptr, 0, nullptr);
  FrameSpec mpeg2 = kCbr;
  mpeg2.version = 2;
  mpeg2.bitrate_index = 3;
  std::string first = Text(50) + Frames(mpeg2, 3);
  std::string second = Id3v2Block(100) + Frames(kCbr, 3);
  std::string text = "not audio";
  MemorySource a(first), b(second), bad(text);

  ASSERT_EQ(ProbeMp3Stream(a, list), kProbeOk);
  EXPECT_EQ(Value(list, PROP_BIT_RATE), 24);
  EXPECT_EQ(Value(list, PROP_BIT_RATE_INDEX), 3);
  EXPECT_EQ(Value(list, PROP_FIRST_FRAME), 50);
  std::vector<PropertyKey> keys;
  for (PropertyRecord* r = list->next; r; r = r->next) keys.push_back(r->key);
  EXPECT_EQ(keys, (std::vector<PropertyKey>{2, 1, 3}));

  ASSERT_EQ(ProbeMp3Stream(b, list), kProbeOk);
  EXPECT_EQ(Value(list, PROP_BIT_RATE), 128);
  EXPECT_EQ(Value(list, PROP_BIT_RATE_INDEX), 9);
  EXPECT_EQ(Value(list, PROP_FIRST_FRAME), 110);

  EXPECT_EQ(ProbeMp3Stream(bad, list), kProbeInvalid);
  EXPECT_EQ(Value(list, PROP_BIT_RATE), 128);
  EXPECT_EQ(Value(list, PROP_FIRST_FRAME), 110);
  PropertyListDestroy(list);
}

TEST(StreamProbe, Messages) {
  static const struct {
    ProbeStatus status;
    const char* text;
    bool warning;
  } kCases[] = {
      {kProbeOk, "", false},
      {kProbeVbr, kMsgVbr, true},
      {kProbeNotLayer3, kMsgNotLayer3, true},
      {kProbeFreeFormat, kMsgFreeFormat, true},
      {kProbeInvalid, kMsgInvalidFile, false},
  };
  for (const auto& c : kCases) {
    EXPECT_STREQ(ProbeMessage(c.status), c.text);
    EXPECT_EQ(ProbeMessageIsWarning(c.status), c.warning);
  }
  EXPECT_STREQ(ProbeMessage(kProbeVbr),
               "The MP3 you have selected to split cannot be used because it "
               "is a VBR (variable bit rate) file.  Please only use MP3s with "
               "fixed bit rates.");
}

}  // namespace
