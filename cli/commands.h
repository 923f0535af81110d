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

// Reads a command's words against its `specs` into `parsed`, and prints
// `help` (the command's whole help) when they ask for it. -1 to go on, else
// the exit status: a usage error, its message printed, or done after the
// help.
int ReadCommandLine(const std::vector<std::string>& args,
                    const OptionSpec* specs, size_t spec_count,
                    const char* help, ParsedArguments* parsed);
template <size_t N>
int ReadCommandLine(const std::vector<std::string>& args,
                    const OptionSpec (&specs)[N], const char* help,
                    ParsedArguments* parsed) {
  return ReadCommandLine(args, specs, N, help, parsed);
}

int HelpCommand(const std::vector<std::string>& args);
int ProbeCommand(const std::vector<std::string>& args);
int SplitCommand(const std::vector<std::string>& args);
int JoinCommand(const std::vector<std::string>& args);
int CueCommand(const std::vector<std::string>& args);
int SilenceCommand(const std::vector<std::string>& args);

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
  const char* help;  // the command's whole help
};

// Every command, help included; null when there is none of that name.
const Command* FindCommand(const std::string& name);

#endif  // QUARNEL_CLI_COMMANDS_H_
