#include "join/join_chapters.h"

#include <algorithm>

#include "mp3/frame_walk.h"
#include "mp3/gapless_timeline.h"
#include "mp3/id3v2.h"
#include "mp3/tags.h"
#include "mp3/whole_file_frames.h"

namespace {

// The file name of `path` without its folder and its last extension.
std::string NameWithoutExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t point = name.rfind('.');
  if (point != std::string::npos && point > 0) name.resize(point);
  return name;
}

// Samples of one input on the joined timeline: all its frames, less its
// delay and padding in a gapless join.
int64_t InputSamples(const JoinChapterInput& in, bool gapless) {
  int64_t samples = in.frames * in.samples_per_frame;
  const HeaderFrame& h = in.plan.header_frame;
  if (gapless && h.lame) samples -= h.encoder_delay + h.encoder_padding;
  return std::max<int64_t>(samples, 0);
}

uint32_t Milliseconds(int64_t samples, int rate) {
  if (samples <= 0 || rate <= 0) return 0;
  return static_cast<uint32_t>(std::min<int64_t>((samples * 1000 + rate / 2) / rate, UINT32_MAX));
}

}  // namespace

bool ReadJoinChapterInput(ByteSource& src, const std::string& path, bool first,
                          JoinChapterInput* input) {
  *input = JoinChapterInput();
  if (PlanJoinInput(src, true, &input->plan) != JoinInputStatus::kOk) return false;
  const JoinSegments& plan = input->plan;
  FrameWalk walk(src, plan.audio_begin, plan.audio_end, plan.header);
  WalkFrame frame;
  while (walk.Read()) {
    while (walk.Next(&frame)) {
    }
  }
  if (walk.failed()) return false;
  input->frames = walk.frames();
  input->samples_per_frame = SamplesPerFrame(plan.header);
  input->sample_rate_hz = SampleRateHz(plan.header);
  // Read frame by frame, and kept for the first input only: a large tag is
  // held once.
  const int64_t size = Id3v2BlockSize(src, 0);
  Id3v2Tag tag;
  if (size > 0 && size <= plan.tags_end &&
      ReadId3v2(src, 0, size, &tag, nullptr, first ? nullptr : "TIT2")) {
    const Id3v2Frame* title = FindFrame(tag, "TIT2");
    if (title != nullptr) {
      std::vector<std::string> values = FrameStrings(*title);
      if (!values.empty()) input->title = values[0];
    }
  }
  if (input->title.empty()) input->title = NameWithoutExtension(path);
  if (first) input->tag = std::move(tag);
  if (!first) input->plan.tags_end = 0;
  return true;
}

std::vector<Chapter> JoinedChapters(const std::vector<JoinChapterInput>& inputs, bool gapless) {
  std::vector<Chapter> chapters;
  if (inputs.empty()) return chapters;
  std::vector<JoinSegments> plans;
  for (const JoinChapterInput& in : inputs) plans.push_back(in.plan);
  // A plain join opens with a header frame only for a variable bit rate,
  // and that header frame has a LAME extension only when the first input
  // has one; a gapless join always opens with one.
  const HeaderFrame& first = inputs[0].plan.header_frame;
  const bool lame = gapless || (VariableBitRate(plans) && first.lame);
  const int64_t origin = gapless ? 0 : lame && first.lame ? first.encoder_delay + kDecoderDelay
                                                          : lame ? kDecoderDelay : 0;
  const int rate = inputs[0].sample_rate_hz;
  int64_t at = 0;  // on the joined file's frames (plain) or decoded timeline (gapless)
  for (size_t i = 0; i < inputs.size(); ++i) {
    const int64_t next = at + InputSamples(inputs[i], gapless);
    Chapter c;
    c.id = "ch" + std::to_string(i + 1);
    c.start_ms = Milliseconds(at - origin, rate);
    c.end_ms = Milliseconds(next - origin, rate);
    c.sub_frames.frames.push_back(TextFrame("TIT2", {inputs[i].title}));
    c.title = inputs[i].title;
    chapters.push_back(std::move(c));
    at = next;
  }
  return chapters;
}

Id3v2Tag JoinedTag(Id3v2Tag first_tag, const std::vector<Chapter>& chapters) {
  Id3v2Tag tag;
  KeepFramesForJoin(&first_tag);
  tag.frames = std::move(first_tag.frames);
  std::vector<std::string> ids;
  for (const Chapter& c : chapters) ids.push_back(c.id);
  for (Id3v2Frame& frame : TableFrames(ids, "")) tag.frames.push_back(std::move(frame));
  for (const Chapter& c : chapters) tag.frames.push_back(ChapterFrame(c));
  return tag;
}
