#include "split/track_names.h"

#include <cstdio>

namespace {

constexpr char kFileToken[] = "%file%";
constexpr char kTrackToken[] = "%track%";

// Tested in this order; the first one found refuses the name.
static const char kRefusedChars[] = {'\\', '/', ':', '*', '?',
                                     '"',  '<', '>', '|'};

std::string TrackNumber(int index) {
  char number[16];
  snprintf(number, sizeof number, "%03d", index + 1);
  return number;
}

}  // namespace

bool IsValidFileName(const std::string& text) {
  for (char c : kRefusedChars) {
    if (text.find(c) != std::string::npos) return false;
  }
  return true;
}

bool InsertToken(const std::string& text, size_t caret, const std::string& token,
                 std::string* out) {
  if (text.size() + token.size() > kMaxTemplateLength) return false;
  if (caret > text.size()) caret = text.size();
  *out = text.substr(0, caret) + token + text.substr(caret);
  return true;
}

std::string FolderOf(const std::string& path, char separator) {
  size_t last = path.rfind(separator);
  if (last == std::string::npos) return "";
  return path.substr(0, last + 1);
}

std::string BaseNameOf(const std::string& path, char separator) {
  size_t last = path.rfind(separator);
  std::string name = last == std::string::npos ? path : path.substr(last + 1);
  return name.substr(0, name.find('.'));
}

std::string ComposePattern(const std::string& output_folder,
                           const std::string& source,
                           const std::string& name_template, char separator) {
  std::string folder =
      output_folder.empty() ? FolderOf(source, separator) : output_folder;
  return folder + name_template;
}

std::string BuildTrackFileName(const std::string& pattern,
                               const std::string& source, int index,
                               char separator) {
  std::string name = pattern;
  size_t at = name.find(kFileToken);
  if (at != std::string::npos) {
    name.replace(at, sizeof kFileToken - 1, BaseNameOf(source, separator));
  }
  // The search runs over the name with the base name already in: a
  // "%track%" in the source's own name is the one replaced.
  at = name.find(kTrackToken);
  if (at != std::string::npos) {
    name.replace(at, sizeof kTrackToken - 1, TrackNumber(index));
  } else {
    name += TrackNumber(index);
  }
  return name + ".mp3";
}
