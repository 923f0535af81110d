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

uint32_t Milliseconds(int64_t samples, int rate) {
  if (samples <= 0 || rate <= 0) return 0;
  return static_cast<uint32_t>(
      std::min<int64_t>((samples * 1000 + rate / 2) / rate, UINT32_MAX));
}

}  // namespace

bool ReadJoinChapterInput(ByteSource& src, const std::string& path, bool first,
                          JoinChapterInput* input) {
  *input = JoinChapterInput();
  if (PlanJoinInput(src, true, &input->plan) != JoinInputStatus::kOk)
    return false;
  const JoinSegments& plan = input->plan;
  input->frames =
      CountFrames(src, plan.audio_begin, plan.audio_end, plan.header);
  if (input->frames < 0) return false;
  input->samples_per_frame = SamplesPerFrame(plan.header);
  input->sample_rate_hz = SampleRateHz(plan.header);
  // Read frame by frame, and kept for the first input only: a large tag is
  // held once.
  const int64_t size = Id3v2BlockSize(src, 0);
  Id3v2Tag tag;
  const Id3v2Read read =
      size > 0 && size <= plan.tags_end
          ? ReadId3v2(src, 0, size, &tag, first ? nullptr : "TIT2")
          : Id3v2Read::kNoTag;
  if (read == Id3v2Read::kReadError) return false;
  if (read == Id3v2Read::kRead) {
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

namespace {

// Where each input's first own sample lies on the chapters' timeline: the
// joined file's frames (plain) or its decoded timeline (gapless), -1 for
// an input the join did not write; the end of the audio last.
std::vector<int64_t> InputStarts(const std::vector<JoinChapterInput>& inputs,
                                 bool gapless,
                                 const std::vector<JoinedInput>* joined) {
  const HeaderFrame& first = inputs[0].plan.header_frame;
  const int first_delay = first.lame ? first.encoder_delay : 0;
  const int spf = inputs[0].samples_per_frame;
  int64_t frames_before = 0;  // the joined file's, before the input's first
  std::vector<int64_t> starts;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (joined != nullptr && i >= joined->size()) {
      starts.push_back(-1);
      continue;
    }
    const JoinedInput placed = joined != nullptr ? (*joined)[i] : JoinedInput();
    const int64_t written = frames_before * spf;
    if (!gapless) {
      starts.push_back(written);
    } else if (i == 0) {
      starts.push_back(0);
    } else if (placed.as_is) {
      // All its samples are there, its delay before its own first one.
      const HeaderFrame& h = inputs[i].plan.header_frame;
      starts.push_back(written + (h.lame ? h.encoder_delay : 0) - first_delay);
    } else {
      // The frames it repeats hold the previous one's padding and its
      // delay: its own samples begin where the previous one's end.
      const HeaderFrame& before = inputs[i - 1].plan.header_frame;
      starts.push_back(written - (before.lame ? before.encoder_padding : 0) -
                       first_delay);
    }
    frames_before += inputs[i].frames - placed.repeated_frames;
  }
  int64_t end = frames_before * spf;
  if (gapless) {
    const HeaderFrame& last = inputs.back().plan.header_frame;
    end -= first_delay + (last.lame ? last.encoder_padding : 0);
  }
  starts.push_back(end);
  return starts;
}

}  // namespace

std::vector<Chapter> JoinedChapters(const std::vector<JoinChapterInput>& inputs,
                                    bool gapless,
                                    const std::vector<JoinedInput>* joined,
                                    int64_t audio_end) {
  std::vector<Chapter> chapters;
  if (inputs.empty()) return chapters;
  std::vector<JoinSegments> plans;
  for (const JoinChapterInput& in : inputs) plans.push_back(in.plan);
  // A plain join opens with a header frame only for a variable bit rate,
  // and that header frame has a LAME extension only when the first input
  // has one; a gapless join always opens with one.
  const HeaderFrame& first = inputs[0].plan.header_frame;
  const bool lame = gapless || (VariableBitRate(plans) && first.lame);
  const int64_t origin = gapless ? 0
                         : lame && first.lame
                             ? first.encoder_delay + kDecoderDelay
                         : lame ? kDecoderDelay
                                : 0;
  const int rate = inputs[0].sample_rate_hz;
  const std::vector<int64_t> starts = InputStarts(inputs, gapless, joined);
  const int64_t end = starts.back();
  const auto offset = [&](size_t i) {
    const bool written = joined != nullptr && i < joined->size();
    return static_cast<uint32_t>(std::min<int64_t>(
        written ? (*joined)[i].offset : audio_end, UINT32_MAX - 1));
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    const int64_t at = starts[i] >= 0 ? starts[i] : end;
    const int64_t next = starts[i + 1] >= 0 ? starts[i + 1] : end;
    Chapter c;
    c.id = "ch" + std::to_string(i + 1);
    c.start_ms = Milliseconds(at - origin, rate);
    c.end_ms = Milliseconds(next - origin, rate);
    if (joined != nullptr) {
      c.start_offset = offset(i);
      c.end_offset = offset(i + 1);
    }
    c.sub_frames.frames.push_back(TextFrame("TIT2", {inputs[i].title}));
    c.title = inputs[i].title;
    chapters.push_back(std::move(c));
  }
  return chapters;
}

Id3v2Tag JoinedTag(Id3v2Tag first_tag, const std::vector<Chapter>& chapters) {
  Id3v2Tag tag;
  KeepFramesForJoin(&first_tag);
  // Its title is the first chapter's now.
  for (Id3v2Frame& frame : first_tag.frames) {
    if (frame.id != "TIT2") tag.frames.push_back(std::move(frame));
  }
  std::vector<std::string> ids;
  for (const Chapter& c : chapters) ids.push_back(c.id);
  for (Id3v2Frame& frame : TableFrames(ids, ""))
    tag.frames.push_back(std::move(frame));
  for (const Chapter& c : chapters) tag.frames.push_back(ChapterFrame(c));
  return tag;
}
