// quarnel help [COMMAND], --help, -h; and --help after a command.

#include <cstdio>

#include "base/message_format.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/report.h"

// Returns -1 when the caller should go on, else the exit status. Parsing comes first, so a bad
// option is reported even beside --help.
int ReadCommandLine(const std::vector<std::string>& args,
                    const OptionSpec* specs, size_t spec_count,
                    const char* help, ParsedArguments* parsed) {
  std::string error;
  if (!ParseArguments(args, specs, spec_count, parsed, &error))
    return UsageError(error);
  if (!parsed->Has("--help")) return -1;
  fputs(help, stdout);
  return kExitDone;
}

int HelpCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    fputs(kCliHelp, stdout);
    return kExitDone;
  }
  // The name is looked up before the arguments are counted, so an unknown command is the error
  // reported even when more words follow it.
  const Command* command = FindCommand(args[0]);
  if (command == nullptr)
    return UsageError(MessageWith(kCliUnknownCommand, args[0]));
  if (args.size() > 1) return UsageError(kCliHelpArguments);
  fputs(command->help, stdout);
  return kExitDone;
}
