// The inputs that once broke a fuzz target, replayed through the code they
// broke. Each folder tests/unit/regressions/<target>/ holds the files of one
// target; a file that crashes here under the sanitizers crashes the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "join/join_engine.h"
#include "split/cue_sheet.h"
#include "split/split_times.h"
#include "split/stream_probe.h"
#include "split/track_names.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path RegressionFolder() {
  return fs::path(__FILE__).parent_path() / "regressions";
}

void Probe(const std::string& bytes) {
  MemorySource src(bytes);
  StreamInfo info;
  if (ProbeStream(src, &info) == kProbeOk) {
    EXPECT_LE(info.first_frame, info.audio_end);
  }
}

void Id3(const std::string& bytes) {
  MemorySource src(bytes);
  uint8_t tag[128];
  ReadId3v1Tag(src, tag);
  Id3v2BlockSize(src, 0);
  JoinSegments seg;
  EXPECT_TRUE(PlanJoinInput(src, &seg));
  EXPECT_LE(seg.head_end, seg.tail_begin);
}

void Cue(const std::string& bytes) {
  CueImport import;
  std::string error;
  if (!ParseCueSheet(bytes, &import, &error)) {
    EXPECT_NE(error, "");
  }
}

void Times(const std::string& bytes) {
  TimeFields fields;
  if (ParseTypedTime(bytes.c_str(), &fields)) {
    EXPECT_LE(fields.seconds, 59u);
  }
}

struct Replay {
  const char* target;
  void (*run)(const std::string& bytes);
};

const Replay kReplays[] = {
    {"probe", Probe},
    {"id3", Id3},
    {"cue_sheet", Cue},
    {"split_times", Times},
};

TEST(FuzzRegressions, KeptInputsRunClean) {
  for (const Replay& replay : kReplays) {
    const fs::path folder = RegressionFolder() / replay.target;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      SCOPED_TRACE(entry.path().string());
      replay.run(ReadBytes(entry.path().string()));
    }
  }
}

}  // namespace
