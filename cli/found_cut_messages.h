/*
 * Wording kept as constexpr char arrays, some of them format strings whose placeholders must agree
 * in number and order with the arguments cli/found_cuts.cc passes.
 */
#ifndef QUARNEL_CLI_FOUND_CUT_MESSAGES_H_
#define QUARNEL_CLI_FOUND_CUT_MESSAGES_H_

// The texts of the command line's chapters and silences
// (cli/found_cuts.h). Those that follow "quarnel: FILE: " are lower case.

constexpr char kCliCannotOpen[] = "cannot open";
constexpr char kCliCannotRead[] = "cannot read";
constexpr char kCliCannotWrite[] = "cannot write";
constexpr char kCliCannotDecode[] = "cannot decode";
constexpr char kCliNoLayer3[] = "no MPEG Layer III audio stream found";
constexpr char kCliNoChapters[] = "no chapters (ID3v2 CHAP frames) found";
// Put before each chapter note; the two warnings below reach Warn without it, so they carry the
// word themselves.
constexpr char kCliWarning[] = "warning: ";
constexpr char kCliChapterOffsetPastEnd[] =
    "warning: chapter '%s' gives a byte offset past the audio: its start "
    "time counts";
constexpr char kCliNoSilenceNear[] =
    "warning: no silence near %s: the cut stays there";
// With --cue, reported after any silences are listed; the command then returns kExitFailed.
constexpr char kCliNoSilenceCuts[] = "no silence inside the audio: no sheet written";
constexpr char kCliNoDecoder[] =
    "quarnel: %s is not available: this build has no MP3 decoder (libmpg123)";
constexpr char kCliBadThreshold[] =
    "quarnel: refused threshold '%s': give dB of full scale, 0 or below "
    "(e.g. -50)";
// Option name first, then its value: "--min-length 0" gives "refused --min-length '0'".
constexpr char kCliBadLength[] =
    "quarnel: refused %s '%s': give seconds (2, 0.5) or minutes:seconds "
    "(1:30.5)";
constexpr char kCliSilenceOptionsAlone[] =
    "quarnel split: --threshold and --min-length go with --silence or "
    "--adjust";
constexpr char kCliSilenceArguments[] = "quarnel silence: give one file";
// Passed to printf with a long long; the caller ends the line.
constexpr char kCliProbeChapters[] = "Chapters: %lld";

#endif  // QUARNEL_CLI_FOUND_CUT_MESSAGES_H_
