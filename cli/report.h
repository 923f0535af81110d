#ifndef QUARNEL_CLI_REPORT_H_
#define QUARNEL_CLI_REPORT_H_

#include <string>

// Every message of the command line goes out here, on standard error, one
// line each, "quarnel: " first; what a command produces (reports, listed
// files, the help) goes to standard output. The exit statuses are these.

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // a refused source, a failed run
constexpr int kExitUsage = 2;   // a wrong command line; nothing done
constexpr int kExitInterrupted = 130;

// "quarnel: TEXT".
void Say(const std::string& text);
// "quarnel: FILE: TEXT", a notice that does not fail the job.
void Warn(const std::string& file, const std::string& text);
// "quarnel: FILE: WHAT[: REASON]"; returns kExitFailed.
int Fail(const std::string& file, const std::string& what,
         const std::string& reason = "");
// "quarnel: MESSAGE" and the hint to --help; returns kExitUsage.
int UsageError(const std::string& message);

#endif  // QUARNEL_CLI_REPORT_H_
