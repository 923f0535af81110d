#ifndef QUARNEL_CLI_COMMANDS_H_
#define QUARNEL_CLI_COMMANDS_H_

#include <string>
#include <vector>

#include "cli/arguments.h"

// The commands of quarnel. Each takes the words after its name and returns
// the program's exit status.

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;       // a refused source, a failed run
constexpr int kExitUsage = 2;        // a wrong command line; nothing done
constexpr int kExitInterrupted = 130;

// The options that every command that writes takes, and the help's.
constexpr OptionSpec kNoClobber = {"--no-clobber", false, "-n"};
constexpr OptionSpec kQuiet = {"--quiet", false, "-q"};
constexpr OptionSpec kHelp = {"--help", false, "-h"};

// "quarnel: TEXT" on standard error.
void Say(const std::string& text);
// "quarnel: FILE: WHAT[: REASON]"; returns kExitFailed.
int Fail(const std::string& file, const std::string& what, const std::string& reason = "");
// Prints a usage error and the hint to --help on standard error; returns
// kExitUsage.
int UsageError(const std::string& message);
// True when `parsed` asks for the help, which has then been printed.
bool PrintedHelp(const ParsedArguments& parsed);

int ProbeCommand(const std::vector<std::string>& args);
int SplitCommand(const std::vector<std::string>& args);
int JoinCommand(const std::vector<std::string>& args);
int CueCommand(const std::vector<std::string>& args);

#endif  // QUARNEL_CLI_COMMANDS_H_
