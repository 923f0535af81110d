#ifndef QUARNEL_CLI_COMMANDS_H_
#define QUARNEL_CLI_COMMANDS_H_

#include <string>
#include <vector>

#include "cli/arguments.h"

// The commands of quarnel, a file each (cli/<name>_command.cc). Each takes
// the words after its name and returns the program's exit status
// (cli/report.h).

// The options that every command that writes takes, and the help's.
constexpr OptionSpec kNoClobber = {"--no-clobber", false, "-n"};
constexpr OptionSpec kQuiet = {"--quiet", false, "-q"};
constexpr OptionSpec kHelp = {"--help", false, "-h"};

// True when `parsed` asks for the help, which has then been printed.
bool PrintedHelp(const ParsedArguments& parsed);

int HelpCommand(const std::vector<std::string>& args);
int ProbeCommand(const std::vector<std::string>& args);
int SplitCommand(const std::vector<std::string>& args);
int JoinCommand(const std::vector<std::string>& args);
int CueCommand(const std::vector<std::string>& args);
int SilenceCommand(const std::vector<std::string>& args);

#endif  // QUARNEL_CLI_COMMANDS_H_
