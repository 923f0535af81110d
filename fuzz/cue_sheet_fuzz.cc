// The CUE reader over arbitrary sheets, and the writer's sheets read back.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "fuzz/fuzz_source.h"
#include "cuts/cue_sheet.h"
#include "gui/outcome_messages.h"

namespace {

bool Printable(const std::string& name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c == '"' || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CueImport import;
  import.file_name = "untouched";
  std::string error;
  if (ParseCueSheet(bytes, &import, &error)) {
    FUZZ_CHECK(!import.times.empty());
    for (size_t i = 0; i < import.times.size(); ++i) {
      FUZZ_CHECK(import.times[i] > 0);
      FUZZ_CHECK(i == 0 || import.times[i - 1] <= import.times[i]);
    }
    FUZZ_CHECK(import.several_files == !CueSeveralFilesMessage(import).empty());
    // Every time is a track's start, and the tracks are in their order.
    FUZZ_CHECK(import.tracks.size() >= import.times.size());
    for (size_t i = 0; i < import.tracks.size(); ++i) {
      FUZZ_CHECK(i == 0 ||
                 import.tracks[i - 1].start <= import.tracks[i].start);
    }
    for (uint32_t t : import.times) {
      const CueTrack* track = CueTrackStartingAt(import.tracks, t);
      FUZZ_CHECK(track != nullptr && track->start == t);
    }
  } else {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(import.file_name == "untouched" && import.times.empty());
  }

  // What the writer makes of any times and any plain name comes back whole.
  // (The sheet written is UTF-8 only when the name is.)
  FuzzedDataProvider in(data, size);
  std::string name = in.ConsumeRandomLengthString(64);
  std::vector<uint32_t> times;
  while (in.remaining_bytes() >= 4 && times.size() < 200) {
    times.push_back(in.ConsumeIntegral<uint32_t>());
  }
  std::string sheet = WriteCueSheet(name, times);
  std::vector<uint32_t> expect;
  for (uint32_t t : times) {
    if (t > 0) expect.push_back(t);
  }
  std::sort(expect.begin(), expect.end());
  CueImport back;
  bool ok = ParseCueSheet(sheet, &back, &error);
  if (Printable(name) && !expect.empty()) {
    FUZZ_CHECK(ok);
    FUZZ_CHECK(back.times == expect);
    // A name that is no UTF-8 is read as Windows-1252.
    FUZZ_CHECK(back.file_name ==
               (IsUtf8(name) ? name : Windows1252ToUtf8(name)));
  }
  return 0;
}
