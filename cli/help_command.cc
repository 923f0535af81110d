// quarnel help [COMMAND], --help, -h; and --help after a command.

#include <cstdio>

#include "base/message_format.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/report.h"

bool PrintedHelp(const ParsedArguments& parsed, const char* help) {
  if (!parsed.Has("--help")) return false;
  fputs(help, stdout);
  return true;
}

int HelpCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    fputs(kCliHelp, stdout);
    return kExitDone;
  }
  const Command* command = FindCommand(args[0]);
  if (command == nullptr)
    return UsageError(MessageWith(kCliUnknownCommand, args[0]));
  if (args.size() > 1) return UsageError(kCliHelpArguments);
  fputs(command->help, stdout);
  return kExitDone;
}
