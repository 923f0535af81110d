/*
 * Builds small MP3 inputs in a temporary folder, runs them through RunJoin and checks the result
 * record, the user's message and the bytes and files left on disk. The fixture's Prepare writes
 * the inputs and returns a job, which a test may alter before the run. A Recorder handed to the
 * run collects its callbacks and can ask for a stop or an abort. NewFolder has to come before
 * Prepare, because the paths in a job belong to the folder that was current when it was made. The
 * last test bypasses the fixture and plans a computed source of about 5 GB.
 */
#include "join/join_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "base/message_format.h"
#include "gui/messages.h"
#include "gui/outcome_messages.h"
#include "mp3/header_frame_writer.h"
#include "platform/file.h"
#include "support/message_text.h"
#include "support/mp3_builder.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

// The tag adds 128 bytes after the last frame, which a join has to drop so that the next input's
// first frame follows directly.
std::string Tagged(const std::string& body) { return body + Id3v1Tag("T"); }

// Counts the direct entries of the folder, subfolders included but not their contents. Tests use
// it to detect a leftover temporary file whose name they don't know.
size_t FilesIn(const std::string& folder) {
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator(folder),
                    std::filesystem::directory_iterator()));
}

// Each test starts with its own folder. A test that loops over cases can call NewFolder between
// them, so that an out.mp3 from one case is not an existing destination for the next.
class JoinEngineTest : public ::testing::Test {
 protected:
  // Writes the inputs as 1.mp3, 2.mp3 ... and returns a job that joins
  // them, in that order, into out.mp3.
  JoinJob Prepare(const std::vector<std::string>& contents) {
    JoinJob job;
    // The destination is only named here, not created, so a test that needs an existing one writes
    // it after this call.
    job.destination = dir().File("out.mp3");
    for (size_t i = 0; i < contents.size(); ++i) {
      // File names count from 1 while indexes count from 0, so inputs[2] is 3.mp3.
      job.inputs.push_back(dir().File(std::to_string(i + 1) + ".mp3"));
      WriteBytes(job.inputs.back(), contents[i]);
    }
    return job;
  }

  const TempDir& dir() { return *dir_; }
  // The new folder is constructed before the old one is released. Jobs prepared earlier still hold
  // paths into the old folder and must not be run after this.
  void NewFolder() { dir_ = std::make_unique<TempDir>(); }

 private:
  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
};

// One table row: the join of `inputs` must equal the parts of `joined` set end to end. For inputs
// of 10 and 7 tagged frames that is 4170 + 2919 = 7089 bytes, with both tags gone.
struct JoinCase {
  const char* name;
  std::vector<std::string> inputs;
  std::vector<std::string> joined;  // the parts the destination consists of
};

// Frames of 128 kbps at 44.1 kHz (417 bytes) whose bodies are `fill`, so
// that a misplaced byte shows.
std::string Audio(int frames, uint8_t fill) {
  FrameSpec f;
  f.fill = fill;
  // Sizes in the tests below follow from the 417 bytes per frame: Audio(3, ...) is 1251 bytes and
  // Audio(8, ...) is 3336. The letters used as fill are never 0xFF, the byte a frame sync starts
  // with, so no frame body can pass for a frame header.
  return Frames(f, frames);
}

// Rows pair what an input may carry around its audio with what survives. Each input has its own
// fill letter where order matters, so swapped, lost or repeated parts change the expected bytes.
std::vector<JoinCase> JoinCases() {
  FrameSpec f;
  FrameSpec crc = f;
  crc.crc = true;
  const std::string a = Audio(10, 'a'), b = Audio(7, 'b'), c = Audio(5, 'c');
  const std::string id3 = Id3v2Block(2000, 0x11);
  const std::string cover = Id3v2Block(5000, 0xFF, true);
  return {
      {"ID3v1 tags are left out", {Tagged(a), Tagged(b)}, {a, b}},
      {"untagged inputs are copied whole", {a, b, c}, {a, b, c}},
      {"the first input's leading ID3v2 stays, later ones go",
       {id3 + a, cover + b, id3 + c},
       {id3, a, b, c}},
      {"header frames of every input are left out",
       {Tagged(id3 + XingFrame(f, "Info") + a), XingFrame(f, "Info") + b,
        XingFrame(crc, "Info") + Frames(crc, 4)},
       {id3, a, b, Frames(crc, 4)}},
      {"junk before the first frame is left out",
       {std::string(100, 'j') + a, std::string(3000, '\0') + b},
       {a, b}},
      {"trailing APE, Lyrics3 and appended ID3v2 tags are left out",
       {a + ApeTag("cover") + Lyrics3Tag("la la") + Id3v1Tag("a"),
        b + Id3v1Tag("b") + ApeTag("b", false),
        c + ApeTag("v1", false, 1000) + Lyrics3Tag("old", 1) + Id3v1Tag(),
        a + Id3v2Block(300, 0, true)},
       {a, b, c, a}},
      {"an Info frame that is not the first frame stays",
       {Frame(f) + XingFrame(f, "Info") + a, b},
       {Frame(f) + XingFrame(f, "Info") + a, b}},
  };
}

TEST_F(JoinEngineTest, JoinedFileIsTheInputsAudioAfterTheFirstInputsTag) {
  for (const JoinCase& c : JoinCases()) {
    SCOPED_TRACE(c.name);
    // Without a fresh folder, the out.mp3 of the previous row would still be there and this row
    // would test replacement instead of creation.
    NewFolder();
    JoinJob job = Prepare(c.inputs);
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    ASSERT_EQ(r.outcome, JoinOutcome::kCompleted);
    // inputs_done counts finished inputs, so a completed run reports the length of the list.
    EXPECT_EQ(r.inputs_done, static_cast<int>(c.inputs.size()));
    std::string expected;
    for (const std::string& part : c.joined) expected += part;
    std::string joined = ReadBytes(job.destination);
    // The sizes are compared on their own and the contents through a plain bool, so a failure
    // shows two numbers and not thousands of binary bytes.
    EXPECT_EQ(joined.size(), expected.size());
    EXPECT_TRUE(joined == expected);
    EXPECT_EQ(JoinOutcomeMessage(r), "Track joining completed successfully.");
    EXPECT_FALSE(JoinOutcomeIsWarning(r.outcome));
    // The run asks once per input whether to stop, and not again after the last one.
    // StopIsSeenBeforeTheNextInputOnly relies on the same count.
    EXPECT_EQ(rec.polls, static_cast<int>(c.inputs.size()));
  }
}

// Inputs of different bit rates, or a VBR one, make a VBR stream: it opens
// with a Xing frame for the whole stream, after the first input's tags.
TEST_F(JoinEngineTest, MixedBitRatesOpenWithAXingFrameForTheWholeStream) {
  FrameSpec f;
  FrameSpec fast = f;
  fast.bitrate_index = 11;  // 192 kbps
  const std::string a = Audio(10, 'a'), b = Audio(7, 'b');
  const std::string id3 = Id3v2Block(2000, 0x11);
  // `audio` is what must follow the header frame, and `frames` counts audio frames only. In the
  // first row that is 10 + 6 + 7 = 23. In the second the input's own Xing frame is dropped and not
  // counted, which leaves 10 + 7 = 17.
  const struct {
    const char* name;
    std::vector<std::string> inputs;
    std::string audio;
    int frames;
  } kCases[] = {
      {"bit rates differ",
       {id3 + a, Frames(fast, 6), Tagged(b)},
       a + Frames(fast, 6) + b,
       23},
      {"a VBR input", {id3 + a, XingFrame(f, "Xing") + b}, a + b, 17},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    NewFolder();
    JoinJob job = Prepare(c.inputs);
    // A run takes a null listener; nothing is reported and no stop can be asked for.
    JoinResult r = RunJoin(job, nullptr);
    ASSERT_EQ(r.outcome, JoinOutcome::kCompleted);
    EXPECT_TRUE(r.header_frame);
    const std::string joined = ReadBytes(job.destination);
    // The ID3v2 block has to stay at the very start of the file, with the Xing frame after it.
    // Fatal, because the offsets below count from its end.
    ASSERT_EQ(joined.compare(0, id3.size(), id3), 0);
    // MPEG 1 stereo: the lowest bit rate that holds the tags, 64 kbps.
    const size_t header = 208;
    // Fatal as well: the substr calls below depend on this layout.
    ASSERT_EQ(joined.size(), id3.size() + header + c.audio.size());
    EXPECT_EQ(joined.substr(id3.size() + header), c.audio);
    // In an MPEG 1 stereo frame without CRC the tag comes after the 4 header bytes and 32 bytes of
    // side information. Its first 16 bytes are the name, the flags, the frame count at 8 and the
    // byte count at 12.
    const std::string tag = joined.substr(id3.size() + 4 + 32, 16);
    EXPECT_EQ(tag.substr(0, 4), "Xing");
    // Reads a big-endian 32-bit number, so the bytes 00 00 00 17 (hex) give 23. Each char goes
    // through uint8_t first, because a signed char of 0x80 or more would otherwise extend its sign
    // over the higher bytes.
    auto be32 = [&tag](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(tag[at])) << 24 |
             static_cast<uint8_t>(tag[at + 1]) << 16 |
             static_cast<uint8_t>(tag[at + 2]) << 8 |
             static_cast<uint8_t>(tag[at + 3]);
    };
    EXPECT_EQ(be32(8), static_cast<uint32_t>(c.frames));
    // The byte count includes the header frame itself but not the ID3v2 block before it. In the
    // second row it is 208 + 7089 = 7297.
    EXPECT_EQ(be32(12), header + c.audio.size());
  }
  // One bit rate: no header frame, the inputs' audio as it is.
  NewFolder();
  // The ID3v2 block on the first input shows that a tag alone does not bring in a header frame.
  JoinJob job = Prepare({id3 + a, b});
  JoinResult r = RunJoin(job, nullptr);
  ASSERT_EQ(r.outcome, JoinOutcome::kCompleted);
  EXPECT_FALSE(r.header_frame);
  EXPECT_EQ(ReadBytes(job.destination), id3 + a + b);
}

// A gapless join of inputs that hold no LAME header joins them as they are
// and names each one.
TEST_F(JoinEngineTest, GaplessJoinNamesTheInputsItCannotJoinSampleExact) {
  const std::string a = Audio(10, 'a'), b = Audio(7, 'b');
  NewFolder();
  JoinJob job = Prepare({a, b});
  // These inputs share one bit rate, which in a plain join gives no header frame. The gapless flag
  // is what makes the run write one.
  job.gapless = true;
  JoinResult r = RunJoin(job, nullptr);
  ASSERT_EQ(r.outcome, JoinOutcome::kCompleted);
  EXPECT_TRUE(r.header_frame);
  // The numbers are positions in the track list counted from 1, not indexes.
  EXPECT_EQ(r.not_gapless, (std::vector<int>{1, 2}));
  const std::string joined = ReadBytes(job.destination);
  ASSERT_GT(joined.size(), a.size() + b.size());
  // Comparing from the end of the file leaves the length of the header frame out of the check.
  EXPECT_EQ(joined.substr(joined.size() - a.size() - b.size()), a + b);
  // The inputs have no tags, so the header frame starts at byte 0 and its name at 36. It reads
  // "Info" and not "Xing" because the stream keeps a constant bit rate.
  EXPECT_EQ(joined.compare(4 + 32, 4, "Info"), 0);
}

// `body` after an Info frame whose LAME header gives `delay` and `padding`.
std::string WithLame(int delay, int padding, const std::string& body) {
  // The header frame is derived from the header of an ordinary audio frame, so it describes the
  // same kind of stream as `body`. The named string keeps those bytes alive while the pointer into
  // them is in use.
  const std::string audio = FrameHeaderBytes(FrameSpec());
  std::vector<uint8_t> frame =
      HeaderFrameFor(reinterpret_cast<const uint8_t*>(audio.data()), true);
  HeaderFrameFields fields;
  // Copies a fixed number of bytes without looking for the end of the string, so kLameEncoderSize
  // may not exceed the 10 bytes of the literal, its terminator included.
  memcpy(fields.lame, "LAME3.100", kLameEncoderSize);
  fields.delay = delay;
  fields.padding = padding;
  // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile in
  // a function that returns a string.
  EXPECT_TRUE(FillHeaderFrame(fields, &frame));
  return std::string(frame.begin(), frame.end()) + body;
}

// Inputs whose last frame is cut short (a broken download, or the tracks of
// a split of such a source) are joined with what they hold, as a plain
// join does.
TEST_F(JoinEngineTest, GaplessJoinKeepsALastFrameThatIsCutShort) {
  const std::string a = Audio(10, 'a'), b = Audio(7, 'b');
  // The cuts are shorter than one 417-byte frame, so only the last frame is damaged: 4170 becomes
  // 4070 bytes here and 2919 becomes 2619 below.
  const std::string a_cut = a.substr(0, a.size() - 100);
  const std::string b_cut = b.substr(0, b.size() - 300);
  // The third input has an ID3v1 tag right after its broken frame. The tag must go while the
  // partial frame before it stays.
  JoinJob job = Prepare({WithLame(576, 100, a_cut), WithLame(576, 200, b_cut),
                         WithLame(576, 300, b_cut) + Id3v1Tag("cut")});
  job.gapless = true;
  JoinResult r = RunJoin(job, nullptr);
  ASSERT_EQ(r.outcome, JoinOutcome::kCompleted) << JoinOutcomeMessage(r);
  // Input 1 is not listed although its last frame is cut too, so a short last frame does not by
  // itself put an input on this list.
  EXPECT_EQ(r.not_gapless, (std::vector<int>{2, 3}));
  const std::string joined = ReadBytes(job.destination);
  // The partial frames are neither dropped nor filled up: the audio is 4070 + 2619 + 2619 = 9308
  // bytes.
  const std::string audio = a_cut + b_cut + b_cut;
  ASSERT_GT(joined.size(), audio.size());
  EXPECT_TRUE(joined.substr(joined.size() - audio.size()) == audio);
}

// A gapless join that is cancelled ends with the padding of the last input
// it joined, not that of the last input listed.
TEST_F(JoinEngineTest, CancelledGaplessJoinTakesThePaddingOfItsLastInput) {
  auto with_lame = WithLame;
  // Each input has a different padding, so the value found in the result tells which input it came
  // from.
  JoinJob job = Prepare({with_lame(576, 100, Audio(10, 'a')),
                         with_lame(576, 200, Audio(7, 'b')),
                         with_lame(576, 300, Audio(5, 'c'))});
  job.gapless = true;
  job.keep_joined_when_cancelled = true;
  Recorder rec;
  // The stop is seen before index 2, so the inputs with paddings 100 and 200 are joined and the
  // one with 300 is not.
  rec.stop_before = 2;
  JoinResult r = RunJoin(job, &rec);
  ASSERT_EQ(r.outcome, JoinOutcome::kCancelled);
  const std::string joined = ReadBytes(job.destination);
  ASSERT_GT(joined.size(), 4u + 32 + 120 + 24);
  // The LAME part follows the 120 bytes of the Xing part: name, flags, frame count and byte count
  // at 4 bytes each, a 100-byte seek table and a 4-byte quality value.
  const auto* lame =
      reinterpret_cast<const uint8_t*>(joined.data()) + 4 + 32 + 120;
  ASSERT_EQ(memcmp(lame, "LAME", 4), 0);
  // Delay and padding are 12 bits each, packed in bytes 21 to 23. Padding is the low half of byte
  // 22 and all of byte 23, so 200 is stored as 0 and 200.
  EXPECT_EQ((lame[22] & 15) << 8 | lame[23], 200);
}

// Every input is judged before the destination is touched: an existing one
// keeps its bytes, a new one is never created.
TEST_F(JoinEngineTest, InputsOfNoStreamOrAnotherStreamRefuseTheJoin) {
  // Each spec changes one field of the default, so a refusal can only come from that field.
  FrameSpec mpeg2 = FrameSpec();
  mpeg2.version = 2;
  FrameSpec khz48 = FrameSpec();
  khz48.sample_rate_index = 1;
  FrameSpec mono = FrameSpec();
  mono.channel_mode = 3;
  FrameSpec layer2 = FrameSpec();
  layer2.layer = 2;
  FrameSpec free_format = FrameSpec();
  free_format.bitrate_index = 0;
  const std::string wav =
      "RIFF\x24\x10\0\0WAVEfmt " + std::string(4000, '\x11');
  const struct {
    const char* name;
    std::string bad;
    JoinOutcome outcome;
    const char* message;
  } kCases[] = {
      {"text", std::string(3000, 't'), JoinOutcome::kNotMpegAudio,
       kMsgJoinNotMpegAudio},
      {"a WAV file", wav, JoinOutcome::kNotMpegAudio, kMsgJoinNotMpegAudio},
      {"a tag alone", Id3v1Tag(), JoinOutcome::kNotMpegAudio,
       kMsgJoinNotMpegAudio},
      {"a header frame alone", XingFrame(FrameSpec(), "Info"),
       JoinOutcome::kNotMpegAudio, kMsgJoinNotMpegAudio},
      {"empty", "", JoinOutcome::kNotMpegAudio, kMsgJoinNotMpegAudio},
      {"free format", Frames(free_format, 8), JoinOutcome::kFreeFormat,
       kMsgJoinFreeFormat},
      {"MPEG 2", Frames(mpeg2, 8), JoinOutcome::kFormatDiffers,
       kMsgJoinFormatDiffers},
      {"48 kHz", Frames(khz48, 8), JoinOutcome::kFormatDiffers,
       kMsgJoinFormatDiffers},
      {"mono", Frames(mono, 8), JoinOutcome::kFormatDiffers,
       kMsgJoinFormatDiffers},
      {"Layer II", Frames(layer2, 8), JoinOutcome::kFormatDiffers,
       kMsgJoinFormatDiffers},
  };
  for (const auto& c : kCases) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (existing ? ", existing" : ", new"));
      NewFolder();
      // The bad input comes last, after two good ones that agree, so the refusal shows that the
      // whole list is examined before anything is copied.
      JoinJob job = Prepare({Audio(5, 'a'), Audio(5, 'b'), c.bad});
      if (existing) WriteBytes(job.destination, "old bytes");
      Recorder rec;
      JoinResult r = RunJoin(job, &rec);
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(r.failed_path, job.inputs[2]);
      EXPECT_EQ(JoinOutcomeMessage(r), Formatted(c.message, job.inputs[2]));
      // A refused job never reports a start to its listener.
      EXPECT_FALSE(rec.started);
      if (existing) {
        EXPECT_EQ(ReadBytes(job.destination), "old bytes");
      } else {
        EXPECT_FALSE(FileExists(job.destination));
      }
      // Three inputs, plus the old destination if there was one. Any further entry would be a
      // temporary file left behind.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir().path()),
                              std::filesystem::directory_iterator()),
                existing ? 4 : 3);
    }
  }
}

TEST_F(JoinEngineTest, SameFileListedTwiceIsCopiedTwice) {
  JoinJob job = Prepare({Tagged(Audio(3, 'a'))});
  // Duplicates in the list are legal, unlike a destination that is also an input. The result is 2
  // * 1251 = 2502 bytes.
  job.inputs.push_back(job.inputs[0]);
  ASSERT_EQ(RunJoin(job, nullptr).outcome, JoinOutcome::kCompleted);
  EXPECT_EQ(ReadBytes(job.destination), Audio(3, 'a') + Audio(3, 'a'));
}

// Each alias is another way to reach 2.mp3. Comparing path strings would catch only the first; the
// others need the identity of the file itself.
TEST_F(JoinEngineTest, DestinationThatIsAnInputIsRefusedAndKept) {
  // The folder has to exist, because a path through "sub/.." is resolved by way of that folder on
  // systems that look up every component.
  std::filesystem::create_directory(dir().File("sub"));
  JoinJob base = Prepare({Tagged(Audio(3, 'a')), Tagged(Audio(3, 'b'))});
  const std::string second = base.inputs[1];
  const std::string link = dir().File("link.mp3");
  std::error_code ec;
  // The error_code overload reports a file system without hard links instead of throwing, and the
  // alias is then left out.
  std::filesystem::create_hard_link(second, link, ec);
  struct Alias {
    const char* name;
    std::string destination;
  };
  std::vector<Alias> aliases = {
      {"same path", second},
      {"through ..",
       dir().File("sub") + kPathSeparator + ".." + kPathSeparator + "2.mp3"},
  };
  if (!ec) aliases.push_back({"hard link", link});
#ifdef _WIN32
  // File names ignore case on Windows by default, so this names the same file there but a
  // different one on most other systems.
  aliases.push_back({"other case", dir().File("2.MP3")});
#endif
  for (const Alias& a : aliases) {
    SCOPED_TRACE(a.name);
    JoinJob job = base;
    job.destination = a.destination;
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, JoinOutcome::kDestinationIsInput);
    // The input is named by its path in the track list, not by the alias the destination was given
    // as.
    EXPECT_EQ(r.failed_path, second);
    EXPECT_EQ(JoinOutcomeMessage(r),
              "The destination file is also one of the tracks to join:\n" +
                  second + "\n\nPlease choose another destination file.");
    EXPECT_TRUE(JoinOutcomeIsWarning(r.outcome));
    EXPECT_FALSE(rec.started);
    // Opening the destination for writing before this check would already have emptied the input.
    EXPECT_EQ(ReadBytes(second), Tagged(Audio(3, 'b')));
  }
  // Skipping comes last, so the other aliases have been checked by the time the test is marked as
  // skipped.
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
}

// An input that cannot be opened is found before anything is written.
TEST_F(JoinEngineTest, UnusableInputRefusesTheJoinAndIsNamed) {
  std::filesystem::create_directory(dir().File("folder.mp3"));
  for (const char* bad : {"gone.mp3", "folder.mp3"}) {
    SCOPED_TRACE(bad);
    JoinJob job =
        Prepare({Tagged(Audio(3, 'a')), Audio(3, 'b'), Audio(3, 'c')});
    // Only the path in the job changes. The valid 2.mp3 remains on disk unused, and the inputs on
    // either side are readable.
    job.inputs[1] = dir().File(bad);
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, JoinOutcome::kInputError);
    // Zero even though the first input is good, because the bad one is found before the first is
    // copied.
    EXPECT_EQ(r.inputs_done, 0);
    EXPECT_EQ(r.failed_path, job.inputs[1]);
    EXPECT_FALSE(r.failed_reason.empty());
    EXPECT_EQ(JoinOutcomeMessage(r),
              "This track could not be read:\n" + job.inputs[1] + "\n\n" +
                  r.failed_reason + ".\n\nNothing has been joined.");
    EXPECT_FALSE(FileExists(job.destination));
    EXPECT_FALSE(rec.started);
  }
}

TEST_F(JoinEngineTest, DestinationThatCannotBeCreated) {
  std::filesystem::create_directory(dir().File("folder.mp3"));
  JoinJob base = Prepare({Audio(3, 'a'), Audio(3, 'b')});
  // Either the name is taken by a folder, or the parent folder does not exist. The second shows
  // that a join does not create missing folders.
  for (const std::string& dest :
       {dir().File("folder.mp3"),
        dir().File("missing") + kPathSeparator + "out.mp3"}) {
    SCOPED_TRACE(dest);
    JoinJob job = base;
    job.destination = dest;
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, JoinOutcome::kCreateError);
    EXPECT_FALSE(r.failed_reason.empty());
    EXPECT_EQ(JoinOutcomeMessage(r),
              "The destination file could not be created:\n" + dest + "\n\n" +
                  r.failed_reason + ".\n\nNothing has been joined.");
    EXPECT_FALSE(rec.started);
  }
}

TEST_F(JoinEngineTest, MissingInputs) {
  JoinJob two = Prepare({Audio(3, 'a'), Audio(3, 'b')});
  // Two separate ways to be incomplete: two inputs without a destination, and a destination with a
  // single input. Both give the same outcome and message.
  JoinJob no_destination = two;
  no_destination.destination.clear();
  JoinJob one = two;
  one.inputs.pop_back();
  for (const JoinJob& job : {no_destination, one}) {
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, JoinOutcome::kMissingInput);
    EXPECT_EQ(JoinOutcomeMessage(r),
              "Please select a destination file and fill in the track list "
              "with two or more items for joining.");
    EXPECT_FALSE(rec.started);
  }
  // `two` still holds the destination path that was cleared in one of the copies.
  EXPECT_FALSE(FileExists(two.destination));
}

// The progress bar cannot weigh inputs it has not opened yet, so every input
// moves it by the same share, however long; it ends full.
TEST_F(JoinEngineTest, ProgressGivesEveryInputAnEqualShare) {
  // The lengths differ widely, 8, 2 and 170 frames, so progress measured in bytes would fail the
  // equal steps below.
  JoinJob job =
      Prepare({Tagged(Audio(8, 'a')), Audio(2, 'b'), Audio(170, 'c')});
  Recorder rec;
  ASSERT_EQ(RunJoin(job, &rec).outcome, JoinOutcome::kCompleted);
  ASSERT_EQ(rec.progress.size(), 3u);
  // The first value is also the first step, counted from zero, so all three steps are compared
  // with it.
  EXPECT_EQ(rec.progress[1] - rec.progress[0], rec.progress[0]);
  EXPECT_EQ(rec.progress[2] - rec.progress[1], rec.progress[0]);
  EXPECT_EQ(rec.progress[2], rec.total);
}

// `stop_before` is the index of the input before which the stop is seen, and so also the number of
// inputs joined by then. A value equal to the length of the list is never reached, and the run
// completes.
struct StopCase {
  int stop_before;
  JoinOutcome outcome;
  int inputs_joined;
};

// A stop asked during input k is seen before input k + 1; one asked
// during the last input is never seen. A job that keeps what it joined
// puts the inputs before the stop in place as a new destination; any other
// leaves none.
static const StopCase kStopCases[] = {
    {0, JoinOutcome::kCancelled, 0},
    {1, JoinOutcome::kCancelled, 1},
    {2, JoinOutcome::kCancelled, 2},
    {3, JoinOutcome::kCompleted, 3},
};

TEST_F(JoinEngineTest, StopIsSeenBeforeTheNextInputOnly) {
  for (bool keep : {true, false}) {
    for (const StopCase& c : kStopCases) {
      SCOPED_TRACE(std::to_string(c.stop_before) +
                   (keep ? " kept" : " not kept"));
      NewFolder();
      JoinJob job = Prepare({Tagged(Audio(3, 'a')), Tagged(Audio(3, 'b')),
                             Tagged(Audio(3, 'c'))});
      job.keep_joined_when_cancelled = keep;
      Recorder rec;
      rec.stop_before = c.stop_before;
      JoinResult r = RunJoin(job, &rec);
      EXPECT_EQ(r.outcome, c.outcome);
      // A cancelled run has no message, whether or not it keeps a file.
      EXPECT_EQ(JoinOutcomeMessage(r).empty(),
                c.outcome == JoinOutcome::kCancelled);
      const std::string all = Audio(3, 'a') + Audio(3, 'b') + Audio(3, 'c');
      if (keep || c.outcome == JoinOutcome::kCompleted) {
        // Three frames per input make 1251 bytes, so a stop before index 2 leaves 2502. With a
        // stop before index 0 a job that keeps its work still creates the destination, with no
        // bytes in it.
        EXPECT_EQ(ReadBytes(job.destination),
                  all.substr(0, c.inputs_joined * 1251));
      } else {
        EXPECT_FALSE(FileExists(job.destination));
      }
      // Three inputs and, where one is expected, the destination. A temporary file would raise the
      // count.
      EXPECT_EQ(FilesIn(dir().path()),
                4u - (keep || c.outcome == JoinOutcome::kCompleted ? 0 : 1));
    }
  }
}

// An abort (the program quitting) ends the run mid-input, without a
// message, and leaves no new destination.
TEST_F(JoinEngineTest, AbortEndsMidInputWithoutMessageOrDestination) {
  JoinJob job = Prepare(
      {Tagged(Audio(3, 'a')), Tagged(Audio(3, 'b')), Tagged(Audio(3, 'c'))});
  Recorder rec;
  rec.abort_in = 1;
  JoinResult r = RunJoin(job, &rec);
  EXPECT_EQ(r.outcome, JoinOutcome::kAborted);
  EXPECT_EQ(JoinOutcomeMessage(r), "");
  EXPECT_FALSE(FileExists(job.destination));
  // Only the inputs remain, so the unfinished output is gone under any name.
  EXPECT_EQ(FilesIn(dir().path()), 3u);
}

#ifndef _WIN32
// A file-size limit makes writes fail even for root, as a full disk would.
// A failed join leaves no new destination, and an old one as it was; the
// message names the destination and the reason.
TEST_F(JoinEngineTest, FailedWriteIsReportedWithTheDestination) {
  JoinJob job = Prepare({Audio(8, 'a'), Audio(8, 'b')});
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  // The first input's 3336 bytes fit under the limit and the second would bring the file to 6672.
  // The write therefore fails during the second input, and inputs_done is 1.
  limit.rlim_cur = 4000;
  // By default this signal ends the process when the limit is passed. Ignored, it lets the write
  // fail with EFBIG, whose text is "File too large".
  signal(SIGXFSZ, SIG_IGN);
  // The new destination must come first, because both turns share a folder and the second leaves
  // "old bytes" in it.
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing destination" : "new destination");
    if (existing) WriteBytes(job.destination, "old bytes");
    setrlimit(RLIMIT_FSIZE, &limit);
    JoinResult r = RunJoin(job, nullptr);
    // The limit applies to the whole process, so it is lifted before the checks and before any
    // other file is written.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(r.outcome, JoinOutcome::kWriteError);
    EXPECT_EQ(r.inputs_done, 1);
    EXPECT_EQ(r.failed_reason, "File too large");
    EXPECT_EQ(JoinOutcomeMessage(r),
              "There has been a file error while writing the destination "
              "file:\n" +
                  job.destination +
                  "\n\nFile too large.\n\nNothing has been joined.");
    if (existing) {
      EXPECT_EQ(ReadBytes(job.destination), "old bytes");
      EXPECT_EQ(FilesIn(dir().path()), 3u);
    } else {
      EXPECT_FALSE(FileExists(job.destination));
      EXPECT_EQ(FilesIn(dir().path()), 2u);
    }
  }
  signal(SIGXFSZ, SIG_DFL);
}

// An input that becomes shorter during the join, however short, is a read
// error naming it.
TEST_F(JoinEngineTest, InputThatShrinksIsAReadErrorNamingIt) {
  const struct {
    bool gapless;
    std::string left;  // what the second input holds when it is joined
  } kCases[] = {
      {false, Audio(3, 'b')}, {false, ""}, {true, Audio(3, 'b')}, {true, ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.gapless ? "gapless" : "plain") + ", " +
                 std::to_string(c.left.size()) + " bytes left");
    NewFolder();
    JoinJob job = Prepare({Audio(8, 'a'), Audio(8, 'b'), Audio(8, 'c')});
    job.gapless = c.gapless;
    // Rewrites the second input from the callback for the first, after the inputs were examined
    // and before the second is copied. It had 3336 bytes then and has 1251 or none now. The 1251
    // bytes are whole, valid frames, so only the length found earlier reveals the loss.
    class Shrink : public Recorder {
     public:
      std::string path, left;
      void UnitDone(int index, const std::string&) override {
        if (index == 0) WriteBytes(path, left);
      }
    } rec;
    rec.path = job.inputs[1];
    rec.left = c.left;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, JoinOutcome::kInputError);
    EXPECT_EQ(r.failed_path, job.inputs[1]);
    EXPECT_EQ(
        JoinOutcomeMessage(r),
        MessageWith(kMsgJoinInputError, job.inputs[1], kReasonFileShrank));
    EXPECT_FALSE(FileExists(job.destination));
  }
}
#endif

// An existing destination is replaced by the finished file only: a
// cancelled or aborted run leaves it as it was, also in a job that keeps
// what a cancelled run joined. No temporary file stays behind.
TEST_F(JoinEngineTest, ExistingDestinationIsReplacedOnlyWhenTheRunCompletes) {
  const std::string all = Audio(3, 'a') + Audio(3, 'b') + Audio(3, 'c');
  // A value of -1 leaves that request out, so the completed row asks for neither a stop nor an
  // abort.
  const struct {
    const char* name;
    int stop_before;
    int abort_in;
    JoinOutcome outcome;
    std::string after;
  } kCases[] = {
      {"completed", -1, -1, JoinOutcome::kCompleted, all},
      {"cancelled", 2, -1, JoinOutcome::kCancelled, "old bytes"},
      {"cancelled before the first", 0, -1, JoinOutcome::kCancelled,
       "old bytes"},
      {"aborted", -1, 1, JoinOutcome::kAborted, "old bytes"},
  };
  for (bool keep : {true, false}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (keep ? ", kept" : ", not kept"));
      NewFolder();
      JoinJob job = Prepare({Audio(3, 'a'), Audio(3, 'b'), Audio(3, 'c')});
      job.keep_joined_when_cancelled = keep;
      WriteBytes(job.destination, "old bytes");
      Recorder rec;
      rec.stop_before = c.stop_before;
      rec.abort_in = c.abort_in;
      EXPECT_EQ(RunJoin(job, &rec).outcome, c.outcome);
      // With `keep` set, a cancelled run still must not replace an old file with a partial join,
      // although it would create a new one, as StopIsSeenBeforeTheNextInputOnly shows.
      EXPECT_TRUE(ReadBytes(job.destination) == c.after);
      EXPECT_EQ(FilesIn(dir().path()), 4u);
    }
  }
}

// An input of `frames` frames with an ID3v1 tag at its end, computed
// rather than stored.
class TaggedFrames : public ByteSource {
 public:
  // The size is whole frames plus 128 bytes of tag. The multiplication is done in 64 bits, as the
  // product passes 4 GB.
  explicit TaggedFrames(int64_t frames)
      : frame_(Frame(FrameSpec())),
        size_(frames * static_cast<int64_t>(frame_.size()) + 128),
        tag_(Id3v1Tag("big")) {}
  int64_t Size() override { return size_; }
  int64_t ReadAt(int64_t offset, void* buf, size_t n) override {
    uint8_t* out = static_cast<uint8_t*>(buf);
    const int64_t length = static_cast<int64_t>(frame_.size());
    size_t done = 0;
    // Stops at the end of the source, so a read of 200 bytes at size - 128 returns 128, and one at
    // or past the end returns 0. The offset must not be negative, as it is used to index the
    // strings.
    for (; done < n && offset + static_cast<int64_t>(done) < size_; ++done) {
      int64_t at = offset + static_cast<int64_t>(done);
      // The last 128 bytes come from the tag. Before them one frame repeats, so offset 417 gives
      // its byte 0 again.
      out[done] =
          at >= size_ - 128 ? tag_[at - (size_ - 128)] : frame_[at % length];
    }
    return static_cast<int64_t>(done);
  }

 private:
  // Has to be declared before size_: members are initialized in declaration order, and size_ is
  // computed from the length of this string.
  std::string frame_;
  int64_t size_;
  std::string tag_;
};

TEST(PlanJoinInput, InputsBeyondFourGigabytes) {
  // 5 * 2^30 / 417 gives 12874602 whole frames, or 5368709034 bytes of audio. That is beyond 2^32,
  // so an offset held in 32 bits would wrap to 1073741738. The int64_t is needed for the shift,
  // which would overflow an int.
  TaggedFrames src((int64_t{5} << 30) / 417);
  JoinSegments seg;
  ASSERT_EQ(PlanJoinInput(src, true, &seg), JoinInputStatus::kOk);
  EXPECT_EQ(seg.audio_begin, 0);
  // The audio ends where the ID3v1 tag begins, at the full 64-bit offset.
  EXPECT_EQ(seg.audio_end, src.Size() - 128);
  EXPECT_EQ(seg.tags_end, 0);
}

}  // namespace
