#include "split/track_names.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr char kFileToken[] = "%file%";
constexpr char kTrackToken[] = "%track%";
constexpr char kTitleToken[] = "%title%";
constexpr char kPerformerToken[] = "%performer%";

// Tested in this order; the first one found refuses the name.
static const char kRefusedChars[] = {'\\', '/', ':', '*', '?',
                                     '"',  '<', '>', '|'};

std::string TrackNumber(int index) {
  char number[16];
  snprintf(number, sizeof number, "%03d", index + 1);
  return number;
}

bool IsRefused(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return true;
  for (char r : kRefusedChars) {
    if (c == r) return true;
  }
  return false;
}

std::string FoldCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string NameText(std::string text) {
  for (char& c : text) {
    if (IsRefused(c)) c = '_';
  }
  return text;
}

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

std::string BuildTrackFileName(const std::string& pattern,
                               const std::string& source, int index,
                               const TrackTexts& texts, char separator) {
  const std::string name = BuildTrackFileName(pattern, source, index, separator);
  // One scan from the left: each token's first occurrence is replaced, and
  // what is put in is never scanned.
  struct Token {
    const char* text;
    size_t length;
    std::string value;
    bool done;
  } tokens[] = {{kTitleToken, sizeof kTitleToken - 1, texts.title, false},
                {kPerformerToken, sizeof kPerformerToken - 1, texts.performer, false}};
  std::string out;
  for (size_t at = 0; at < name.size();) {
    bool replaced = false;
    for (Token& t : tokens) {
      if (!t.done && name.compare(at, t.length, t.text) == 0) {
        if (!IsUsableNameText(t.value)) return "";
        out += t.value;
        at += t.length;
        t.done = replaced = true;
        break;
      }
    }
    if (!replaced) out += name[at++];
  }
  return out;
}

bool UsesTrackTexts(const std::string& pattern) {
  return pattern.find(kTitleToken) != std::string::npos ||
         pattern.find(kPerformerToken) != std::string::npos;
}

bool IsUsableNameText(const std::string& text) {
  return text.empty() || text.find_first_not_of('.') != std::string::npos;
}

int FirstRepeatedName(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int>> folded;
  folded.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    folded.emplace_back(FoldCase(names[i]), static_cast<int>(i));
  }
  std::sort(folded.begin(), folded.end());
  int first = -1;
  for (size_t i = 1; i < folded.size(); ++i) {
    if (folded[i].first == folded[i - 1].first &&
        (first < 0 || folded[i].second < first)) {
      first = folded[i].second;
    }
  }
  return first;
}

SplitOutcome NameTracks(const SplitJob& job, const std::string& pattern,
                        const std::vector<uint64_t>& start_times,
                        std::vector<std::string>* names, std::string* failed) {
  names->clear();
  for (size_t k = 0; k < start_times.size(); ++k) {
    const int index = static_cast<int>(k);
    if (!job.track_texts) {
      names->push_back(BuildTrackFileName(pattern, job.source, index));
    } else {
      const TrackTexts texts =
          NameTextsOf(SheetTextsAt(job.sheet_tracks, job.album_title, start_times[k]));
      names->push_back(BuildTrackFileName(pattern, job.source, index, texts));
      if (names->back().empty()) {
        *failed = IsUsableNameText(texts.title) ? texts.performer : texts.title;
        return SplitOutcome::kNameOfDots;
      }
    }
    if (names->back().size() > kMaxPath) {
      *failed = names->back();
      return SplitOutcome::kNameTooLong;
    }
  }
  // Compared in UTF-8: case folding of single bytes would take the second
  // byte of a two-byte character for a letter.
  std::vector<std::string> utf8;
  for (const std::string& name : *names) utf8.push_back(NativeToUtf8(name));
  const int repeated = FirstRepeatedName(utf8);
  if (repeated >= 0) {
    *failed = (*names)[repeated];
    return SplitOutcome::kSameNames;
  }
  return SplitOutcome::kCompleted;
}
