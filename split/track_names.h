#ifndef QUARNEL_SPLIT_TRACK_NAMES_H_
#define QUARNEL_SPLIT_TRACK_NAMES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file.h"
#include "split/split_job.h"
#include "split/track_texts.h"

// Track file names: a folder, a template holding the tokens "%file%" (the
// source's base name) and "%track%" (the track number, at least 3 digits),
// and ".mp3" at the end. Tokens count in the template only.

constexpr size_t kMaxPath = 259;  // characters, without the NUL
constexpr size_t kMaxTemplateLength = 256;
// The template that both front ends start from.
constexpr char kDefaultNameTemplate[] = "%file% - %track%";

// False when `text` holds any of \ / : * ? " < > |.
bool IsValidFileName(const std::string& text);

// The template with `token` ("%track%" or "%file%") inserted at `caret`
// (the start of the selection). False, with `out` untouched, when the result
// would be longer than 256 characters. A caret past the end inserts at the
// end.
bool InsertToken(const std::string& text, size_t caret,
                 const std::string& token, std::string* out);

// The folder of `path`: everything up to and including its last separator;
// "" when it has none.
std::string FolderOf(const std::string& path, char separator = kPathSeparator);
// The base name of `path`: the part after its last separator up to the first
// point of that part.
std::string BaseNameOf(const std::string& path,
                       char separator = kPathSeparator);

// The output folder (or, when it is empty, the source's folder) followed by
// the template.
std::string ComposePattern(const std::string& output_folder,
                           const std::string& source,
                           const std::string& name_template,
                           char separator = kPathSeparator);

// The file name of track `index` (0 for the first, numbered 001): in the
// template part of the pattern (after its last separator; the folder is
// left as it is), the first "%file%" replaced by the source's base name and
// the first "%track%" by the number, or the number appended when there is
// none, in one scan from the left, so that a token that a replacement puts
// in stays as it is; then WithoutDeviceName and ".mp3". Names longer than
// kMaxPath are returned whole; the caller refuses them.
std::string BuildTrackFileName(const std::string& pattern,
                               const std::string& source, int index,
                               char separator = kPathSeparator);

// `name` (a file name without a folder) with a '_' in front when its part
// before the first point, blanks before the point left out, is a name that
// Windows keeps for a device: CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to
// LPT9, CONIN$ or CONOUT$, in any case. Done on every platform, so that the
// tracks can be copied anywhere.
std::string WithoutDeviceName(const std::string& name);

// `text` with each character that a file name cannot hold (IsValidFileName's
// nine, and control characters) made '_'. Bytes from 0x80 up are kept, so
// that it serves UTF-8, where no such byte is part of a longer character;
// in a code page of two-byte characters it would break some of them.
std::string NameText(std::string text);

// BuildTrackFileName of the track numbered `number` (a CUE sheet's
// numbers, or index + 1) with at least `digits` digits, and "%title%" and
// "%performer%" as tokens too, in the same scan (of two overlapping
// tokens, the left one counts), replaced by the texts' title and performer
// (as NameTextsOf gives them; "" for none). "" when a text put in is one
// of dots only (IsUsableNameText).
std::string BuildNamedTrackFileName(const std::string& pattern,
                                    const std::string& source, int number,
                                    int digits, const TrackTexts& texts,
                                    char separator = kPathSeparator);

// The digits that the numbers of `count` tracks need: at least `least`.
int NumberDigits(int count, int least = 3);

// The first thing of `name_template` that reads as a token and is none:
// "%" letters "%" ("%tracks%", "%Title%"), scanned as the names are made;
// "" when there is none.
std::string FirstUnknownToken(const std::string& name_template);

// `name_template` without a ".mp3" (in any case) at its end, which every
// name gets anyway.
std::string WithoutTrackExtension(const std::string& name_template);

// True when `pattern` holds "%title%" or "%performer%".
bool UsesTrackTexts(const std::string& pattern);

// False for a text that makes no name: one of dots only.
bool IsUsableNameText(const std::string& text);

// The index of the first name in `names` that repeats an earlier one, or -1.
// Letters are compared without regard to case, as the file systems of
// Windows, macOS and most players do, so that tracks copied there stay
// apart.
int FirstRepeatedName(const std::vector<std::string>& names);

// The names of the tracks of a split that begin at `start_times`, one
// each, from `pattern` (ComposePattern of the job), with the sheet's texts
// when the job asks for them (track_texts), numbered by TrackNumberOf, with
// NumberDigits of the highest number (at least the job's least_digits)
// when the job asks for wide_numbers.
// True when every name can be used; otherwise false with the refusal
// (kNameOfDots, kNameTooLong, kSameNames, or with no_clobber kExists) and
// `failed` holding the text of dots or the name at fault.
bool NameTracks(const SplitJob& job, const std::string& pattern,
                const std::vector<uint64_t>& start_times,
                std::vector<std::string>* names, SplitOutcome* refusal,
                std::string* failed);

#endif  // QUARNEL_SPLIT_TRACK_NAMES_H_
