#include "split/stream_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/messages.h"
#include "support/mp3_builder.h"

namespace {

// Counts the bytes read, and fails reads at or past `fail_at`.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(const std::string& bytes, int64_t fail_at = -1)
      : bytes_(bytes), mem_(bytes_), fail_at_(fail_at) {}
  int64_t Size() override { return mem_.Size(); }
  int64_t ReadAt(int64_t offset, void* buf, size_t n) override {
    if (fail_at_ >= 0 && offset + static_cast<int64_t>(n) > fail_at_) return -1;
    int64_t got = mem_.ReadAt(offset, buf, n);
    if (got > 0) read_ += got;
    return got;
  }
  int64_t read_ = 0;

 private:
  std::string bytes_;
  MemorySource mem_;
  int64_t fail_at_;
};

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
      {600, 100, kProbeVbr},    // earlier in the same window
      {100, 900, kProbeVbr},    // after the header, same window
      {1500, 996, kProbeVbr},   // an earlier window, across its edge
      {100, 1000, kProbeOk},    // the next window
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

TEST(StreamProbe, Id3v2BlockSizeNeedsAWellFormedHeader) {
  static const struct {
    std::string head;
    int64_t size;
  } kCases[] = {
      {std::string("ID3\x03\x00\x00\x00\x00\x01\x00", 10), 138},
      {std::string("ID3\x04\x00\x10\x00\x00\x00\x05", 10), 25},
      {std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10), 10 + 0x0FFFFFFF},
      {std::string("ID3\xFF\x00\x00\x00\x00\x01\x00", 10), 0},
      {std::string("ID3\x03\xFF\x00\x00\x00\x01\x00", 10), 0},
      {std::string("ID3\x03\x00\x00\x00\x80\x01\x00", 10), 0},
      {std::string("ID2\x03\x00\x00\x00\x00\x01\x00", 10), 0},
      {std::string("ID3\x03\x00\x00\x00\x00", 9), 0},
  };
  for (const auto& c : kCases) {
    MemorySource src(c.head);
    EXPECT_EQ(Id3v2BlockSize(src, 0), c.size) << c.size;
  }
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

TEST(StreamProbe, ReadErrorIsInvalid) {
  std::string bytes = Text(20000) + Frames(kCbr, 3);
  CountingSource src(bytes, 10000);
  StreamInfo info;
  EXPECT_EQ(ProbeStream(src, &info), kProbeInvalid);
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
    EXPECT_EQ(FindConfirmedHeader(src, 0, src.Size(), c.bitrate_index),
              c.found)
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
  EXPECT_EQ(FindConfirmedHeader(failing, 0, failing.Size(), -1), -1);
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

TEST(ReadId3v1Tag, TakesTheLast128BytesWhenTheyBeginWithTag) {
  uint8_t tag[128];
  std::string t = Id3v1Tag("Song");
  {
    MemorySource src(t);  // a file that is only a tag
    ASSERT_TRUE(ReadId3v1Tag(src, tag));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tag), 128), t);
  }
  {
    std::string bytes = t.substr(0, 127);
    MemorySource src(bytes);
    memset(tag, 0x77, sizeof tag);
    EXPECT_FALSE(ReadId3v1Tag(src, tag));
    EXPECT_EQ(tag[0], 0x77);
  }
  {
    std::string bytes = Frames(kCbr, 2) + "TAB" + t.substr(3);
    MemorySource src(bytes);
    ASSERT_TRUE(ReadId3v1Tag(src, tag));
    EXPECT_EQ(tag[0], 0);
  }
  {
    CountingSource src(Frames(kCbr, 2) + t, 0);  // every read fails
    tag[0] = 'T';
    ASSERT_TRUE(ReadId3v1Tag(src, tag));
    EXPECT_EQ(tag[0], 0);
  }
}

}  // namespace
