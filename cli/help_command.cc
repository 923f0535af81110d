// quarnel help, --help, -h; and --help after a command.

#include <cstdio>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/report.h"

bool PrintedHelp(const ParsedArguments& parsed) {
  if (!parsed.Has("--help")) return false;
  fputs(kCliHelp, stdout);
  return true;
}

int HelpCommand(const std::vector<std::string>&) {
  fputs(kCliHelp, stdout);
  return kExitDone;
}
