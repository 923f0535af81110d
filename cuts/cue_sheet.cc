/*
 * Reads cue sheets into cut times with their track texts, and writes sheets from such times.
 * Reading turns the bytes into UTF-8, cuts them into lines and feeds these in order to one
 * SheetReader, which gathers a track until the next TRACK or the end closes it. Sheets count 75
 * frames a second and the program counts hundredths, so the writer adds a REM line with the exact
 * time, which the reader prefers while it still agrees with the INDEX line. Results reach the
 * caller only when the whole sheet was accepted.
 */
#include "cuts/cue_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/unicode.h"
#include "cuts/split_times.h"
#include "platform/file.h"
#include "platform/output_file.h"

namespace {

constexpr int64_t kMaxSheetBytes = 1 << 20;
// Has to stay in capitals: SameWord raises the sheet's word to capitals but not this one.
constexpr char kTimeRemark[] = "QUARNEL_TIME";
constexpr uint64_t kFramesPerSecond = 75;
// This many frames give exactly 4294967295 hundredths; one more would give 4294967296, which 32
// bits cannot hold.
constexpr uint64_t kMaxFrames = 3221225471u;  // (4 * it + 1) / 3 < 2^32
constexpr uint64_t kMaxHundredths = 0xFFFFFFFFu;
constexpr uint64_t kMaxTrackNumber = 9999;  // beyond it the number is 0

// A number beyond any time stops growing here, so that long digit runs
// cannot wrap round into a plausible value.
constexpr uint64_t kNumberCap = 1000000000000ULL;

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

// Byte order marks are tested first and taken off, since one left in place would stick to the
// first word and hide that line's command. Windows-1252 comes last, as a fallback for bytes that
// are not valid UTF-8.
std::string SheetText(const std::string& bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return bytes.substr(3);
  if (StartsWith(bytes, "\xFF\xFE")) return Utf16ToUtf8(bytes.substr(2), false);
  if (StartsWith(bytes, "\xFE\xFF")) return Utf16ToUtf8(bytes.substr(2), true);
  if (IsUtf8(bytes)) return bytes;
  // What rippers write when they do not write UTF-8; Latin-1 with the
  // printable characters of 0x80 to 0x9F.
  return Windows1252ToUtf8(bytes);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One line of the sheet with a read position.
struct Line {
  // Borrowed, so the text must outlive the line. The unread part is `begin` up to but not
  // including `end`.
  const std::string* text;
  size_t begin;
  size_t end;

  void SkipBlanks() {
    while (begin < end && IsBlank((*text)[begin])) ++begin;
  }
  // The next run of non-blank characters; "" at the end of the line.
  std::string Word() {
    SkipBlanks();
    size_t start = begin;
    while (begin < end && !IsBlank((*text)[begin])) ++begin;
    return text->substr(start, begin - start);
  }
  // A quoted value runs from the first quote to the last one on the line, so
  // that a name holding a quote survives; an unquoted one is a single word.
  std::string Value() {
    SkipBlanks();
    if (begin < end && (*text)[begin] == '"') {
      // The search runs back from the line's last character and finds at least the opening quote.
      // If that is the only one, it is skipped and a single word is read: "Abc def without its
      // closing quote gives Abc.
      size_t close = text->rfind('"', end - 1);
      if (close > begin) {
        std::string value = text->substr(begin + 1, close - begin - 1);
        begin = close + 1;
        return value;
      }
      ++begin;
    }
    return Word();
  }
};

// Ignores case for ASCII letters in `word` only; `command` must be given in capitals.
bool SameWord(const std::string& word, const char* command) {
  size_t n = strlen(command);
  if (word.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != command[i]) return false;
  }
  return true;
}

// Reads a run of digits at `*pos`; false when there is none.
bool TakeNumber(const std::string& s, size_t* pos, uint64_t* value) {
  size_t start = *pos;
  uint64_t v = 0;
  while (*pos < s.size() && IsDigit(s[*pos])) {
    // Digits past the cap are still consumed, so the caller finds the position after the whole run
    // and the value stays below 10^13.
    if (v < kNumberCap) v = v * 10 + static_cast<uint64_t>(s[*pos] - '0');
    ++*pos;
  }
  *value = v;
  return *pos > start;
}

enum class TimeCheck { kOk, kMalformed, kSeconds, kFrames, kTooLarge };

// "mm:ss:ff", any number of digits in each field.
TimeCheck ParseIndexTime(const std::string& word, uint64_t* frames) {
  size_t pos = 0;
  uint64_t m, s, f;
  // The bounds test must stand before word[pos++], which both checks the separator and steps over
  // it. The lines below rely on the same order.
  if (!TakeNumber(word, &pos, &m) || pos >= word.size() || word[pos++] != ':')
    return TimeCheck::kMalformed;
  if (!TakeNumber(word, &pos, &s) || pos >= word.size() || word[pos++] != ':')
    return TimeCheck::kMalformed;
  if (!TakeNumber(word, &pos, &f) || pos != word.size())
    return TimeCheck::kMalformed;
  if (s > 59) return TimeCheck::kSeconds;
  if (f > 74) return TimeCheck::kFrames;
  if (m > kMaxFrames) return TimeCheck::kTooLarge;
  // For example, 03:25:41 is (3 * 60 + 25) * 75 + 41 = 15416 frames.
  uint64_t total = (m * 60 + s) * kFramesPerSecond + f;
  if (total > kMaxFrames) return TimeCheck::kTooLarge;
  *frames = total;
  return TimeCheck::kOk;
}

// The exact time of our REM line, "mmm:ss.hh" as the time list writes it.
bool ParseRemarkTime(const std::string& word, uint32_t* hundredths) {
  size_t pos = 0;
  uint64_t m, s, h;
  if (!TakeNumber(word, &pos, &m) || pos >= word.size() || word[pos++] != ':')
    return false;
  size_t start = pos;
  // Seconds and hundredths need exactly two digits here, unlike the fields of an INDEX time;
  // "3:25.5" is no remark time.
  if (!TakeNumber(word, &pos, &s) || pos - start != 2 || pos >= word.size() ||
      word[pos++] != '.')
    return false;
  start = pos;
  if (!TakeNumber(word, &pos, &h) || pos - start != 2 || pos != word.size())
    return false;
  if (s > 59 || m > kMaxHundredths) return false;
  uint64_t value = m * 6000 + s * 100 + h;
  if (value > kMaxHundredths) return false;
  *hundredths = static_cast<uint32_t>(value);
  return true;
}

// What one TRACK has said so far.
struct Track {
  bool open = false;
  // Stays 0 when the TRACK line has no readable number or one above the limit.
  int number = 0;
  bool has_start = false;
  bool start_in_first_file = false;
  uint64_t start_frames = 0;
  bool has_remark = false;
  uint32_t remark = 0;
  std::string title;
  // Tells an empty performer given for the track from none at all; only the latter takes the
  // album's.
  bool has_performer = false;
  std::string performer;
};

// Within one CD frame, measured in 1/300 s: 3 per hundredth, 4 per frame.
bool RemarkAgrees(uint32_t remark, uint64_t frames) {
  // Signed, because either time may be the later one. 20554 hundredths against 15416 frames is
  // 61662 - 61664 = -2, which agrees.
  int64_t diff =
      static_cast<int64_t>(remark) * 3 - static_cast<int64_t>(frames) * 4;
  return diff >= -4 && diff <= 4;
}

// Adds the finished track to the sheet and resets it, so nothing carries over to the next. A track
// without an INDEX 01, or whose start lies in a later FILE, is dropped.
void CloseTrack(Track* track, const std::string& album_performer,
                CueImport* sheet) {
  if (track->open && track->has_start && track->start_in_first_file) {
    uint32_t start = CueFramesToHundredths(track->start_frames);
    CueTrack cue;
    cue.index_frames = static_cast<int64_t>(track->start_frames);
    // If the INDEX line was changed and the remark was not, the two disagree and the INDEX time
    // wins.
    if (track->has_remark && RemarkAgrees(track->remark, track->start_frames)) {
      start = track->remark;
      // Marks a start that came from the remark and not from a frame count.
      cue.index_frames = -1;
    }
    // A start of 0 is no cut, but the track is still listed below, which keeps the first track's
    // title and performer.
    if (start > 0) sheet->times.push_back(start);
    cue.number = track->number;
    cue.start = start;
    cue.title = track->title;
    cue.performer = track->has_performer ? track->performer : album_performer;
    sheet->tracks.push_back(cue);
  }
  *track = Track();
}

// A text as a quoted value; the reader takes the last quote on the line
// for the closing one, so quotes inside need no escape. A line break
// would end the command early.
std::string Quoted(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return "\"" + text + "\"";
}

std::string BaseName(const std::string& path) {
  // A backslash separates folders only where the native separator is not '/'; elsewhere it can be
  // part of a name.
  size_t cut = path.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The sheet read line by line: each command's step, then Finish.
class SheetReader {
 public:
  // False, with `refusal` set, for a line that refuses the sheet.
  bool Take(Line line, CueRefusal* refusal) {
    // Counts blank and unknown lines too, so that a refusal gives the line's place in the sheet.
    // Only an INDEX line can refuse; unknown commands are passed over.
    ++line_number_;
    const std::string command = line.Word();
    if (SameWord(command, "FILE")) {
      TakeFile(line);
    } else if (SameWord(command, "TRACK")) {
      TakeTrack(line);
    } else if (SameWord(command, "TITLE")) {
      (track_.open ? track_.title : result_.album_title) = line.Value();
    } else if (SameWord(command, "PERFORMER")) {
      TakePerformer(line);
    } else if (SameWord(command, "INDEX")) {
      return TakeIndex(line, refusal);
    } else if (SameWord(command, "REM")) {
      TakeRemark(line);
    }
    return true;
  }

  // The tracks gathered; false, with `refusal` set, when none starts after
  // the beginning of the audio.
  bool Finish(CueImport* out, CueRefusal* refusal) {
    // No TRACK line follows the last track, so it is closed here. The result is moved out below,
    // which makes a reader good for one sheet.
    CloseTrack(&track_, album_performer_, &result_);
    if (result_.times.empty()) {
      refusal->fault = result_.several_files ? CueFault::kNoTrackStartFirstFile
                                             : CueFault::kNoTrackStart;
      return false;
    }
    std::sort(result_.times.begin(), result_.times.end());
    // A stable sort keeps tracks with equal starts in sheet order, so CueTrackStartingAt finds the
    // one the sheet named first.
    std::stable_sort(
        result_.tracks.begin(), result_.tracks.end(),
        [](const CueTrack& a, const CueTrack& b) { return a.start < b.start; });
    *out = std::move(result_);
    return true;
  }

 private:
  void TakeFile(Line& line) {
    if (++files_ == 1) {
      result_.file_name = line.Value();
    } else {
      result_.several_files = true;
    }
  }

  void TakeTrack(Line& line) {
    // The previous track must be closed before `open` is set, as closing resets every field.
    CloseTrack(&track_, album_performer_, &result_);
    track_.open = true;
    const std::string number = line.Word();
    size_t digits = 0;
    uint64_t value = 0;
    // Only the leading digits are read, so "03x" counts as 3; an INDEX number has to be digits
    // throughout.
    if (TakeNumber(number, &digits, &value) && value <= kMaxTrackNumber) {
      track_.number = static_cast<int>(value);
    }
  }

  void TakePerformer(Line& line) {
    if (track_.open) {
      track_.has_performer = true;
      track_.performer = line.Value();
    } else {
      album_performer_ = line.Value();
      result_.album_performer = album_performer_;
    }
  }

  bool TakeIndex(Line& line, CueRefusal* refusal) {
    const std::string number = line.Word();
    const std::string time = line.Word();
    size_t digits = 0;
    uint64_t index = 0;
    uint64_t frames = 0;
    TimeCheck check = TimeCheck::kMalformed;
    // Checked for each INDEX line, even for an index other than 01 or one outside a track, so a
    // malformed time anywhere refuses the sheet.
    if (TakeNumber(number, &digits, &index) && digits == number.size())
      check = ParseIndexTime(time, &frames);
    if (check != TimeCheck::kOk) {
      refusal->fault = check == TimeCheck::kSeconds  ? CueFault::kSecondsAbove59
                       : check == TimeCheck::kFrames ? CueFault::kFramesAbove74
                       : check == TimeCheck::kTooLarge ? CueFault::kTimeTooLarge
                                                       : CueFault::kBadIndex;
      refusal->line = line_number_;
      return false;
    }
    // Only the first INDEX 01 of a track sets its start; a repeated one is checked but otherwise
    // ignored.
    if (index == 1 && track_.open && !track_.has_start) {
      track_.has_start = true;
      // Decided at the INDEX line, not at TRACK: a FILE line between the two moves the start into
      // the later file. A sheet without any FILE line counts as one file.
      track_.start_in_first_file = files_ <= 1;
      track_.start_frames = frames;
    }
    return true;
  }

  void TakeRemark(Line& line) {
    uint32_t remark;
    // The order matters, as each Word() call moves on: the first takes the name, the second the
    // time. An unreadable remark is ignored, and since the comparison waits for CloseTrack, it may
    // stand before or after the INDEX line.
    if (track_.open && SameWord(line.Word(), kTimeRemark) &&
        ParseRemarkTime(line.Word(), &remark)) {
      track_.has_remark = true;
      track_.remark = remark;
    }
  }

  CueImport result_;
  Track track_;
  std::string album_performer_;
  int files_ = 0;
  int line_number_ = 0;
};

}  // namespace

uint32_t CueFramesToHundredths(uint64_t frames) {
  // A frame is 4/3 hundredths, and the added 1 rounds to the nearest: 15416 gives 61665 / 3 =
  // 20555. `frames` must not exceed kMaxFrames, or the cast cuts the result off.
  return static_cast<uint32_t>((4 * frames + 1) / 3);
}

uint64_t HundredthsToCueFrames(uint32_t hundredths) {
  // Rounds to the nearest frame, halves up: 2 hundredths are 1.5 frames and give 2. Widening comes
  // before the multiplication, which could overflow 32 bits. Even 1 hundredth gives frame 1, so a
  // cut never falls back to the start.
  return (3 * static_cast<uint64_t>(hundredths) + 2) / 4;
}

bool ParseCueSheet(const std::string& bytes, CueImport* out,
                   CueRefusal* refusal) {
  SheetReader reader;
  const std::string text = SheetText(bytes);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    Line line{&text, pos, end};
    pos = end;
    if (pos < text.size()) {
      // A CR LF pair is one line end; taken as two it would add an empty line and throw off the
      // line numbers in refusals.
      bool crlf =
          text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
      pos += crlf ? 2 : 1;
    }
    if (!reader.Take(line, refusal)) return false;
  }
  return reader.Finish(out, refusal);
}

const CueTrack* CueTrackStartingAt(const std::vector<CueTrack>& tracks,
                                   uint64_t start) {
  for (const CueTrack& track : tracks) {
    // Needs an exact match in hundredths, and returns a pointer into `tracks`, valid only as long
    // as that vector is unchanged.
    if (track.start == start) return &track;
  }
  return nullptr;
}

bool ReadCueFile(const std::string& path, CueImport* out, CueRefusal* refusal) {
  File file;
  // A failed open and a failed size query both come out as -1 and share the refusal below.
  const int64_t size =
      file.OpenForRead(path, &refusal->reason) ? file.Size() : -1;
  if (size < 0) {
    if (refusal->reason.empty()) refusal->reason = LastFileError();
    refusal->fault = CueFault::kUnreadable;
    return false;
  }
  // Checked before the buffer is allocated, so a huge file picked by mistake costs no memory.
  if (size > kMaxSheetBytes) {
    refusal->fault = CueFault::kTooLarge;
    return false;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!ReadExactly(file, 0, &bytes[0], bytes.size())) {
    refusal->fault = CueFault::kUnreadable;
    refusal->reason = LastFileError();
    return false;
  }
  return ParseCueSheet(bytes, out, refusal);
}

// Writes one track at 0 and one for each time above 0, so two cuts give three tracks. `times` may
// come in any order, and `texts` may be null.
std::string WriteCueSheet(const std::string& file_name,
                          const std::vector<uint32_t>& times,
                          const CueImport* texts) {
  // A line break in a name would end the FILE line early.
  std::string name = file_name;
  for (char& c : name) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  std::vector<uint32_t> starts;
  for (uint32_t t : times) {
    // A time of 0 would repeat the first track, which is always written.
    if (t > 0) starts.push_back(t);
  }
  std::sort(starts.begin(), starts.end());

  std::string sheet;
  if (texts != nullptr) {
    if (!texts->album_performer.empty()) {
      sheet += "PERFORMER " + Quoted(texts->album_performer) + "\r\n";
    }
    if (!texts->album_title.empty()) {
      sheet += "TITLE " + Quoted(texts->album_title) + "\r\n";
    }
  }
  sheet += "FILE \"" + name + "\" MP3\r\n";
  // Holds only lines built from numbers; names are appended to the sheet directly, so their length
  // has no limit here.
  char line[96];
  for (size_t k = 0; k <= starts.size(); ++k) {
    unsigned track = static_cast<unsigned>(k + 1);
    uint64_t frames = k == 0 ? 0 : HundredthsToCueFrames(starts[k - 1]);
    const CueTrack* given =
        texts == nullptr
            ? nullptr
            : CueTrackStartingAt(texts->tracks, k == 0 ? 0 : starts[k - 1]);
    snprintf(line, sizeof line, "  TRACK %02u AUDIO\r\n", track);
    sheet += line;
    if (given != nullptr && !given->title.empty()) {
      sheet += "    TITLE " + Quoted(given->title) + "\r\n";
    } else {
      snprintf(line, sizeof line, "    TITLE \"Track %02u\"\r\n", track);
      sheet += line;
    }
    // A performer equal to the album's is left out, since the reader fills it in again from the
    // album.
    if (given != nullptr && !given->performer.empty() &&
        given->performer != texts->album_performer) {
      sheet += "    PERFORMER " + Quoted(given->performer) + "\r\n";
    }
    // Frames are too coarse for the exact time: 3:25.54 is 20554 hundredths, its INDEX is frame
    // 15416, and that alone would read back as 20555.
    if (k > 0) {
      sheet += "    REM ";
      sheet += kTimeRemark;
      sheet += ' ';
      sheet += FormatTime(TimeFieldsOf(starts[k - 1]));
      sheet += "\r\n";
    }
    // Frame 15416 is 205 whole seconds and 41 frames, written 03:25:41.
    snprintf(line, sizeof line, "    INDEX 01 %02llu:%02llu:%02llu\r\n",
             static_cast<unsigned long long>(frames / kFramesPerSecond / 60),
             static_cast<unsigned long long>(frames / kFramesPerSecond % 60),
             static_cast<unsigned long long>(frames % kFramesPerSecond));
    sheet += line;
  }
  return sheet;
}

bool WriteCueFile(const std::string& path, const std::string& source_path,
                  const std::vector<uint32_t>& times, CueWriteFault* fault,
                  std::string* reason, const CueImport* texts) {
  if (std::none_of(times.begin(), times.end(),
                   [](uint32_t t) { return t > 0; })) {
    *fault = CueWriteFault::kNoTimes;
    return false;
  }
  FileIdentity sheet_id, source_id;
  // Has to come before the output is opened, or the sheet would take the place of the audio. A
  // path without an identity cannot match, so a new sheet passes.
  if (PathIdentity(path, &sheet_id) && PathIdentity(source_path, &source_id) &&
      sheet_id == source_id) {
    *fault = CueWriteFault::kIsSource;
    return false;
  }
  const std::string sheet =
      WriteCueSheet(NativeToUtf8(BaseName(source_path)), times, texts);
  OutputFile out;
  FileIdentity old;
  std::string why;
  // Only whether the path already exists is passed on; the identity in `old` is not used.
  bool written = out.Open(path, PathIdentity(path, &old), &why);
  if (written && !out.file().Write(sheet.data(), sheet.size())) {
    why = LastFileError();
    written = false;
  }
  // Commit is reached only after the whole text was written, so `why` still holds the first
  // failure.
  if (!written || !out.Commit(&why)) {
    *fault = CueWriteFault::kUnwritable;
    // `reason` may be null, but `fault` may not.
    if (reason) *reason = why;
    return false;
  }
  return true;
}
