/*
 * Turns a pattern of folder and template into one output file name per track, then judges whether
 * the whole set can be written. NameTracks is the widest path: it settles the number width, builds
 * each name through NameOf, and stops at the first name that is unusable, too long, repeated or,
 * on request, already there. NameOf cuts the template into parts in one scan from the left, joins
 * them without the leftovers of empty texts, and adds the extension before the device name check.
 * Nothing is kept between calls, so the outcome depends on the arguments and, for the check for
 * existing files, on the disk.
 */
#include "split/track_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr char kFileToken[] = "%file%";
constexpr char kTrackToken[] = "%track%";
constexpr char kTitleToken[] = "%title%";
constexpr char kPerformerToken[] = "%performer%";

// Tested in this order; the first one found refuses the name.
static const char kRefusedChars[] = {'\\', '/', ':', '*', '?',
                                     '"',  '<', '>', '|'};

constexpr const char* kDeviceNames[] = {"con", "prn",    "aux",
                                        "nul", "conin$", "conout$"};

// The width is a minimum: with three digits 7 gives "007", while 1234 is printed whole.
std::string TrackNumber(int number, int digits) {
  char text[32];
  snprintf(text, sizeof text, "%0*d", digits, number);
  return text;
}

bool IsRefused(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass for control characters,
  // so that every UTF-8 letter beyond ASCII became '_'.
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return true;
  for (char r : kRefusedChars) {
    if (c == r) return true;
  }
  return false;
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Only ASCII letters are folded; two names that differ in the case of an accented letter stay
// different.
std::string FoldCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A part of a name: text of the template, or what a token put in.
struct NamePart {
  std::string text;
  bool literal = false;     // of the template
  bool text_token = false;  // a title or performer
};

// Text of the template that only separates the tokens around it.
bool IsSeparator(const NamePart& part) {
  // The test for empty text is needed because find_first_not_of returns npos for "" too.
  return part.literal && !part.text.empty() &&
         part.text.find_first_not_of(" -_.,;+~&") == std::string::npos;
}

// The parts with each text token that put nothing in taken out together
// with the separator that would be left over: the one after it when one
// stands on each side ("%track% - %title% - x"), else the one beside it.
std::string JoinWithoutEmptyTokens(std::vector<NamePart> parts) {
  // After an erase the next part has moved to index i, so i advances only past a part that is
  // kept.
  for (size_t i = 0; i < parts.size();) {
    if (!parts[i].text_token || !parts[i].text.empty()) {
      ++i;
      continue;
    }
    const bool before = i > 0 && IsSeparator(parts[i - 1]);
    const bool after = i + 1 < parts.size() && IsSeparator(parts[i + 1]);
    // With an empty title, "%track% - %title% - %performer%" loses the second " - " and gives "001
    // - Ann". If the performer is empty too, nothing follows it, so the remaining " - " before it
    // goes and "001" is left.
    if (after) {
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else if (before) {
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i) - 1);
      // The erase moved the empty token down by one; i follows it, so that the erase below takes
      // out the token and not its neighbour.
      --i;
    }
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::string name;
  for (const NamePart& part : parts) name += part.text;
  return name;
}

// The name of track `number` from `pattern`; with `texts`, "%title%" and
// "%performer%" are tokens too, "" is returned for a text of dots, and
// the separators of a text token left empty go with it.
std::string NameOf(const std::string& pattern, const std::string& source,
                   int number, int digits, const TrackTexts* texts,
                   char separator) {
  const size_t folder_end = pattern.rfind(separator) + 1;  // 0 without one
  // The order of this table counts: index 1 is taken below as the track number, and entries from
  // index 2 on as text tokens that may vanish when empty. Without texts those two start as done,
  // so the scan leaves "%title%" in the name as plain text.
  struct Token {
    const char* text;
    size_t length;
    std::string value;
    bool done;
  } tokens[] = {
      {kFileToken, sizeof kFileToken - 1, BaseNameOf(source, separator), false},
      {kTrackToken, sizeof kTrackToken - 1, TrackNumber(number, digits), false},
      {kTitleToken, sizeof kTitleToken - 1, texts ? texts->title : "",
       texts == nullptr},
      {kPerformerToken, sizeof kPerformerToken - 1,
       texts ? texts->performer : "", texts == nullptr},
  };
  Token& track = tokens[1];
  std::vector<NamePart> parts;
  for (size_t at = folder_end; at < pattern.size();) {
    bool replaced = false;
    for (Token& t : tokens) {
      if (!t.done && pattern.compare(at, t.length, t.text) == 0) {
        // Only a title or performer can fail here: a base name ends before its first point and so
        // holds no dots, and a number is never dots.
        if (!IsUsableNameText(t.value)) return "";
        // Only the texts can be empty; a base name of "" stays as it is.
        parts.push_back({t.value, false, &t >= &tokens[2]});
        at += t.length;
        t.done = replaced = true;
        break;
      }
    }
    if (replaced) continue;
    // Neighbouring characters gather in one literal part, since IsSeparator judges a whole run: "
    // - " separates, " - x" does not.
    if (parts.empty() || !parts.back().literal)
      parts.push_back({"", true, false});
    parts.back().text += pattern[at++];
  }
  // Without a number the tracks could all get the same name; the template "take" gives
  // "take007.mp3" for track 7.
  if (!track.done) parts.push_back({track.value, false, false});
  return pattern.substr(0, folder_end) +
         WithoutDeviceName(JoinWithoutEmptyTokens(parts) + ".mp3");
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

bool InsertToken(const std::string& text, size_t caret,
                 const std::string& token, std::string* out) {
  // Sizes are in bytes: 249 plus the 7 of "%track%" makes 256 and fits, 250 plus 7 does not.
  if (text.size() + token.size() > kMaxTemplateLength) return false;
  // substr throws for a start past the end, so the caret is brought back first.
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
  // Without a point, find gives npos and substr keeps the whole name; ".take.mp3" gives "".
  return name.substr(0, name.find('.'));
}

std::string ComposePattern(const std::string& output_folder,
                           const std::string& source,
                           const std::string& name_template, char separator) {
  // No separator is added, so a given output folder must end in one; otherwise NameOf takes its
  // last part for template text.
  std::string folder =
      output_folder.empty() ? FolderOf(source, separator) : output_folder;
  return folder + name_template;
}

std::string BuildTrackFileName(const std::string& pattern,
                               const std::string& source, int index,
                               char separator) {
  return NameOf(pattern, source, index + 1, 3, nullptr, separator);
}

std::string BuildNamedTrackFileName(const std::string& pattern,
                                    const std::string& source, int number,
                                    int digits, const TrackTexts& texts,
                                    char separator) {
  return NameOf(pattern, source, number, digits, &texts, separator);
}

std::string WithoutDeviceName(const std::string& name) {
  std::string stem = FoldCase(name.substr(0, name.find('.')));
  // For a stem of blanks only, npos + 1 wraps to 0 and all of it is erased.
  stem.erase(stem.find_last_not_of(' ') + 1);
  // The exact length keeps "com10" and "com001" as they are, while "com1" gets the '_'.
  bool device =
      stem.size() == 4 && stem[3] >= '0' && stem[3] <= '9' &&
      (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0);
  for (const char* kept : kDeviceNames) device = device || stem == kept;
  return device ? "_" + name : name;
}

int NumberDigits(int count, int least) {
  int digits = 1;
  for (int n = count; n >= 10; n /= 10) ++digits;
  return std::max(digits, least);
}

std::string FirstUnknownToken(const std::string& name_template) {
  const char* const known[] = {kFileToken, kTrackToken, kTitleToken,
                               kPerformerToken};
  for (size_t i = 0; i < name_template.size(); ++i) {
    if (name_template[i] != '%') continue;
    bool is_token = false;
    for (const char* token : known) {
      if (name_template.compare(i, strlen(token), token) == 0) {
        // One less than the token's length, because the loop's own ++i adds the last step.
        i += strlen(token) - 1;
        is_token = true;
        break;
      }
    }
    if (is_token) continue;
    size_t end = i + 1;
    while (end < name_template.size() && IsAsciiLetter(name_template[end]))
      ++end;
    // A '%' without letters and a closing '%' is plain text: "100% - %foo%" passes the first '%'
    // and returns "%foo%".
    if (end > i + 1 && end < name_template.size() &&
        name_template[end] == '%') {
      return name_template.substr(i, end - i + 1);
    }
  }
  return "";
}

std::string WithoutTrackExtension(const std::string& name_template) {
  const size_t n = name_template.size();
  // The length test comes first because n - 4 would wrap for a shorter template.
  if (n >= 4 && FoldCase(name_template.substr(n - 4)) == ".mp3") {
    return name_template.substr(0, n - 4);
  }
  return name_template;
}

bool UsesTrackTexts(const std::string& pattern) {
  return pattern.find(kTitleToken) != std::string::npos ||
         pattern.find(kPerformerToken) != std::string::npos;
}

bool IsUsableNameText(const std::string& text) {
  // Empty text counts as usable because JoinWithoutEmptyTokens can leave it out.
  return text.empty() || text.find_first_not_of('.') != std::string::npos;
}

int FirstRepeatedName(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int>> folded;
  folded.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    folded.emplace_back(FoldCase(names[i]), static_cast<int>(i));
  }
  // Sorting by name, then index, puts equal names side by side with the earliest first, so each
  // later neighbour is a repeat. For "b", "A", "a", "B" the repeats are 2 and 3, and the smaller
  // index, 2, is returned.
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

bool NameTracks(const SplitJob& job, const std::string& pattern,
                const std::vector<uint64_t>& start_times,
                std::vector<std::string>* names, SplitOutcome* refusal,
                std::string* failed) {
  names->clear();
  // The highest number must be known before the first name is built, so that all numbers get the
  // same least width.
  int highest = 0;
  for (size_t k = 0; k < start_times.size(); ++k) {
    highest = std::max(highest,
                       TrackNumberOf(job, static_cast<int>(k), start_times[k]));
  }
  const int digits =
      job.wide_numbers ? NumberDigits(highest, job.least_digits) : 3;
  for (size_t k = 0; k < start_times.size(); ++k) {
    const int index = static_cast<int>(k);
    if (!job.track_texts) {
      // This branch numbers by index + 1 with three digits; the width worked out above serves only
      // the other one.
      names->push_back(BuildTrackFileName(pattern, job.source, index));
    } else {
      const TrackTexts texts = NameTextsOf(
          SheetTextsAt(job.tracks, job.album_title, start_times[k]));
      names->push_back(BuildNamedTrackFileName(
          pattern, job.source, TrackNumberOf(job, index, start_times[k]),
          digits, texts));
      // Every other name ends in ".mp3", so an empty one can only mean a text of dots.
      if (names->back().empty()) {
        *failed = IsUsableNameText(texts.title) ? texts.performer : texts.title;
        *refusal = SplitOutcome::kNameOfDots;
        return false;
      }
    }
    if (names->back().size() > kMaxPath) {
      *failed = names->back();
      *refusal = SplitOutcome::kNameTooLong;
      return false;
    }
  }
  // Compared in UTF-8: case folding of single bytes would take the second
  // byte of a two-byte character for a letter.
  std::vector<std::string> utf8;
  for (const std::string& name : *names) utf8.push_back(NativeToUtf8(name));
  const int repeated = FirstRepeatedName(utf8);
  if (repeated >= 0) {
    *failed = (*names)[repeated];
    *refusal = SplitOutcome::kSameNames;
    return false;
  }
  // Existing files are looked for last, once the names have passed the checks that need only their
  // text.
  if (job.no_clobber) {
    for (const std::string& name : *names) {
      FileIdentity existing;
      if (PathIdentity(name, &existing)) {
        *failed = name;
        *refusal = SplitOutcome::kExists;
        return false;
      }
    }
  }
  return true;
}
