#ifndef QUARNEL_CLI_COMMANDS_H_
#define QUARNEL_CLI_COMMANDS_H_

#include <string>
#include <vector>

// The commands of quarnel. Each takes the words after its name and returns
// the program's exit status.

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;       // a refused source, a failed run
constexpr int kExitUsage = 2;        // a wrong command line; nothing done
constexpr int kExitInterrupted = 130;

// Prints a usage error and the hint to --help on standard error; returns
// kExitUsage.
int UsageError(const std::string& message);

int ProbeCommand(const std::vector<std::string>& args);
int SplitCommand(const std::vector<std::string>& args);
int JoinCommand(const std::vector<std::string>& args);
int CueCommand(const std::vector<std::string>& args);

#endif  // QUARNEL_CLI_COMMANDS_H_
