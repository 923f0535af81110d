/*
 * Keeps the wording of the command-line tool apart from its logic, as character arrays fixed at
 * compile time. The texts fall into two kinds: some are printed exactly as they stand (the helps),
 * others are printf formats whose %s, %d and %lld are filled in at run time, so their number,
 * order and types are a contract with the code that prints them. The help texts end with a
 * newline; the one-line texts do not, so whoever prints one ends the line. Namespace-scope
 * constexpr arrays have internal linkage, which lets several source files include this header
 * without clashing definitions.
 */
#ifndef QUARNEL_CLI_CLI_MESSAGES_H_
#define QUARNEL_CLI_CLI_MESSAGES_H_

// Every text of the command-line tool. A failure is one line on standard
// error, "quarnel: FILE: WHAT[: REASON]", where REASON is the system's
// when there is one; the texts below are the WHATs. A usage error is one
// line, "quarnel: WHAT", and kCliTryHelp after it (cli/report.h).

#include "base/version.h"

// The pieces are joined by the compiler, so QUARNEL_NAME and QUARNEL_VERSION must both be macros
// that expand to string literals; a constant or a number in their place would not compile here.
constexpr char kCliVersion[] = "quarnel (" QUARNEL_NAME ") " QUARNEL_VERSION;
// The short help of `quarnel --help`, then each command's whole help
// (`quarnel help COMMAND`, `quarnel COMMAND --help`); the man page tells all
// of it.
constexpr char kCliHelp[] =
    "Usage:\n"
    "  quarnel COMMAND [ARGUMENT ...]\n"
    "  quarnel help COMMAND\n"
    "  quarnel --help | -h | help | --version\n"
    "\n"
    "Cuts an MP3 into numbered tracks without decoding, and joins MP3 files\n"
    "into one. The companion of the " QUARNEL_NAME
    " desktop program, for\n"
    "batch use; unlike it, it also takes variable-bit-rate sources, makes\n"
    "gapless tracks, and numbers and titles the tracks in their tags.\n"
    "\n"
    "Commands:\n"
    "  probe    the stream of an MP3: bit rate, first frame, tags, length,\n"
    "           chapters\n"
    "  split    cuts an MP3 into tracks at TIMEs, a CUE sheet's tracks, its\n"
    "           chapters or its silences\n"
    "  join     joins MP3 files into one\n"
    "  cue      writes a CUE sheet of TIMEs, another sheet's tracks or "
    "chapters\n"
    "  silence  lists the silences of an MP3\n"
    "  help     a command's whole help, as 'quarnel COMMAND --help' gives it\n"
    "\n"
    "'man quarnel' tells every command and option.\n"
    "Exit status: 0 done, 1 refused or failed, 2 usage error (nothing\n"
    "written), 130 stopped.\n";
// The three sources of a length described here have their own report lines further down:
// kCliProbeLength, kCliProbeLengthFromHeaderFrame and kCliProbeLengthEstimate. The decoded length
// is frames times samples per frame, less delay and padding: 1,000 frames of 1,152 samples with
// delay 576 and padding 1,000 leave 1,150,424 samples, about 26.09 s at 44,100 Hz.
constexpr char kCliProbeHelp[] =
    "Usage:\n"
    "  quarnel probe FILE [--json]\n"
    "\n"
    "Shows the bit rate, bitrate index, first frame offset, ID3v1 tag\n"
    "and audio length of FILE; of a variable-bit-rate FILE the average\n"
    "bit rate and the number of frames in place of the index, as its\n"
    "header frame gives them, or else estimated from frames sampled\n"
    "across the audio. It reads a small part of FILE. When FILE has a\n"
    "LAME header and its header frame counts the frames, also the\n"
    "decoded length that players show and gapless TIMEs count: the\n"
    "frames' length less the encoder's delay and padding. Then its\n"
    "chapters (ID3v2 CHAP frames), if it has any: number, start, end\n"
    "and title, in the order of its table of contents (CTOC), else by\n"
    "start.\n"
    "\n"
    "Options:\n"
    "  --json           the same as one JSON document: the fields of the\n"
    "                   text, times as {\"seconds\": S, \"samples\": N}\n"
    "  -h, --help       this help\n";
// Must be printed as plain text, never as a printf format: it holds bare tokens such as %file% and
// %track%, which a formatter would read as conversions. Defaults (-60 dB, 2 s, three digits) are
// written out as words, so they have to follow the values that the code uses. Two worked cases:
// source "Live" with the default template names track 7 "Live - 007.mp3"; --max-track 10:00 turns
// a 25:00 track into three parts of 8:20, since two parts of 12:30 would still be too long.
constexpr char kCliSplitHelp[] =
    "Usage:\n"
    "  quarnel split SOURCE [SOURCE ...] [TIME ...] [--cue FILE] [--chapters]\n"
    "                [--silence]\n"
    "                [--threshold DB] [--min-length LENGTH] [--min-track "
    "LENGTH]\n"
    "                [--max-track LENGTH] [--adjust LENGTH] [--trim] "
    "[--equal]\n"
    "                [--gapless] [--name TEMPLATE] [--digits N] [--out DIR]\n"
    "                [--no-tags] [--dry-run [--json]] [-n] [-q]\n"
    "\n"
    "Writes one track per span between the TIMEs. Without a TIME: one\n"
    "track of the whole audio. A TIME at or past the end of the audio\n"
    "is named in a warning. Each written track is listed on standard\n"
    "output. Every argument that is no TIME is a SOURCE, each cut the same\n"
    "way and its tracks numbered from 1; tracks of two sources that would\n"
    "get one name refuse the job before anything is written. A source that\n"
    "fails does not stop the others; the exit status is then 1.\n"
    "\n"
    "A TIME is an offset from the start of the audio, the whole argument one\n"
    "of M:SS, M:SS.hh, H:MM:SS or H:MM:SS.hh (\"4:00\", \"10:00.50\",\n"
    "\"1:02:45\"; hundredths as two digits), in any order; 0:00 is the start,\n"
    "where the first track begins anyway. A LENGTH is seconds (\"2\", "
    "\"0.5\")\n"
    "or a TIME.\n"
    "\n"
    "A variable-bit-rate source is cut at the first frame at or after\n"
    "each TIME, frame durations counted from its first frame. Its\n"
    "tracks, and gapless ones, each open with a header frame of their\n"
    "own that gives the track's length and seek table (after the\n"
    "ID3v2 tag). The tracks after the first count their frames, so\n"
    "that players show their length, and have no LAME header, so that\n"
    "ffmpeg loses no sample at a cut; the last track then plays the\n"
    "source's padding, as a track of a constant-bit-rate source does.\n"
    "mpg123 skips its decoder delay, 529 samples, at the start of each\n"
    "track after the first, as of every file whose header frame\n"
    "counts frames; --gapless tracks are exact in every decoder.\n"
    "\n"
    "Options:\n"
    "  --cue FILE       adds the track starts of the CUE sheet FILE to\n"
    "                   the TIMEs: INDEX 01 of every track of the\n"
    "                   first FILE, but for one at 0; CD frames\n"
    "                   (1/75 s) rounded to the nearest hundredth.\n"
    "                   When every cut comes from the sheet, the\n"
    "                   tracks take the sheet's numbers, and the audio\n"
    "                   before its first track is track 0. Sheets are\n"
    "                   read as UTF-8 when they are, else as\n"
    "                   Windows-1252 (Latin-1)\n"
    "  --chapters       adds a cut at every chapter's start: its byte\n"
    "                   offset when the chapter gives one, else its\n"
    "                   time in ms, counted as --gapless counts (the\n"
    "                   nearest sample with --gapless). The gap\n"
    "                   between two chapters belongs to the one\n"
    "                   before; chapters of one start make one track,\n"
    "                   the others named in a warning. When the\n"
    "                   chapters alone cut (no TIME, --cue, --silence,\n"
    "                   --min-track or --max-track), the\n"
    "                   audio before the first is track 0 and the\n"
    "                   chapters are tracks 1 to N; else that audio\n"
    "                   is a track of its own and all are numbered in\n"
    "                   order. The order is the table of contents'\n"
    "                   (nested tables in place), the tracks' order\n"
    "                   that of their starts. %title%\n"
    "                   and %performer% are the chapter's TIT2 and\n"
    "                   TPE1, and so are the title and performer in\n"
    "                   the track's tags; its other sub-frames\n"
    "                   (pictures, links) go into that tag in place of\n"
    "                   the source's frames of their ids\n"
    "  --silence        adds a cut in the middle of every silence that\n"
    "                   lies inside the audio (see silence); with none\n"
    "                   there and nothing else to cut, nothing is\n"
    "                   written\n"
    "  --threshold DB   the level below which a sample is silent, in\n"
    "                   dB of full scale (default -60), for --silence,\n"
    "                   --adjust and --trim\n"
    "  --min-length LENGTH  the shortest silence (default 2 s)\n"
    "  --min-track LENGTH   leaves out the cuts that would make a\n"
    "                   track shorter than LENGTH, from the start: a\n"
    "                   short track joins the one after it (the last\n"
    "                   one, the one before it). A track shorter than\n"
    "                   two frames is named in a warning\n"
    "  --max-track LENGTH   cuts every track longer than LENGTH into\n"
    "                   equal parts no longer than it (for players and\n"
    "                   hosts that limit a file's length)\n"
    "  --adjust LENGTH  moves each TIME, sheet and chapter start to the\n"
    "                   middle of the nearest silence within LENGTH of\n"
    "                   it; one with no silence that near stays, and\n"
    "                   is named in a warning, as it was given\n"
    "  --trim           leaves out each track's silent start and end:\n"
    "                   to the sample with --gapless (the LAME\n"
    "                   header's delay and padding), else to the frame\n"
    "                   (every frame that holds a sample of the rest\n"
    "                   stays); a track silent throughout stays whole\n"
    "  --equal          every track as long as the smallest TIME; it\n"
    "                   cuts alone: not with --cue, --chapters or\n"
    "                   --silence\n"
    "  --gapless        tracks that decode, in a player that reads the\n"
    "                   LAME header (ffmpeg, foobar2000, iTunes,\n"
    "                   Rockbox), to exactly the source's samples from\n"
    "                   their TIME to the next: TIMEs count from the\n"
    "                   first sample the source plays (after its\n"
    "                   encoder delay; a --cue track at the sample\n"
    "                   nearest its INDEX). Each track starts with the\n"
    "                   frames its first samples need, the first of\n"
    "                   them rebuilt to hold its own main data (the\n"
    "                   bit reservoir: the same bits, at a higher bit\n"
    "                   rate where needed), and a header frame whose\n"
    "                   LAME header says how many samples to skip and\n"
    "                   to drop; a player that ignores it plays those\n"
    "                   repeated frames, about 50 ms, at each track\n"
    "                   start. The header keeps the source's encoder\n"
    "                   name, or names \"LAME3.100\" when the\n"
    "                   source has none that players know. A track\n"
    "                   whose first frame cannot be rebuilt and whose\n"
    "                   frames reach back further than the header can\n"
    "                   skip is named: its start is then not\n"
    "                   sample-exact. So is a track shorter than a\n"
    "                   frame that ends in the frame where its start's\n"
    "                   skip ends: ffmpeg plays the samples of that\n"
    "                   frame before its start (mpg123 does not); and\n"
    "                   a track that mpg123 may play a few samples 1\n"
    "                   LSB off, or not exactly (ffmpeg does).\n"
    "  --name TEMPLATE  track names: %file% is the source's name,\n"
    "                   %track% the track number (three digits, or\n"
    "                   those of --digits; more when the count needs\n"
    "                   them), added at the end of the name when\n"
    "                   TEMPLATE has no %track%; %title%\n"
    "                   and %performer% the TITLE and PERFORMER of the\n"
    "                   --cue track that the track begins at (the\n"
    "                   sheet's PERFORMER where the track has none);\n"
    "                   they give nothing (\"\") for a track without\n"
    "                   them, such as one before the sheet's first\n"
    "                   track, and without --cue. Tokens count in\n"
    "                   TEMPLATE only, not in what they put in. In\n"
    "                   them, \\ / : * ? \" < > | and control\n"
    "                   characters become _; a name that Windows keeps\n"
    "                   for a device (CON, NUL, COM1, ...) gets a _ in\n"
    "                   front. A title or performer of dots only, or\n"
    "                   two tracks of one name, refuse the split\n"
    "                   (names compared regardless of case). Any other\n"
    "                   %word% is a usage error. \".mp3\" is added,\n"
    "                   but once where TEMPLATE ends with it (default\n"
    "                   \"%file% - %track%\")\n"
    "  --digits N       the fewest digits of a track number, 1 to 9\n"
    "                   (default 3): --digits 2 --name \"%track%\n"
    "                   %performer% - %title%\" gives \"01 ...\"\n"
    "  --out DIR        folder for the tracks (default: the source's),\n"
    "                   made when missing\n"
    "  --no-tags        tracks as the desktop program writes them: no\n"
    "                   ID3v2 tag, each ending with the source's ID3v1\n"
    "                   tag as it is. Without it every track begins\n"
    "                   with an ID3v2.4 tag: the source's ID3v2 frames\n"
    "                   (v2.2 and v2.3 converted), or without them its\n"
    "                   APE and ID3v1 fields, less the frames that\n"
    "                   would be wrong on a part (length, chapters and\n"
    "                   timed frames, seek data, ReplayGain, iTunes\n"
    "                   gapless data); the track number as n/N; with\n"
    "                   --cue, the track's TITLE and PERFORMER and the\n"
    "                   sheet's TITLE as album. The source's ID3v1\n"
    "                   tag, when it has one, ends every track with\n"
    "                   the track's number, title, performer and\n"
    "                   album. A source tag of\n"
    "                   more than 64 MiB or 65,536 frames is refused.\n"
    "                   Tracks of a variable-bit-rate source, and\n"
    "                   gapless ones, go in place once their number\n"
    "                   is known: at the end of the walk, or sooner\n"
    "                   when it counts the frames beside it\n"
    "  --tags           the default, kept for older scripts\n"
    "  --dry-run        writes nothing: lists the tracks that the split\n"
    "                   would write, each with its number, start, end and\n"
    "                   length (in ms) and its name, after the checks\n"
    "                   that come before the first write\n"
    "  --json           with --dry-run, that list as one JSON document,\n"
    "                   times as {\"seconds\": S, \"samples\": N}\n"
    "  -n, --no-clobber refuse the job, before anything is written, when a\n"
    "                   file that it would write exists\n"
    "  -q, --quiet      do not list the written files\n"
    "  -h, --help       this help\n"
    "\n"
    "--silence, --adjust, --trim, --threshold and --min-length need the MP3\n"
    "decoder libmpg123: a build without it (the Windows\n"
    "one) says so and exits with 2.\n"
    "\n"
    "Ctrl-C stops after the track or input in progress; a second one stops\n"
    "at once.\n"
    "Exit status: 0 done, 1 refused or failed, 2 usage error (nothing\n"
    "written), 130 stopped.\n";
// DEST is replaced once the join is done, which is why kCliJoinStopped can say that nothing was
// written, while a stopped split reports a count. The wording of --dry-run, --json, -n and -q is
// repeated from the other helps, so an edit to a shared option belongs in each of them.
constexpr char kCliJoinHelp[] =
    "Usage:\n"
    "  quarnel join --out DEST [--gapless] [--chapters] [--dry-run [--json]]\n"
    "               [-n] [-q]\n"
    "               INPUT INPUT [INPUT ...]\n"
    "\n"
    "Writes the audio of the INPUTs in the given order into DEST, after\n"
    "the first INPUT's ID3v2 tag; their other tags and header frames are\n"
    "left out. The INPUTs must be MPEG audio of one version, layer,\n"
    "sampling frequency and channel count. DEST's folder is made when\n"
    "missing; an existing DEST is replaced once the join is done. When\n"
    "the INPUTs' bit rates differ, DEST opens with a header frame for\n"
    "the whole stream. The first INPUT's ID3v2 tag loses the frames\n"
    "that describe that INPUT alone, as a split's tags leave them out\n"
    "of a track.\n"
    "\n"
    "Options:\n"
    "  --out DEST       the file to write\n"
    "  --gapless        the INPUTs are tracks of split --gapless: the\n"
    "                   frames each repeats of the one before are left\n"
    "                   out, so that DEST decodes to the source again;\n"
    "                   INPUTs where that cannot be done are joined as\n"
    "                   they are and named\n"
    "  --chapters       adds to DEST a table of contents (CTOC) and\n"
    "                   one chapter (CHAP) per INPUT, from its first\n"
    "                   sample in DEST to the next one's, in ms as a\n"
    "                   player counts them (exact with --gapless) and\n"
    "                   by the byte offset of its first frame in DEST,\n"
    "                   so that split --chapters gives the INPUTs back;\n"
    "                   titled with the INPUT's TIT2, else its file name\n"
    "                   without extension\n"
    "  --dry-run        writes nothing: lists each INPUT's start, end and\n"
    "                   length in DEST, then DEST's, after the checks\n"
    "                   that come before the first write\n"
    "  --json           with --dry-run, that list as one JSON document\n"
    "  -n, --no-clobber refuse the job, before anything is written, when a\n"
    "                   file that it would write exists\n"
    "  -q, --quiet      do not list the written files\n"
    "  -h, --help       this help\n"
    "\n"
    "Ctrl-C stops after the track or input in progress; a second one stops\n"
    "at once.\n"
    "Exit status: 0 done, 1 refused or failed, 2 usage error (nothing\n"
    "written), 130 stopped.\n";
// The REM line matters because INDEX counts 1/75 s and cannot hold every hundredth. A TIME of
// 10:00.50 is 37.5 CD frames past the second: frame 37 reads back as .49 and frame 38 as .51, so
// without the REM line the same time would not return.
constexpr char kCliCueHelp[] =
    "Usage:\n"
    "  quarnel cue SOURCE [TIME ...] [--cue IN] [--chapters] [-n] [-q]\n"
    "              [--dry-run [--json]] --out FILE.cue\n"
    "\n"
    "Writes a CUE sheet on SOURCE (which must be an MP3 that split\n"
    "takes) to FILE.cue, replacing it if it exists: one TRACK per TIME\n"
    "and per track start of the sheet IN, each with its exact time in a\n"
    "REM line, so that --cue reads the same times back. The tracks of\n"
    "IN keep its TITLEs and PERFORMERs; FILE.cue cannot be IN.\n"
    "\n"
    "A TIME is an offset from the start of the audio, the whole argument one\n"
    "of M:SS, M:SS.hh, H:MM:SS or H:MM:SS.hh (\"4:00\", \"10:00.50\",\n"
    "\"1:02:45\"; hundredths as two digits), in any order; 0:00 is the start,\n"
    "where the first track begins anyway.\n"
    "\n"
    "Options:\n"
    "  --cue IN         adds the track starts of the CUE sheet IN, with its\n"
    "                   TITLEs and PERFORMERs\n"
    "  --out FILE.cue   the sheet to write\n"
    "  --chapters       adds a TRACK at every chapter's start, its\n"
    "                   TITLE and PERFORMER the chapter's TIT2 and TPE1\n"
    "  --dry-run        writes nothing: lists the sheet's tracks, each with\n"
    "                   its number, start, end, length and title\n"
    "  --json           with --dry-run, that list as one JSON document\n"
    "  -n, --no-clobber refuse the job, before anything is written, when a\n"
    "                   file that it would write exists\n"
    "  -q, --quiet      do not list the written files\n"
    "  -h, --help       this help\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 usage error (nothing\n"
    "written), 130 stopped.\n";
// The sheet's track starts are the middles of the silences: one from 1:00 to 1:04 starts a track
// at 1:02. A silence that touches the start or the end of the audio is not inside it and gives no
// track, so the list can be longer than the sheet.
constexpr char kCliSilenceHelp[] =
    "Usage:\n"
    "  quarnel silence SOURCE [--threshold DB] [--min-length LENGTH]\n"
    "                  [--cue FILE] [--json] [-n] [-q]\n"
    "\n"
    "Lists the silences of SOURCE: number, start, end and length, on\n"
    "the timeline a player shows. A silence is what ffmpeg's\n"
    "silencedetect calls one: every sample of every channel below the\n"
    "threshold for at least the minimum length. The audio is decoded\n"
    "(libmpg123), in parallel.\n"
    "\n"
    "A LENGTH is seconds (\"2\", \"0.5\") or a TIME (M:SS, M:SS.hh, H:MM:SS\n"
    "or H:MM:SS.hh).\n"
    "\n"
    "Options:\n"
    "  --threshold DB   default -60 (dB of full scale)\n"
    "  --min-length LENGTH  default 2 (seconds)\n"
    "  --cue FILE       writes a CUE sheet with a track starting in the\n"
    "                   middle of each silence inside the audio, where\n"
    "                   split --silence cuts\n"
    "  --json           the list as one JSON document, times as\n"
    "                   {\"seconds\": S, \"samples\": N}, with the sheet\n"
    "                   written\n"
    "  -n, --no-clobber refuse the job, before anything is written, when a\n"
    "                   file that it would write exists\n"
    "  -q, --quiet      do not list the written files\n"
    "  -h, --help       this help\n"
    "\n"
    "silence needs the MP3 decoder libmpg123: a build without it (the\n"
    "Windows one) says so and exits with 2.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 usage error (nothing\n"
    "written), 130 stopped.\n";
// Second line of a usage error. It has no newline of its own, unlike the help texts it points to.
constexpr char kCliTryHelp[] = "Try 'quarnel --help'.";

// Usage errors: "quarnel: " and the text.
constexpr char kCliNoCommand[] = "no command given";
// One %s, the word as the user typed it. The quotes around it show an empty or blank word, which
// would otherwise vanish from the message.
constexpr char kCliUnknownCommand[] = "unknown command '%s'";
// "None" is allowed because plain `quarnel help` is the same as `quarnel --help`; two or more
// names are what this refuses.
constexpr char kCliHelpArguments[] = "help: give one command, or none";
// This and the next two texts match the three ways in which ParseArguments is documented to fail:
// an unknown option, a missing value, and a value given to a flag. Each takes one %s.
constexpr char kCliUnknownOption[] = "unknown option '%s'";
// Arises when the option is the last word, as in `split a.mp3 --out`. In `--out --json` nothing is
// missing: an option's value is taken as it is, so "--json" becomes the folder.
constexpr char kCliMissingValue[] = "option '%s' needs a value";
// Arises from the "=" form, as in `--json=1`. With a space, `--json 1`, the 1 is an ordinary
// argument instead.
constexpr char kCliFlagWithValue[] = "option '%s' takes no value";
// For words that the usage shows in the command's place, such as --version in `quarnel --version`,
// when they turn up among other arguments.
constexpr char kCliOnlyAsCommand[] = "'%s' stands alone, as the command";
// The command's name is part of the text, so nothing but "quarnel: " goes before it.
constexpr char kCliProbeArguments[] = "probe: give one file";
// Every split argument that is no TIME counts as a source, so `split 4:00 8:00` has two times and
// nothing to cut.
constexpr char kCliSplitNoSource[] = "split: no source file given";
// The accepted forms are listed here, in kCliAmbiguousTime and kCliBadLength in part, and in the
// split, cue and silence helps. A new form has to be added to all of them or the tool contradicts
// itself.
constexpr char kCliRefusedTime[] =
    "invalid time '%s': give M:SS, M:SS.hh, H:MM:SS or H:MM:SS.hh (e.g. "
    "4:00, 10:00.50, 1:02:45)";
// Kept apart from kCliRefusedTime because the input is nearly right: "1:30.5" could mean five
// tenths (1:30.50) or five hundredths (1:30.05). Guessing would move a cut by 0.45 s, so the user
// is asked.
constexpr char kCliAmbiguousTime[] =
    "ambiguous time '%s': give the hundredths as two digits (e.g. 1:30.50 or "
    "1:30.05)";
// A usage error of split, join and cue, where JSON describes the planned job. For probe and
// silence --json works by itself, so this text does not apply to them.
constexpr char kCliJsonWithDryRun[] = "--json goes with --dry-run";
// Applies to `--name ""` and `--name=`. An option that was given with an empty value and one that
// was not given both read as "" through ParsedArguments::Value; Has tells them apart.
constexpr char kCliEmptyName[] = "--name: empty template";
// A printf format, so each literal percent sign is doubled: %%file%% prints as %file%. The first
// %s is the whole template, the second the token in it that is not known: template "%disc% -
// %track%" gives "--name '%disc% - %track%': unknown token '%disc%': ...". The list must match the
// tokens that the split help describes.
constexpr char kCliUnknownToken[] =
    "--name '%s': unknown token '%s': the tokens are %%file%%, %%track%%, "
    "%%title%% and %%performer%%";
// The value goes in as %s, not %d, because the text refused may be no number at all, such as
// "two", or one out of range, such as "0" or "10".
constexpr char kCliBadDigits[] = "--digits: invalid number '%s': give 1 to 9";
// Concerns characters typed in the template itself. The same characters coming from a title or
// performer are not refused but become _, as the split help says, because the user did not choose
// them for a file name.
constexpr char kCliRefusedName[] =
    "--name '%s': a file name cannot hold \\ / : * ? \" < > |";
// --out has no default here: the sheet is a single named file, unlike split's tracks, whose folder
// falls back to the source's.
constexpr char kCliCueArguments[] =
    "cue: give a source file and --out FILE.cue";
// Catches the habit from split, where --out names a folder. %s is the path that was given.
constexpr char kCliCueOutIsFolder[] =
    "cue: --out '%s' is a folder: give FILE.cue";
// A usage error, raised for a command line that names no source of times at all. kCliNoCueTimes,
// nearly the same name, is a failure about a file, printed after "quarnel: FILE: ".
constexpr char kCliCueNoTimes[] =
    "cue: give one or more TIMEs, --cue IN or --chapters";
// Two inputs are the least that makes a join; --out is required so that the last input can never
// be mistaken for the destination.
constexpr char kCliJoinArguments[] =
    "join: give --out DEST and two or more input files";
constexpr char kCliSilenceArguments[] = "silence: give one file";
// These two options describe what a silence is, so they have no effect unless one of the three
// named options looks for silences. It is specific to split: the silence command takes them by
// themselves.
constexpr char kCliSilenceOptionsAlone[] =
    "split: --threshold and --min-length go with --silence, --adjust or --trim";
// Stands among the usage errors because the helps promise exit status 2 for it. %s is what was
// asked for, so that one text serves the silence command and split's decoder options alike.
constexpr char kCliNoDecoder[] =
    "%s is not available: this build has no MP3 decoder (libmpg123)";
// Full scale is 0 dB and each quieter level is negative: -60 dB is an amplitude of 10^(-60/20), a
// thousandth of full scale. A value above 0 would call every sample silent, hence the limit.
constexpr char kCliBadThreshold[] =
    "invalid threshold '%s': give dB of full scale, 0 or below (e.g. -50)";
// %s is the option that clashes, so --cue gives "split: --equal and --cue: --equal cuts the whole
// audio ...". One text covers each such pair.
constexpr char kCliEqualAlone[] =
    "split: --equal and %s: --equal cuts the whole audio into equal parts, "
    "alone";
// The smallest TIME is used as a length, not as a position: with 10:00 and 4:00 the track length
// is 4:00. Without a TIME there is no length to repeat.
constexpr char kCliEqualNeedsTime[] =
    "split: --equal needs a TIME: the length of each track";
// The first %s is the option, the second its value, as in "--min-track: invalid length 'x': ...".
// Several options take a LENGTH, so the option has to be named. The order of the two arguments
// matters, as both are strings and a swap would go unnoticed by the compiler.
constexpr char kCliBadLength[] =
    "%s: invalid length '%s': give seconds (2, 0.5) or a TIME (1:30, 1:30.50)";

// Failures: the WHAT after "quarnel: FILE: ".
constexpr char kCliCannotOpen[] = "cannot open";
// Like its neighbours it carries no colon: the ": REASON" part is added when the system gives a
// reason.
constexpr char kCliCannotRead[] = "cannot read";
constexpr char kCliCannotSplit[] =
    "cannot split";  // the source, read or refused
constexpr char kCliCannotWrite[] = "cannot write";
constexpr char kCliCannotDecode[] = "cannot decode";
constexpr char kCliCannotMakeFolder[] = "cannot make the folder";
// Belongs to --no-clobber. The promise in brackets holds as long as the check for existing files
// comes before the first write of the job.
constexpr char kCliExists[] = "exists (-n: nothing written)";
constexpr char kCliNoAudio[] = "no MPEG audio stream found";
// Differs from kCliNoAudio: an MPEG stream was found, but of another layer. Join's rule is that
// the inputs share one layer, not that the layer is III.
constexpr char kCliNotLayer3[] = "not MPEG Layer III audio (Layer I or II)";
// A frame's length is worked out from its bit rate, so a header that names none does not tell
// where the next frame begins.
constexpr char kCliFreeFormat[] =
    "free-format stream (its frames name no bit rate)";
// The limit is written into the text as a number; if the limit that names are checked against
// changes, this has to change with it.
constexpr char kCliNameTooLong[] = "file name longer than 259 characters";
// Dots are not among the characters that become _ in a title or performer, so a title like "..."
// would pass through unchanged; it is refused instead.
constexpr char kCliNameOfDots[] =
    "a title or performer of dots only makes no file name";
// Holds a bare %track%, so it must not be passed to printf as a format. In kCliUnknownToken the
// signs are doubled because that text is a format.
constexpr char kCliSameNames[] =
    "two tracks would get this name (put %track% in --name)";
// Again plain text: read as a format, %file% would begin with %f and take an argument that nobody
// passed. The hint differs from kCliSameNames because each source numbers its tracks from 1, so
// the number cannot tell two sources apart, while the source's name can.
constexpr char kCliSameNamesAcross[] =
    "tracks of two sources would get this name (put %file% in --name): nothing "
    "written";
// Can happen when the tracks go into the source's own folder, the default: a source "Live -
// 001.mp3" cut with --name "Live - %track%" would be its own first track.
constexpr char kCliNameIsSource[] = "a track would replace the source";
// Writing to a file that is still to be read would destroy it, so the job is refused.
constexpr char kCliDestinationIsInput[] = "the destination is also an input";
// "audio differs from the first input's: 22050 Hz, the first input
// 44100 Hz", with each property that differs.
constexpr char kCliFormatDiffers[] =
    "audio differs from the first input's: %s, the first input %s";
constexpr char kCliMpeg1[] = "MPEG 1";
constexpr char kCliMpeg2[] = "MPEG 2";
constexpr char kCliMpeg25[] = "MPEG 2.5";
constexpr char kCliLayer1[] = "Layer I";
constexpr char kCliLayer2[] = "Layer II";
constexpr char kCliLayer3[] = "Layer III";
// %d needs an int; the unit is part of the text, as in "44100 Hz".
constexpr char kCliHertz[] = "%d Hz";
constexpr char kCliMono[] = "mono";
constexpr char kCliStereo[] = "stereo";
// Carries its own spaces, so the pieces on either side need none: "Layer II" and "mono" become
// "Layer II and mono".
constexpr char kCliAnd[] = " and ";
constexpr char kCliSheetIsSource[] = "the sheet would replace the source";
// Refused because the sheet named by --cue supplies the titles and performers; replacing it would
// lose the original.
constexpr char kCliSheetIsInput[] =
    "the sheet would replace the sheet it reads";
constexpr char kCliNoCueTimes[] = "no track times to write";
constexpr char kCliSheetTooLarge[] = "too large to be a CUE sheet";
// The two-digit fields are minutes, seconds and CD frames. %d is the line of the sheet, so that
// the user can find it in an editor.
constexpr char kCliSheetBadIndex[] =
    "line %d: INDEX not written as INDEX nn mm:ss:ff";
// There is no matching text for minutes: mm:ss:ff has no hours field, so a long sheet counts on
// past 59, and 62:45:00 means 1:02:45.
constexpr char kCliSheetSeconds[] = "line %d: seconds above 59";
// A second has 75 CD frames, numbered 0 to 74. INDEX 01 03:20:37 is 200 s and 37/75 s, which
// rounds to 3:20.49; a frame of 75 would already be the next second.
constexpr char kCliSheetFrames[] = "line %d: frames above 74";
constexpr char kCliSheetTimeTooLarge[] = "line %d: time too large";
// A start at 00:00:00 makes no cut, since the first track begins there anyway. A sheet whose
// single track starts at 0 therefore has nothing to split by.
constexpr char kCliSheetNoTrackStart[] =
    "no track start after the beginning of the audio";
// The variant for a sheet that names several FILEs: tracks of the later ones are not counted, so
// the plain text above could look wrong to a user who sees them in the sheet.
constexpr char kCliSheetNoTrackStartFirstFile[] =
    "no track start after the beginning of its first FILE's audio";
constexpr char kCliNoChapters[] = "no chapters (ID3v2 CHAP frames) found";
// This and kCliNoSilenceToSplit are failures, one for a sheet and one for tracks. When split has
// other cuts to make, the case is the warning kCliNoInnerSilence instead, and the job goes on.
constexpr char kCliNoSilenceCuts[] =
    "no silence inside the audio: no sheet written";
constexpr char kCliNoSilenceToSplit[] =
    "no silence inside the audio: no track written";
// The quotes are part of the text and %s is the FILE whose tracks are used.
constexpr char kCliSheetSeveralFiles[] =
    "names more than one FILE; only the tracks of \"%s\" count";

// Notices that do not fail the job.
constexpr char kCliTimePastEnd[] =
    "warning: time %s is at or past the end of the audio (%s); it starts no "
    "track";
// The LAME header stores the delay in 12 bits, so at most 4,095 samples can be skipped, about
// three and a half frames of 1,152. A start whose needed frames reach back further keeps some
// extra samples.
constexpr char kCliInexactStarts[] =
    "warning: the start of track %s is not sample-exact: the frames it needs "
    "reach further back than the LAME header's delay can skip";
// The start's skip and the track's end fall in one frame here. The decoders differ in how they
// treat it, so the text names both, and the fault heard depends on the player.
constexpr char kCliShortTracks[] =
    "warning: track %s ends in the frame where the samples its start skips "
    "end: ffmpeg plays the samples of that frame before its start too "
    "(mpg123 plays it exactly)";
// The mildest of the notices on starts: the samples are in the right place and differ by at most
// the lowest bit in mpg123.
constexpr char kCliRoundedStarts[] =
    "warning: track %s: mpg123 may play a few samples 1 LSB off: no frame "
    "that can open it meets mpg123's synthesis where the source's frame "
    "does (ffmpeg plays it exactly)";
// The first frame is rebuilt to hold its own main data, at a higher bit rate where needed. Layer
// III's table ends at 320 kbps, about 1,044 bytes per frame at 44,100 Hz, so a larger need cannot
// be met.
constexpr char kCliUnrebuiltStarts[] =
    "warning: track %s: mpg123 does not play its start exactly: no bit rate "
    "holds the main data that its first frame needs (ffmpeg plays it "
    "exactly)";
// The job still succeeds: the input is joined whole, so repeated frames, if it has them, stay in
// DEST and are heard at the seam.
constexpr char kCliNotGapless[] =
    "warning: input %s joined as it is, not sample-exact: it has no LAME "
    "header, or it does not start with the frames that the input before it "
    "ends with";
// For a warning whose text comes from elsewhere. The texts around it already begin with this word,
// so putting it before one of them would print it twice.
constexpr char kCliWarning[] = "warning: ";
// A chapter can give both a byte offset and a time; the time is the fallback, so the chapter still
// makes its cut.
constexpr char kCliChapterOffsetPastEnd[] =
    "warning: chapter '%s' gives a byte offset past the audio: its start "
    "time counts";
// Tracks never overlap: a chapter from 0:00 to 5:10 followed by one that starts at 5:00 becomes a
// track that ends at 5:00.
constexpr char kCliChapterOverlaps[] =
    "warning: chapter '%s' runs into the next: its track ends where the next "
    "begins";
// The order of the arguments carries meaning: the first %s is the one that is dropped, the second
// the one whose title and performer the track keeps. Swapped, the message would name the wrong
// one.
constexpr char kCliSameStart[] =
    "warning: '%s' starts where '%s' does: one track, with the texts of the "
    "second";
constexpr char kCliNoInnerSilence[] =
    "warning: no silence inside the audio: --silence adds no cut";
// Two frames are 2,304 samples in MPEG 1 Layer III, about 52 ms at 44,100 Hz. Such a track is
// still written; the text points to the option that avoids it.
constexpr char kCliTinyTracks[] =
    "warning: track %s is shorter than two frames: some players and taggers do "
    "not "
    "take it for MP3 (--min-track merges it)";
// From --adjust: %s is the time as the user, sheet or chapter gave it, and that time is still cut
// at.
constexpr char kCliNoSilenceNear[] =
    "warning: no silence near %s: the cut stays there";
// Written as it is, from the signal handler.
constexpr char kCliStopping[] =
    "quarnel: stopping after the track in progress; press Ctrl-C again to "
    "stop now";
// Has the "quarnel: " prefix built in, like kCliStopping: a signal handler may not call printf, so
// the line has to be complete before the signal comes.
constexpr char kCliStoppingAtOnce[] = "quarnel: stopping; nothing is written";
// %d counts the tracks finished before the stop; these stay on disk, so the user needs the number.
constexpr char kCliStopped[] = "stopped; tracks written: %d";
constexpr char kCliJoinStopped[] = "stopped; nothing written";

// probe's report.
constexpr char kCliProbeBitRate[] = "Bit Rate: %d kbps";
// This and the estimate below take the same single %lld, so the code can choose between them and
// pass the same argument. The argument must be a long long; a plain int would be undefined
// behaviour.
constexpr char kCliProbeAverageBitRate[] =
    "Bit Rate: variable, %lld kbps on average";
// "About" marks a figure worked out from sampled frames instead of read from the header frame, and
// kCliProbeFramesEstimate does the same for the frame count.
constexpr char kCliProbeAverageBitRateEstimate[] =
    "Bit Rate: variable, about %lld kbps on average";
constexpr char kCliProbeFrames[] = "Frames: %lld";
constexpr char kCliProbeFramesEstimate[] = "Frames: about %lld";
// The index is the position of the bit rate in the table for the stream's version and layer: in
// MPEG 1 Layer III 128 kbps is index 9, while index 9 in MPEG 2 Layer III is 80 kbps. A variable
// stream has no single index, so the frame count takes its place.
constexpr char kCliProbeBitRateIndex[] = "Bitrate Index: %d";
// A byte offset in the file, counted from 0, and a long long because files can pass 2 GiB.
constexpr char kCliProbeFirstFrame[] = "First Frame: %lld";
constexpr char kCliProbeTag[] = "ID3v1 Tag: %s";
// %s is the formatted time and %lld the size of the audio in bytes: at 128 kbps, 16,000 bytes a
// second, 4:00 is 3,840,000 bytes. The two variants below take the same arguments in the same
// order; keep the three alike when changing one.
constexpr char kCliProbeLength[] = "Audio Length: %s (%lld bytes)";
constexpr char kCliProbeLengthFromHeaderFrame[] =
    "Audio Length: %s (%lld bytes), from the header frame";
constexpr char kCliProbeLengthEstimate[] =
    "Audio Length: about %s (%lld bytes), estimated from sampled bit rates";
// Three arguments: the time as text, then delay and padding as ints, in samples. The length is
// already less both, so they explain the difference from the audio length and are not to be taken
// off again.
constexpr char kCliProbeDecodedLength[] =
    "Decoded Length: %s (LAME header: delay %d, padding %d samples)";
constexpr char kCliProbeChapters[] = "Chapters: %lld";
constexpr char kCliYes[] = "yes";
constexpr char kCliNo[] = "no";

#endif  // QUARNEL_CLI_CLI_MESSAGES_H_
