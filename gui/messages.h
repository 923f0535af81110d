/*
 * Holds the window program's captions, titles, status lines and message texts as constexpr arrays,
 * which have internal linkage, so including the header in several sources causes no duplicate
 * definitions. Texts with a conversion are templates filled elsewhere, many of them by
 * gui/outcome_messages.cc; the number, type and order of their conversions must match the
 * arguments given there. The captions of the run buttons are more than display text, because a
 * page's run state is read back from them.
 */
#ifndef QUARNEL_GUI_MESSAGES_H_
#define QUARNEL_GUI_MESSAGES_H_

// Every text that the desktop program's user reads, in one place; the
// command-line tool has its own (cli/cli_messages.h). Some hold a "%s" for
// a path.

#include "base/reasons.h"
#include "base/version.h"

// ShowMessage puts this in the title bar of each box it opens.
constexpr char kMsgCaption[] = QUARNEL_NAME;
constexpr char kMainTitle[] = QUARNEL_TITLE;

// Desktop program start-up.
constexpr char kMsgStartFailed[] =
    "MP3 Quarnel could not start: there is not enough memory or its windows "
    "could not be created.";

// The main window's tabs.
constexpr char kTabSplit[] = "Split";
constexpr char kTabJoin[] = "Join";
constexpr char kTabHelp[] = "Help";
constexpr char kTabAbout[] = "About";

// Stream probe.
constexpr char kMsgVbr[] =
    "The MP3 you have selected to split cannot be used because it is a VBR "
    "(variable bit rate) file.  Please only use MP3s with fixed bit rates.";
// Shown with the warning icon, like the VBR and free format texts, because ProbeMessageIsWarning
// names those three statuses.
constexpr char kMsgNotLayer3[] =
    "The MP3 you have selected to split cannot be used because it is not an "
    "MPEG Layer III file.";
constexpr char kMsgFreeFormat[] =
    "The MP3 you have selected to split cannot be used because it is a free "
    "format file (its frames name no bit rate).  Please only use MP3s with "
    "standard fixed bit rates.";
// Also the text when the first frame lies beyond INT32_MAX, which ProbeMp3Stream reports as
// kProbeInvalid. It gets the information icon.
constexpr char kMsgInvalidFile[] =
    "The file you chose was either invalid, corrupted, or could not be "
    "opened at this time.";

// Split page and split runs.
constexpr char kBitRateNone[] = "Bit Rate: No File Chosen";
// Filled from the PROP_BIT_RATE record: 128 gives "Bit Rate: 128 kbps", 18 characters, well inside
// the page's 64-byte buffer.
constexpr char kBitRateFormat[] = "Bit Rate: %d kbps";
// StartSplit tests both the source and the destination name, so one empty field is enough to count
// as missing input.
constexpr char kMsgSplitMissingInput[] =
    "Please choose a source file and a destination name before you continue.";
constexpr char kMsgInvalidName[] =
    "The destination name you gave contained invalid characters.  Please use "
    "another name.";
// 259 is MAX_PATH (260) less the terminating NUL.
constexpr char kMsgNameTooLong[] =
    "The track file names would be longer than 259 characters.  Please "
    "choose a shorter destination name or folder.";
constexpr char kMsgNameOfDots[] =
    "A track's title or performer is only dots, which makes no file name.  "
    "Please use another name.";
// The %track% is literal text. This message must be shown as it stands and not used as a format,
// where "%t" would be taken for a conversion.
constexpr char kMsgSameTrackNames[] =
    "Two tracks would get the same file name.  Please use another name, "
    "one with %track% in it.";
// Serves two outcomes, kExists and kFileError, so the wording has to fit both.
constexpr char kMsgSplitFileError[] =
    "There has been a file error while trying to create tracks.  Please try "
    "again.";
constexpr char kMsgSplitCancelled[] = "Track creation has been cancelled.";
constexpr char kMsgSplitCompleted[] = "Track creation completed successfully.";
constexpr char kMsgWinampMissing[] =
    "Winamp is not currently running or could not be found.";
constexpr char kTitleChooseSource[] = "Select An MP3 Source File";
constexpr char kTextChooseFolder[] =
    "Please choose the directory to output created tracks to.";
// Compared with the button's text to tell whether the page is idle. RunCaptionIs reads at most 19
// characters, so a longer caption would never match; this one has 13.
constexpr char kSplitIdleCaption[] = "Create Tracks";
// The number is padded to three digits, so 7 shows as [007]; a value of 1000 or more is printed in
// full.
constexpr char kStatusCreating[] = "Status: Creating... [%03d]";

// CUE sheets: importing and exporting the time list.
constexpr char kMsgCueReadError[] =
    "The CUE sheet could not be read:\n%s\n\nNo track time has been added.";
constexpr char kMsgCueTooLarge[] =
    "The file is too large to be a CUE sheet:\n%s\n\nNo track time has been "
    "added.";
// The %d takes the line number from CueRefusal, as in the three texts that follow.
constexpr char kMsgCueBadIndex[] =
    "The CUE sheet cannot be used: line %d holds an INDEX that is not written "
    "as INDEX nn mm:ss:ff.\n\nNo track time has been added.";
constexpr char kMsgCueSecondsAbove59[] =
    "The CUE sheet cannot be used: the time on line %d has seconds above "
    "59.\n\nNo track time has been added.";
constexpr char kMsgCueFramesAbove74[] =
    "The CUE sheet cannot be used: the time on line %d has frames above 74 "
    "(a second holds 75 CD frames).\n\nNo track time has been added.";
constexpr char kMsgCueTimeTooLarge[] =
    "The CUE sheet cannot be used: the time on line %d is too large.\n\nNo "
    "track time has been added.";
// ImportCueTimes reads the last time of an accepted sheet without checking for an empty list, so a
// sheet without times has to end as a refusal such as this one.
constexpr char kMsgCueNoTrackStart[] =
    "The CUE sheet holds no track start after the beginning of its "
    "audio.\n\nNo track time has been added.";
constexpr char kMsgCueNoTrackStartFirstFile[] =
    "The CUE sheet names more than one audio file, and the first holds no "
    "track start after its beginning.\n\nNo track time has been added.";
// A notice and not a refusal: it appears after the times have been added.
constexpr char kMsgCueSeveralFiles[] =
    "The CUE sheet names more than one audio file.  Only the track times of "
    "the first, \"%s\", have been added.";
// Also shown when the list has items but all of them are 0, since ExportCueTimes wants at least
// one time above 0.
constexpr char kMsgCueExportEmpty[] =
    "There are no track times to export.  Please add one or more times to "
    "the list first.";
constexpr char kMsgCueReplacesSource[] =
    "The CUE sheet would replace the source file:\n%s\n\nPlease choose "
    "another name for the CUE sheet.";
constexpr char kMsgCueWriteError[] = "The CUE sheet could not be written:\n%s";
// The limit is kLargestListedTime: 999 * 6000 + 59 * 100 + 99 = 5999999 hundredths. A sheet whose
// last time is 6000000 (1000:00.00) is turned down as a whole before its first time is added.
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
// The first %s is the path and the second the reason. The full stop after the reason belongs to
// the template.
constexpr char kMsgJoinInputError[] =
    "This track could not be read:\n%s\n\n%s.\n\nNothing has been joined.";
constexpr char kMsgJoinWriteError[] =
    "There has been a file error while writing the destination file:\n%s\n\n"
    "%s.\n\nNothing has been joined.";
// This text and the next two take the path alone: JoinOutcomeMessage fills them through one shared
// call that passes no reason.
constexpr char kMsgJoinNotMpegAudio[] =
    "This track holds no MPEG audio stream:\n%s\n\nNothing has been "
    "joined.";
constexpr char kMsgJoinFreeFormat[] =
    "This track is a free format file (its frames name no bit rate):\n%s\n\n"
    "Nothing has been joined.";
constexpr char kMsgJoinFormatDiffers[] =
    "This track's audio differs from the first track's in MPEG version, "
    "layer, sampling frequency or channels:\n%s\n\nNothing has been "
    "joined.";
constexpr char kTitleAddJoinFiles[] = "Select MP3 Source File(s)";
constexpr char kTitleChooseJoinDestination[] = "Select MP3 Destination File";
constexpr char kJoinIdleCaption[] = "Merge Tracks";
constexpr char kStatusJoining[] = "Status: Joining... [%03d]";

// The filter of the open and save dialogs: description and pattern, each
// ended by a NUL, then the NUL that ends the list.
constexpr char kMp3DialogFilter[] = "MP3 Files (*.mp3)\0*.mp3\0";

// Run state shared by both pages.
constexpr char kCaptionCancel[] = "Cancel";
// Must differ from "Cancel" and from both idle captions, or a requested stop could not be told
// from a running or idle page.
constexpr char kCaptionHalting[] = "Halting...";
constexpr char kStatusIdle[] = "Status: Idle";

#endif  // QUARNEL_GUI_MESSAGES_H_
