#ifndef QUARNEL_CUTS_CUE_SHEET_H_
#define QUARNEL_CUTS_CUE_SHEET_H_

#include <cstdint>
#include <string>
#include <vector>

// CUE sheets as a way in and out of the time list.
//
// Reading: of each TRACK, only INDEX 01 (the track start) counts; INDEX 00
// (a pregap) and the other indexes cut nothing, and a start at 0 is the
// beginning of the audio, not a cut. Commands are matched without regard to
// case; TITLE and PERFORMER are kept, before the first TRACK as the album's,
// after it as the track's; others (CATALOG, FLAGS, ISRC, PREGAP, ...) are
// passed over. A track belongs to the FILE in effect at its INDEX 01; only
// the first FILE's tracks are taken. Every INDEX is checked, in any FILE.
//
// Encoding: a sheet with a UTF-8 byte-order mark, or one that is valid UTF-8,
// is UTF-8; one with a UTF-16 byte-order mark is UTF-16; anything else is
// Windows-1252 (Latin-1 with the printable characters of 0x80 to 0x9F), what
// rippers write when they do not write UTF-8. Lines end with CR LF, LF or
// CR.
//
// Times: a CD frame is 1/75 s, so 3 frames make 4 hundredths.
//  - Frames to hundredths: frames * 4 / 3 rounded to the nearest, i.e.
//    (4 * frames + 1) / 3. The fraction left is 0, 1/3 or 2/3, never a half,
//    so the rounding is never ambiguous; it errs by at most 1/300 s, where
//    rounding down would err by up to 2/300 s.
//  - Hundredths to frames: hundredths * 3 / 4 rounded to the nearest, halves
//    up, i.e. (3 * hundredths + 2) / 4, at most 1/150 s from the exact time.
//  Through these two, three hundredths in four come back unchanged (75
//  frames for 100 hundredths allow no more). So that every time comes back,
//  the writer adds to each track the line
//      REM QUARNEL_TIME 001:23.45
//  with the exact time as the time list shows it; other programs pass REM
//  lines over. The reader takes that time when it lies within one CD frame
//  of the track's INDEX 01, and the INDEX otherwise (the sheet was edited).

// One TRACK of the first FILE that has a start. Texts in UTF-8.
struct CueTrack {
  uint32_t start = 0;     // hundredths, as in `times`; 0 at the audio's start
  std::string title;      // "" when the track has no TITLE
  std::string performer;  // the track's PERFORMER, else the album's, else ""
  // The INDEX 01 in CD frames when `start` is rounded from it; -1 when
  // `start` is the exact time of the QUARNEL_TIME remark.
  int64_t index_frames = -1;
  int number = 0;  // of its TRACK line
};

struct CueImport {
  // Track starts in hundredths, ascending, none of them 0: the items to add.
  std::vector<uint32_t> times;
  // The tracks in ascending order of their starts, the one at 0 included.
  std::vector<CueTrack> tracks;
  std::string album_title;      // TITLE before the first TRACK; "" without
  std::string album_performer;  // PERFORMER before the first TRACK
  // The name given by the first FILE, in UTF-8; "" when there is none.
  std::string file_name;
  // The sheet names more than one FILE.
  bool several_files = false;
};

// Why a sheet is refused.
enum class CueFault {
  kUnreadable,  // the file does not open or read
  kTooLarge,    // larger than 1 MiB: no CUE sheet
  kBadIndex,    // an INDEX not of the form INDEX nn mm:ss:ff
  kSecondsAbove59,
  kFramesAbove74,
  kTimeTooLarge,           // beyond 2^32 - 1 hundredths
  kNoTrackStart,           // none after the beginning of the audio
  kNoTrackStartFirstFile,  // the same, of a sheet of several FILEs
};
struct CueRefusal {
  CueFault fault = CueFault::kUnreadable;
  int line = 0;        // the line at fault, for the INDEX faults
  std::string reason;  // the system's, for kUnreadable, when known
};

// Reads a sheet from its bytes. On a refusal returns false, leaves `out`
// alone and says why in `refusal`. Minutes may have any number of digits.
bool ParseCueSheet(const std::string& bytes, CueImport* out,
                   CueRefusal* refusal);

// The track of `tracks` that starts at `start` hundredths (the first of
// them, if several do); null when none does.
const CueTrack* CueTrackStartingAt(const std::vector<CueTrack>& tracks,
                                   uint64_t start);

// Reads the sheet at `path` through the file layer and parses it. Files
// larger than 1 MiB are refused as no CUE sheet.
bool ReadCueFile(const std::string& path, CueImport* out, CueRefusal* refusal);

// The sheet for `times` (hundredths, in any order) on the audio file
// `file_name` (UTF-8, no folder): FILE "<file_name>" MP3; TRACK 01 starting
// at 00:00:00; then, in ascending order, one TRACK per time above 0, each
// with a TITLE "Track nn", the REM QUARNEL_TIME line and its INDEX 01.
// Times of 0 are left out: TRACK 01 already starts there. UTF-8 without a
// byte-order mark (old readers take one for part of the first command), CR
// LF line ends. Track numbers have two digits, more from track 100 on.
// With `texts` (a sheet read before), its album TITLE and PERFORMER come
// first, and a track that starts where one of its tracks does takes that
// track's TITLE and PERFORMER in place of "Track nn".
std::string WriteCueSheet(const std::string& file_name,
                          const std::vector<uint32_t>& times,
                          const CueImport* texts = nullptr);

// Why a sheet is not written.
enum class CueWriteFault {
  kNoTimes,     // no time above 0
  kIsSource,    // the path names the source itself
  kUnwritable,  // the sheet cannot be written
};

// Writes the sheet for `times` on the audio file `source_path` (its name
// without the folder goes into FILE) to `path`, creating or replacing it
// with a complete sheet only. Refused, with `fault` set, when no time is
// above 0, when `path` names the source itself, or when the sheet cannot be
// written: an old sheet then stays as it was, and `reason`, when given, gets
// the system's reason. `texts` as for WriteCueSheet.
bool WriteCueFile(const std::string& path, const std::string& source_path,
                  const std::vector<uint32_t>& times, CueWriteFault* fault,
                  std::string* reason = nullptr,
                  const CueImport* texts = nullptr);

// The two conversions described above; `frames` at most 3221225471, the
// last that gives no more than 2^32 - 1 hundredths.
uint32_t CueFramesToHundredths(uint64_t frames);
uint64_t HundredthsToCueFrames(uint32_t hundredths);

#endif  // QUARNEL_CUTS_CUE_SHEET_H_
