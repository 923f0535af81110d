/*
 * Defines the program's name, version and message texts as compile-time constants. The texts with
 * a percent sign are printf formats, so their conversions must agree in type and order with the
 * arguments they are filled with. The start button's captions are more than wording: the run code
 * compares them to tell an idle page from a running or halting one.
 */
#ifndef QUARNEL_APP_MESSAGES_H_
#define QUARNEL_APP_MESSAGES_H_

// Every text that the user reads, in one place, so that the desktop program
// and the command-line tool say the same thing. Some hold a "%s" for a path.

#define QUARNEL_NAME "MP3 Quarnel"
// A macro rather than a constant, because only adjacent literals are joined by the compiler;
// kMainTitle relies on this.
#define QUARNEL_VERSION "1.4"
#define QUARNEL_BUILD "1.40"

constexpr char kMsgCaption[] = QUARNEL_NAME;
// Joins to "MP3 Quarnel v1.4".
constexpr char kMainTitle[] = QUARNEL_NAME " v" QUARNEL_VERSION;

// Stream probe.
constexpr char kMsgVbr[] =
    "The MP3 you have selected to split cannot be used because it is a VBR "
    "(variable bit rate) file.  Please only use MP3s with fixed bit rates.";
constexpr char kMsgNotLayer3[] =
    "The MP3 you have selected to split cannot be used because it is not an "
    "MPEG Layer III file.";
constexpr char kMsgFreeFormat[] =
    "The MP3 you have selected to split cannot be used because it is a free "
    "format file (its frames name no bit rate).  Please only use MP3s with "
    "standard fixed bit rates.";
constexpr char kMsgInvalidFile[] =
    "The file you chose was either invalid, corrupted, or could not be "
    "opened at this time.";

// Split page and split runs.
constexpr char kBitRateNone[] = "Bit Rate: No File Chosen";
// Takes an int: 128 reads "Bit Rate: 128 kbps".
constexpr char kBitRateFormat[] = "Bit Rate: %d kbps";
constexpr char kMsgSplitMissingInput[] =
    "Please choose a source file and a destination name before you continue.";
constexpr char kMsgInvalidName[] =
    "The destination name you gave contained invalid characters.  Please use "
    "another name.";
// 259 is the Windows MAX_PATH of 260 less the terminating NUL.
constexpr char kMsgNameTooLong[] =
    "The track file names would be longer than 259 characters.  Please "
    "choose a shorter destination name or folder.";
constexpr char kMsgSplitFileError[] =
    "There has been a file error while trying to create tracks.  Please try "
    "again.";
constexpr char kMsgSplitCancelled[] = "Track creation has been cancelled.";
constexpr char kMsgSplitCompleted[] = "Track creation completed successfully.";
constexpr char kMsgWinampMissing[] =
    "Winamp is not currently running or could not be found.";
// RunCaptionIs compares at most 19 characters, so a longer caption would not match and its page
// would look busy for good. This one has 13.
constexpr char kSplitIdleCaption[] = "Create Tracks";
// %03d pads with zeros to three digits, so unit 7 shows as [007]; unit 1000 widens the field.
constexpr char kStatusCreating[] = "Status: Creating... [%03d]";

// Join page and join runs.
constexpr char kMsgJoinMissingInput[] =
    "Please select a destination file and fill in the track list with two or "
    "more items for joining.";
constexpr char kMsgJoinCompleted[] = "Track joining completed successfully.";
constexpr char kMsgJoinDestinationIsInput[] =
    "The destination file is also one of the tracks to join:\n%s\n\nPlease "
    "choose another destination file.";
constexpr char kMsgJoinCreateError[] =
    "The destination file could not be created:\n%s\n\nNothing has been "
    "joined.";
constexpr char kMsgJoinInputError[] =
    "This track could not be read:\n%s\n\nJoining has stopped; the "
    "destination file holds only the tracks before it.";
constexpr char kMsgJoinWriteError[] =
    "There has been a file error while writing the destination file:\n%s\n\n"
    "Joining has stopped; the destination file is incomplete.";
// Under the same 19-character limit as the split page's caption, with 12.
constexpr char kJoinIdleCaption[] = "Merge Tracks";
constexpr char kStatusJoining[] = "Status: Joining... [%03d]";

// Run state shared by both pages.
constexpr char kCaptionCancel[] = "Cancel";
// This caption is itself the request to stop: the click writes it on the button and
// PageRun::ShouldContinue looks for it there.
constexpr char kCaptionHalting[] = "Halting...";
constexpr char kStatusIdle[] = "Status: Idle";

#endif  // QUARNEL_APP_MESSAGES_H_
