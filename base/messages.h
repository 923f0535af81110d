/*
 * Gives both front ends their wording as constexpr arrays, which have internal linkage, so that
 * several source files can include them without a clash at link time. A caller picks a text, fills
 * in its conversions where it has some, and shows it. The conversions fix the number, type and
 * order of the arguments, so a changed format needs its callers changed with it. Some texts hold
 * percent signs that are no conversions and must not serve as a printf format; the dialog filters
 * hold NULs and must not be copied as ordinary C strings. The run captions double as state that is
 * compared.
 */
#ifndef QUARNEL_BASE_MESSAGES_H_
#define QUARNEL_BASE_MESSAGES_H_

// Every text that the user reads, in one place, so that the desktop program
// and the command-line tool say the same thing. Some hold a "%s" for a path.

#include "base/version.h"

// QUARNEL_NAME and QUARNEL_TITLE must expand to string literals: an array cannot be initialized
// from a pointer, and the help text joins the name to its neighbours at compile time.
constexpr char kMsgCaption[] = QUARNEL_NAME;
constexpr char kMainTitle[] = QUARNEL_TITLE;

// Desktop program start-up.
constexpr char kMsgStartFailed[] =
    "MP3 Quarnel could not start: there is not enough memory or its windows "
    "could not be created.";

// The main window's tabs.
constexpr char kTabSplit[] = "Split";
// A tab's position comes from its row in the main window's kPages, not from the order here; a new
// tab needs a row there as well as a text.
constexpr char kTabJoin[] = "Join";
constexpr char kTabHelp[] = "Help";
constexpr char kTabAbout[] = "About";

// Stream probe.
constexpr char kMsgVbr[] =
    "The MP3 you have selected to split cannot be used because it is a VBR "
    "(variable bit rate) file.  Please only use MP3s with fixed bit rates.";
constexpr char kMsgNotLayer3[] =
    "The MP3 you have selected to split cannot be used because it is not an "
    "MPEG Layer III file.";
// Free format frames carry bit rate index 0, so a header alone gives neither the length of its
// frame nor a way to turn a time into a byte position.
constexpr char kMsgFreeFormat[] =
    "The MP3 you have selected to split cannot be used because it is a free "
    "format file (its frames name no bit rate).  Please only use MP3s with "
    "standard fixed bit rates.";
// Covers a failed open as well as bad content, so it names no single cause and takes no argument.
constexpr char kMsgInvalidFile[] =
    "The file you chose was either invalid, corrupted, or could not be "
    "opened at this time.";

// Split page and split runs.
constexpr char kBitRateNone[] = "Bit Rate: No File Chosen";
// Takes an int in kilobits per second: 128 shows as "Bit Rate: 128 kbps". kBitRateNone is the text
// for when there is no number to show.
constexpr char kBitRateFormat[] = "Bit Rate: %d kbps";
constexpr char kMsgSplitMissingInput[] =
    "Please choose a source file and a destination name before you continue.";
constexpr char kMsgInvalidName[] =
    "The destination name you gave contained invalid characters.  Please use "
    "another name.";
// A Windows path buffer of MAX_PATH, 260, characters holds 259 and the NUL that ends them. The
// folder counts too, which is why the text offers a shorter folder as a way out.
constexpr char kMsgNameTooLong[] =
    "The track file names would be longer than 259 characters.  Please "
    "choose a shorter destination name or folder.";
constexpr char kMsgNameOfDots[] =
    "A track's title or performer is only dots, which makes no file name.  "
    "Please use another name.";
// The %track% is for the user to read as it stands, so this text must not be used as a printf
// format. The number is what tells tracks apart: %file% gives the same text for all tracks of a
// source.
constexpr char kMsgSameTrackNames[] =
    "Two tracks would get the same file name.  Please use another name, "
    "one with %track% in it.";
constexpr char kMsgSplitFileError[] =
    "There has been a file error while trying to create tracks.  Please try "
    "again.";
constexpr char kMsgSplitCancelled[] = "Track creation has been cancelled.";
// Why a split that copies the source's tags onto every track refuses a tag.
constexpr char kReasonTagTooLarge[] =
    "Its ID3v2 tag is too large to copy onto every track (more than %d MB, or "
    "too many frames)";
constexpr char kMsgSplitCompleted[] = "Track creation completed successfully.";
// Reasons of a split's file errors that the system does not give.
constexpr char kReasonSourceShrank[] = "File shrank during the split";
// Writing such a track would overwrite the audio that the split still has to read.
constexpr char kReasonTrackIsSource[] = "Is the source of the split";
constexpr char kMsgWinampMissing[] =
    "Winamp is not currently running or could not be found.";
// The placeholders are replaced by name, not by printf, which would read the start of "%file%" as
// a floating-point conversion. The template carries no extension, as ".mp3" is added to the
// result.
constexpr char kDefaultNameTemplate[] = "%file% - %track%";
constexpr char kTitleChooseSource[] = "Select An MP3 Source File";
constexpr char kTextChooseFolder[] =
    "Please choose the directory to output created tracks to.";
// Also the idle state of the split page: PageIsBusy takes any other caption on the start button as
// busy. It must differ from kCaptionCancel and kCaptionHalting and, at 13 characters, stays within
// the 19 that RunCaptionIs reads.
constexpr char kSplitIdleCaption[] = "Create Tracks";
// The kind of format that PageRun takes as its status_format. The number is 1-based and padded to
// three digits but not cut: unit index 0 shows as [001], index 999 as [1000].
constexpr char kStatusCreating[] = "Status: Creating... [%03d]";

// CUE sheets: importing and exporting the time list.
constexpr char kMsgCueReadError[] =
    "The CUE sheet could not be read:\n%s\n\nNo track time has been added.";
// Like the other refusals of a sheet here, this one promises an unchanged time list. That holds
// only if the whole sheet is checked before the first time is added.
constexpr char kMsgCueTooLarge[] =
    "The file is too large to be a CUE sheet:\n%s\n\nNo track time has been "
    "added.";
// Takes the line number as an int. The "nn mm:ss:ff" is literal text that shows the layout: index
// number, then minutes, seconds and CD frames.
constexpr char kMsgCueBadIndex[] =
    "The CUE sheet cannot be used: line %d holds an INDEX that is not written "
    "as INDEX nn mm:ss:ff.\n\nNo track time has been added.";
// A full minute has to be carried: 04:60:00 is refused where 05:00:00 is the way to write that
// time.
constexpr char kMsgCueSecondsAbove59[] =
    "The CUE sheet cannot be used: the time on line %d has seconds above "
    "59.\n\nNo track time has been added.";
// Frames run from 0 to 74, as a 75th would already be the next second. The highest, 74/75 s, is
// about 0.987 s and rounds to 99 hundredths, so rounding does not carry into the seconds.
constexpr char kMsgCueFramesAbove74[] =
    "The CUE sheet cannot be used: the time on line %d has frames above 74 "
    "(a second holds 75 CD frames).\n\nNo track time has been added.";
// States no bound, unlike kMsgCueBeyondList, which is about the range of the track time list.
constexpr char kMsgCueTimeTooLarge[] =
    "The CUE sheet cannot be used: the time on line %d is too large.\n\nNo "
    "track time has been added.";
// A start at 0 does not count, because the first track begins there without any cut. A sheet whose
// single track starts at 00:00:00 therefore ends up here.
constexpr char kMsgCueNoTrackStart[] =
    "The CUE sheet holds no track start after the beginning of its "
    "audio.\n\nNo track time has been added.";
// Takes the place of kMsgCueNoTrackStart when the sheet has further files, as the user may see
// starts listed under those and wonder why they are not used.
constexpr char kMsgCueNoTrackStartFirstFile[] =
    "The CUE sheet names more than one audio file, and the first holds no "
    "track start after its beginning.\n\nNo track time has been added.";
// Unlike the refusals above, this goes with an import that did add times, so it must not be shown
// for a sheet that was turned down. The argument is the name of the first audio file.
constexpr char kMsgCueSeveralFiles[] =
    "The CUE sheet names more than one audio file.  Only the track times of "
    "the first, \"%s\", have been added.";
constexpr char kMsgCueExportEmpty[] =
    "There are no track times to export.  Please add one or more times to "
    "the list first.";
// Has to be found out before the output is opened for writing, since opening it could already
// empty the MP3 that the sheet is about.
constexpr char kMsgCueReplacesSource[] =
    "The CUE sheet would replace the source file:\n%s\n\nPlease choose "
    "another name for the CUE sheet.";
constexpr char kMsgCueWriteError[] =
    "The CUE sheet could not be written:\n%s";
// The largest list time is one hundredth below 1000 minutes. A start at 999:59:74 still fits,
// rounded to 999:59.99, while one at 1000:00:00 turns down the whole sheet and not just that
// track.
constexpr char kMsgCueBeyondList[] =
    "The CUE sheet holds a track start at 1000 minutes or later; the track "
    "time list holds times up to 999:59.99.\n\nNo track time has been added.";
constexpr char kMsgCueExportNoSource[] =
    "Please choose a source file before you export track times: the CUE "
    "sheet names it as its audio file.";
constexpr char kTitleImportCue[] = "Select A CUE Sheet";
constexpr char kTitleExportCue[] = "Select CUE Sheet Destination File";
// Description and pattern pairs, as kMp3DialogFilter below.
constexpr char kCueDialogFilter[] =
    "CUE Sheets (*.cue)\0*.cue\0All Files (*.*)\0*.*\0";

// Join page and join runs.
constexpr char kMsgJoinMissingInput[] =
    "Please select a destination file and fill in the track list with two or "
    "more items for joining.";
constexpr char kMsgJoinCompleted[] = "Track joining completed successfully.";
constexpr char kMsgJoinDestinationIsInput[] =
    "The destination file is also one of the tracks to join:\n%s\n\nPlease "
    "choose another destination file.";
// A join that fails leaves no new destination and an old one as it was.
// Each holds the file and the system's reason.
constexpr char kMsgJoinCreateError[] =
    "The destination file could not be created:\n%s\n\n%s.\n\nNothing has "
    "been joined.";
// The path comes first and the reason second; swapped arguments would still compile, as both are
// strings. The format puts a full stop after the reason, so a reason must come without one, as
// kReasonFileShrank does. The same holds for the create and write errors.
constexpr char kMsgJoinInputError[] =
    "This track could not be read:\n%s\n\n%s.\n\nNothing has been joined.";
constexpr char kMsgJoinWriteError[] =
    "There has been a file error while writing the destination file:\n%s\n\n"
    "%s.\n\nNothing has been joined.";
// The reason for a file that ends before the bytes that were planned from
// it.
constexpr char kReasonFileShrank[] = "The file became shorter while it was read";
constexpr char kMsgJoinNotMpegAudio[] =
    "This track holds no MPEG audio stream:\n%s\n\nNothing has been "
    "joined.";
// The bit rate is left out of this list on purpose of the check: it may change from frame to frame
// within one stream, so inputs of 128 and 192 kbps can be joined if the four named properties
// agree.
constexpr char kMsgJoinFormatDiffers[] =
    "This track's audio differs from the first track's in MPEG version, "
    "layer, sampling frequency or channels:\n%s\n\nNothing has been "
    "joined.";
constexpr char kTitleAddJoinFiles[] = "Select MP3 Source File(s)";
constexpr char kTitleChooseJoinDestination[] = "Select MP3 Destination File";
// The join page's counterpart of kSplitIdleCaption. The start button has to show exactly this text
// for the page to count as idle, before the first run as well as after one.
constexpr char kJoinIdleCaption[] = "Merge Tracks";
constexpr char kStatusJoining[] = "Status: Joining... [%03d]";

// The filter of the open and save dialogs: description and pattern, each
// ended by a NUL, then the NUL that ends the list.
constexpr char kMp3DialogFilter[] = "MP3 Files (*.mp3)\0*.mp3\0";

// The command-line tool, quarnel. Its outcome messages are the ones above.
constexpr char kCliVersion[] = "quarnel (" QUARNEL_NAME ") " QUARNEL_VERSION;
// One literal built from adjacent pieces, so every line needs its own "\n". It must be written out
// as it stands: as a printf format, "%file%" and "%track%" would be taken for conversions. An
// escaped quote takes two characters here and one on the screen, so columns that line up in the
// source may not do so in the output. The options, limits and exit statuses are described by hand,
// and a change of behaviour needs a change here too.
constexpr char kCliHelp[] =
    "Usage:\n"
    "  quarnel probe FILE\n"
    "  quarnel split SOURCE [TIME ...] [--cue FILE] [--equal] [--gapless]\n"
    "                [--name TEMPLATE] [--out DIR] [--tags]\n"
    "  quarnel join --out DEST [--gapless] INPUT INPUT [INPUT ...]\n"
    "  quarnel cue SOURCE [TIME ...] [--cue IN] --out FILE.cue\n"
    "  quarnel --help | --version\n"
    "\n"
    "Cuts an MP3 into numbered tracks without decoding, and joins MP3 files\n"
    "into one. The companion of the " QUARNEL_NAME " desktop program, for\n"
    "batch use; unlike it, it also takes variable-bit-rate sources and makes\n"
    "gapless tracks.\n"
    "\n"
    "probe  Shows the bit rate, bitrate index, first frame offset, ID3v1 tag\n"
    "       and audio length of FILE; of a variable-bit-rate FILE the average\n"
    "       bit rate and the number of frames in place of the index, as its\n"
    "       header frame gives them, or else estimated from frames sampled\n"
    "       across the audio. It reads a small part of FILE.\n"
    "split  Writes one track per span between the TIMEs, each an offset from\n"
    "       the start of the audio as minutes:seconds[.hundredths] (\"4:00\",\n"
    "       \"10:00.50\"; the hundredths as two digits), in any order. Without\n"
    "       a TIME: one track of the whole audio. A TIME at or past the end of\n"
    "       the audio is named in a warning. Every track ends with the source's\n"
    "       ID3v1 tag.\n"
    "         --cue FILE       adds the track starts of the CUE sheet FILE to\n"
    "                          the TIMEs: INDEX 01 of every track of the\n"
    "                          first FILE, but for one at 0; CD frames\n"
    "                          (1/75 s) rounded to the nearest hundredth\n"
    "         --equal          every track as long as the first TIME\n"
    "         --gapless        tracks that decode, in a player that reads the\n"
    "                          LAME header (ffmpeg, foobar2000, iTunes,\n"
    "                          Rockbox), to exactly the source's samples from\n"
    "                          their TIME to the next: TIMEs count from the\n"
    "                          first sample the source plays (after its\n"
    "                          encoder delay). Each track starts with the\n"
    "                          frames its first samples need (the bit\n"
    "                          reservoir) and a header frame whose LAME\n"
    "                          header says how many samples to skip and to\n"
    "                          drop; a player that ignores it plays those\n"
    "                          repeated frames, about 80 ms, at each track\n"
    "                          start. The header keeps the source's encoder\n"
    "                          name, or names \"" "LAME3.100" "\" when the\n"
    "                          source has none that players know. A track\n"
    "                          whose frames reach back further than the\n"
    "                          header can skip (low bit rates) is named: its\n"
    "                          start is then not sample-exact.\n"
    "         --name TEMPLATE  track names: %file% is the source's name,\n"
    "                          %track% the track number, %title% and\n"
    "                          %performer% the TITLE and PERFORMER of the\n"
    "                          --cue track that the track begins at (the\n"
    "                          sheet's PERFORMER where the track has none);\n"
    "                          they give nothing (\"\") for a track without\n"
    "                          them, such as one before the sheet's first\n"
    "                          track, and without --cue. In them, \\ / : * ?\n"
    "                          \" < > | and control characters become _. A\n"
    "                          title or performer of dots only, or two\n"
    "                          tracks of one name, refuse the split (names\n"
    "                          compared regardless of case). \".mp3\" is\n"
    "                          added (default \"%file% - %track%\")\n"
    "         --out DIR        folder for the tracks (default: the source's),\n"
    "                          made when missing\n"
    "         --tags           every track begins with an ID3v2.4 tag: the\n"
    "                          source's ID3v2 frames (v2.2 and v2.3\n"
    "                          converted), or without them its APE and\n"
    "                          ID3v1 fields, less the frames that would be\n"
    "                          wrong on a part (length, chapters and timed\n"
    "                          frames, seek data, ReplayGain, iTunes gapless\n"
    "                          data); the track number as n/N; with --cue,\n"
    "                          the track's TITLE and PERFORMER and the\n"
    "                          sheet's TITLE as album. A source tag of\n"
    "                          more than 64 MiB or 65,536 frames is refused.\n"
    "                          Tracks of a variable-bit-rate source, and\n"
    "                          gapless ones, are put in place once all are\n"
    "                          written, as their number is known only then\n"
    "       A variable-bit-rate source is cut at the first frame at or after\n"
    "       each TIME, frame durations counted from its first frame. Its\n"
    "       tracks, and gapless ones, each open with a header frame of their\n"
    "       own that gives the track's length and seek table (after the\n"
    "       ID3v2 tag of --tags).\n"
    "join   Writes the audio of the INPUTs in the given order into DEST, after\n"
    "       the first INPUT's ID3v2 tag; their other tags and header frames are\n"
    "       left out. The INPUTs must be MPEG audio of one version, layer,\n"
    "       sampling frequency and channel count. DEST's folder is made when\n"
    "       missing; an existing DEST is replaced once the join is done. When\n"
    "       the INPUTs' bit rates differ, DEST opens with a header frame for\n"
    "       the whole stream.\n"
    "         --gapless        the INPUTs are tracks of split --gapless: the\n"
    "                          frames each repeats of the one before are left\n"
    "                          out, so that DEST decodes to the source again;\n"
    "                          INPUTs where that cannot be done are joined as\n"
    "                          they are and named\n"
    "cue    Writes a CUE sheet on SOURCE (which must be an MP3 that split\n"
    "       takes) to FILE.cue, replacing it if it exists: one TRACK per TIME\n"
    "       and per track start of the sheet IN, each with its exact time in a\n"
    "       REM line, so that --cue reads the same times back.\n"
    "\n"
    "Ctrl-C stops after the track or input in progress; a second one stops\n"
    "at once.\n"
    "Exit status: 0 done, 1 refused or failed, 2 usage error, 130 stopped.\n";
// The first Ctrl-C takes effect between units, where the engine asks ShouldContinue, which is why
// the track in progress is still finished.
constexpr char kCliStopping[] =
    "stopping after the track in progress; press Ctrl-C again to stop now";
constexpr char kCliTryHelp[] = "Try 'quarnel --help'.";
constexpr char kCliNoCommand[] = "quarnel: no command given";
// The argument is what the user typed. It must be passed for the %s and not pasted into the
// format, as it may hold percent signs itself; the quotes make an empty or blank one visible.
constexpr char kCliUnknownCommand[] = "quarnel: unknown command '%s'";
constexpr char kCliUnknownOption[] = "quarnel: unknown option '%s'";
constexpr char kCliMissingValue[] = "quarnel: option '%s' needs a value";
// For plain flags such as --equal, --gapless and --tags; kCliMissingValue is for options such as
// --name and --out.
constexpr char kCliFlagWithValue[] = "quarnel: option '%s' takes no value";
constexpr char kCliProbeArguments[] = "quarnel probe: give one file";
constexpr char kCliSplitNoSource[] = "quarnel split: no source file given";
// 0:00 is refused because a cut there would start no new track: the first one begins at that point
// anyway. A time such as 4:60 is refused for its seconds.
constexpr char kCliRefusedTime[] =
    "quarnel split: refused time '%s': give minutes:seconds or "
    "minutes:seconds.hundredths, seconds up to 59, not 0:00 (e.g. 4:00 or "
    "10:00.50)";
// One digit after the point can be read two ways: 1:30.5 may mean 90.50 s or 90.05 s. The two
// examples spell out these two readings.
constexpr char kCliAmbiguousTime[] =
    "quarnel split: ambiguous time '%s': give the hundredths as two digits "
    "(e.g. 1:30.50 or 1:30.05)";
// Differs from kCliAmbiguousTime only in the command it names, so a change of wording belongs in
// both. The same goes for the two refused-time texts.
constexpr char kCliCueAmbiguousTime[] =
    "quarnel cue: ambiguous time '%s': give the hundredths as two digits "
    "(e.g. 1:30.50 or 1:30.05)";
// Takes the time first and the audio's length second. A time exactly at the end counts as past it,
// since a track from there would be empty. The prefix names no command, as both split and cue take
// times.
constexpr char kCliTimePastEnd[] =
    "quarnel: warning: time %s is at or past the end of the audio (%s); it "
    "starts no track";
// The file at stake here is the sheet that was read, not the MP3 as in kMsgCueReplacesSource: a
// sheet written anew from the times would not carry over its titles and performers.
constexpr char kCliCueReplacesSheet[] =
    "quarnel: %s: is the sheet read with --cue; the sheet written would "
    "replace it (its titles and performers would be lost)";
constexpr char kCliCueArguments[] =
    "quarnel cue: give a source file and --out FILE.cue";
constexpr char kCliCueRefusedTime[] =
    "quarnel cue: refused time '%s': give minutes:seconds or "
    "minutes:seconds.hundredths, seconds up to 59, not 0:00 (e.g. 4:00 or "
    "10:00.50)";
constexpr char kCliCueNoTimes[] =
    "quarnel cue: give one or more TIMEs or --cue IN";
constexpr char kCliJoinArguments[] =
    "quarnel join: give --out DEST and two or more input files";
// The %lld needs a long long; an int64_t is a plain long on some platforms and has to be cast. The
// MessageWith overloads take strings or an int and so do not fit this format.
constexpr char kCliProbeAverageBitRate[] = "Bit Rate: variable, %lld kbps on average";
// The "about" formats are for figures estimated from sampled frames. Each takes the same arguments
// as its plain counterpart, so a caller can switch between the two by the format alone.
constexpr char kCliProbeAverageBitRateEstimate[] =
    "Bit Rate: variable, about %lld kbps on average";
constexpr char kCliProbeFrames[] = "Frames: %lld";
constexpr char kCliProbeFramesEstimate[] = "Frames: about %lld";
constexpr char kCliProbeBitRateIndex[] = "Bitrate Index: %d";
constexpr char kCliProbeFirstFrame[] = "First Frame: %lld";
constexpr char kCliProbeTag[] = "ID3v1 Tag: %s";
// The three audio length formats take the same two arguments, the length already written out as
// text and then the byte count. They differ in what they say about the source of the figure.
constexpr char kCliProbeLength[] = "Audio Length: %s (%lld bytes)";
constexpr char kCliProbeLengthFromHeaderFrame[] =
    "Audio Length: %s (%lld bytes), from the header frame";
constexpr char kCliProbeLengthEstimate[] =
    "Audio Length: about %s (%lld bytes), estimated from sampled bit rates";
// The delay is the number of samples to skip at the start, the padding the number to drop at the
// end. For 100 frames of 1152 samples, a delay of 576 and a padding of 1000 leave 115200 - 1576 =
// 113624 samples.
constexpr char kCliProbeDecodedLength[] =
    "Decoded Length: %s (LAME header: delay %d, padding %d samples)";
constexpr char kCliYes[] = "yes";
constexpr char kCliNo[] = "no";
// The LAME header stores the delay in 12 bits, so at most 4095 samples can be skipped: three
// frames of 1152 samples (3456) fit, four (4608) do not. At low bit rates frames are small, and
// the bit reservoir reaches back over more of them.
constexpr char kCliInexactStarts[] =
    "quarnel split: the start of track %s is not sample-exact: the frames "
    "it needs reach further back than the LAME header's delay can skip";
constexpr char kCliShortTracks[] =
    "quarnel split: track %s ends in the frame where its start is skipped: "
    "ffmpeg plays the rest of that frame too (mpg123 plays it exactly)";
// A remark, not a refusal: the join goes on with that input whole. As the one header cannot
// describe a gap in the middle of the file, an exact seam depends on leaving out the repeated
// frames.
constexpr char kCliNotGapless[] =
    "quarnel join: input %s joined as it is, not sample-exact: it has no "
    "LAME header, or it does not start with the frames that the input "
    "before it ends with (a LAME header holds one delay and one padding, "
    "for the start and the end of the joined file)";
// The join's counterpart of kMsgSplitCancelled, for a run that ended because ShouldContinue said
// no.
constexpr char kCliJoinCancelled[] = "Track joining has been cancelled.";

// Run state shared by both pages.
constexpr char kCaptionCancel[] = "Cancel";
// Captions are compared exactly, so the three dots are part of the state. A button goes from its
// idle caption to "Cancel", to "Halting..." if a stop is asked, and back to idle through
// EndPageRun.
constexpr char kCaptionHalting[] = "Halting...";
constexpr char kStatusIdle[] = "Status: Idle";

#endif  // QUARNEL_BASE_MESSAGES_H_
