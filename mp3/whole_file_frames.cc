/*
 * Tries the evidence that needs no parsing first: the discard flag, then the frame id, and only
 * for COMM and TXXX the first decoded string.
 */
#include "mp3/whole_file_frames.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kWrongOnPart[] = {
    "TLEN", "CHAP", "CTOC", "ETCO", "MLLT", "POSS", "SYLT",
    "SYTC", "SEEK", "ASPI", "RBUF", "RVA2", "RGAD", "XRVA",
};

// Folds ASCII letters only, whatever the locale: "REPLAYGAIN_TRACK_GAIN" matches "replaygain_".
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != 0; ++i) {
    if (i >= text.size()) return false;
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool IsWholeFileDescription(const std::string& description, bool txxx) {
  return description == "iTunSMPB" || description == "iTunNORM" ||
         (txxx && StartsWithNoCase(description, "replaygain_"));
}

}  // namespace

bool DescribesWholeFile(const Id3v2Frame& frame) {
  if (frame.status & kId3DiscardOnFileChange) return true;
  for (const char* id : kWrongOnPart) {
    if (frame.id == id) return true;
  }
  const bool txxx = frame.id == "TXXX";
  if (txxx || frame.id == "COMM") {
    // Must precede FrameStrings, as an opaque frame has no readable description to compare.
    if (frame.Opaque()) return true;
    std::vector<std::string> strings = FrameStrings(frame);
    // A frame that yields no strings is not counted as describing the whole file.
    return !strings.empty() && IsWholeFileDescription(strings[0], txxx);
  }
  return false;
}
