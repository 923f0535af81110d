// Sources and joined files beyond 4 GiB, where 32-bit offsets would wrap.
// Opt-in: they write about 14 GB and take a minute. Run with
//   QUARNEL_BIG_TESTS=1 unit_tests --gtest_filter='BigFile*'

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/messages.h"
#include "join/join_engine.h"
#include "platform/file.h"
#include "split/split_engine.h"
#include "split/stream_probe.h"
#include "support/mp3_builder.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

constexpr int64_t kFourGiB = int64_t{1} << 32;
constexpr size_t kChunk = 8 << 20;

// stdio's own seek takes 32-bit offsets with some Windows C libraries.
int SeekTo(FILE* f, int64_t at) {
#ifdef _WIN32
  return _fseeki64(f, at, SEEK_SET);
#else
  return fseeko(f, at, SEEK_SET);
#endif
}

bool BigTestsWanted() {
  const char* v = getenv("QUARNEL_BIG_TESTS");
  return v && strcmp(v, "1") == 0;
}

int64_t SizeOf(const std::string& path) {
  File f;
  return f.OpenForRead(path) ? f.Size() : -1;
}

// Whether `length` bytes of `a` from `at_a` equal those of `b` from `at_b`.
bool SameBytes(const std::string& a, int64_t at_a, const std::string& b,
               int64_t at_b, int64_t length) {
  File fa, fb;
  if (!fa.OpenForRead(a) || !fb.OpenForRead(b)) return false;
  std::vector<char> x(kChunk), y(kChunk);
  for (int64_t done = 0; done < length;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(kChunk, length - done));
    if (fa.ReadAt(at_a + done, x.data(), n) != static_cast<int64_t>(n) ||
        fb.ReadAt(at_b + done, y.data(), n) != static_cast<int64_t>(n) ||
        memcmp(x.data(), y.data(), n) != 0) {
      return false;
    }
    done += n;
  }
  return true;
}

// MPEG 1 Layer III at 320 kbps, 1044-byte frames, 400 bytes a hundredth:
// blocks of 8192 frames, each block marked in one body byte so that a
// misplaced range cannot compare equal.
constexpr int kFrameBytes = 1044;
constexpr int kBlockFrames = 8192;

void WriteBigSource(const std::string& path, int blocks,
                    const std::string& tag) {
  FrameSpec f;
  f.bitrate_index = 14;
  std::string block = Frames(f, kBlockFrames);
  File out;
  EXPECT_TRUE(out.CreateOrReplace(path));
  for (int i = 0; i < blocks; ++i) {
    block[100] = static_cast<char>(i % 250);
    if (!out.Write(block.data(), block.size())) ADD_FAILURE() << "disk full?";
  }
  out.Write(tag.data(), tag.size());
  out.Close();
}

class BigFileTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!BigTestsWanted()) GTEST_SKIP() << "set QUARNEL_BIG_TESTS=1 to run";
  }
  TempDir dir_;
};

// Each track is the source's range from one cut to the next, the tag after
// it; the ranges lie end to end up to the audio end, each starting on a
// frame.
void ExpectTracks(const std::string& source,
                  const std::vector<std::string>& names, int64_t audio_end) {
  int64_t at = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const int64_t size = SizeOf(name);
    ASSERT_GT(size, 128);
    const int64_t length = size - 128;
    EXPECT_EQ(at % kFrameBytes, 0);
    EXPECT_TRUE(SameBytes(source, at, name, 0, length));
    EXPECT_TRUE(SameBytes(source, audio_end, name, length, 128));
    at += length;
  }
  EXPECT_EQ(at, audio_end);
}

TEST_F(BigFileTest, SourceBeyondFourGiBSplitsIntoTheRightTracks) {
  const std::string source = dir_.File("big.mp3");
  const int blocks = 530;  // 4.53 GB
  WriteBigSource(source, blocks, Id3v1Tag("Big"));
  const int64_t audio_end = int64_t{blocks} * kBlockFrames * kFrameBytes;
  ASSERT_GT(audio_end, kFourGiB);

  File file;
  ASSERT_TRUE(file.OpenForRead(source));
  StreamInfo info;
  ASSERT_EQ(ProbeStream(file, &info), kProbeOk);
  EXPECT_EQ(info.audio_end, audio_end);
  file.Close();

  // Cuts at 2.0 GB and at 4.32 GB, beyond 4 GiB.
  SplitJob job;
  job.source = source;
  job.name_template = "%track%";
  job.output_folder = dir_.path();
  job.tracks = TracksOfTimes({5000000, 10800000}, false, 0);
  job.bit_rate_kbps = info.bit_rate_kbps;
  job.bit_rate_index = info.bit_rate_index;
  job.first_frame = info.first_frame;
  SplitResult r = RunSplit(job, nullptr);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  ASSERT_EQ(r.tracks_written, 3);
  std::vector<std::string> names = {dir_.File("001.mp3"), dir_.File("002.mp3"),
                                    dir_.File("003.mp3")};
  // Each cut is the first frame at or after its time.
  EXPECT_EQ(SizeOf(names[0]) - 128,
            (5000000LL * 400 + kFrameBytes - 1) / kFrameBytes * kFrameBytes);
  ExpectTracks(source, names, audio_end);
  for (const std::string& name : names) RemoveFile(name);

#ifndef _WIN32
  // The command-line tool, with tracks of 999 minutes: the second one runs
  // from 2.4 GB across 4 GiB to the end.
  const std::string command =
      std::string("'") + QUARNEL_CLI_PATH + "' split '" + source +
      "' 999:00 --equal --name 'piece %track%' >/dev/null";
  int status = system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectTracks(source, {dir_.File("piece 001.mp3"), dir_.File("piece 002.mp3")},
               audio_end);
#endif
}

TEST_F(BigFileTest, JoinedFileBeyondFourGiBIsExact) {
  // Two sparse inputs of 2.2 GB, marked every 256 MB, each with a tag.
  const int64_t input_bytes = int64_t{2200} << 20;
  std::vector<std::string> inputs = {dir_.File("a.mp3"), dir_.File("b.mp3")};
  const std::string tag = Id3v1Tag("Sparse");
  for (size_t i = 0; i < inputs.size(); ++i) {
    FILE* f = fopen(inputs[i].c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int64_t at = 0; at < input_bytes; at += int64_t{256} << 20) {
      ASSERT_EQ(SeekTo(f, at), 0);
      fprintf(f, "input %zu at %lld", i, static_cast<long long>(at));
    }
    ASSERT_EQ(SeekTo(f, input_bytes), 0);
    fwrite(tag.data(), 1, tag.size(), f);
    ASSERT_EQ(fclose(f), 0);
  }
  JoinJob job{dir_.File("joined.mp3"), inputs};
  JoinResult r = RunJoin(job, nullptr);
  ASSERT_EQ(r.outcome, JoinOutcome::kCompleted);
  ASSERT_EQ(SizeOf(job.destination), 2 * input_bytes);
  EXPECT_GT(SizeOf(job.destination), kFourGiB);
  EXPECT_TRUE(SameBytes(inputs[0], 0, job.destination, 0, input_bytes));
  EXPECT_TRUE(
      SameBytes(inputs[1], 0, job.destination, input_bytes, input_bytes));
}

}  // namespace
