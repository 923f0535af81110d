// quarnel: the command-line companion of the desktop program, over the same
// engines. See kCliHelp for its commands.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/message_format.h"
#include "base/messages.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console_run.h"
#include "cli/found_cuts.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
};

const Command kCommands[] = {
    {"probe", ProbeCommand},
    {"split", SplitCommand},
    {"join", JoinCommand},
    {"cue", CueCommand},
    {"silence", SilenceCommand},
};

bool AsksFor(const std::vector<std::string>& args, const char* option) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == option) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Paths arrive and leave in the active code page, UTF-8 by the manifest:
  // the console has to show them in the same one.
  SetConsoleOutputCP(GetACP());
#endif
  BufferOutputIntoDevices();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (AsksFor(args, "--help")) {
    fputs(kCliHelp, stdout);
    return kExitDone;
  }
  if (AsksFor(args, "--version")) {
    printf("%s\n", kCliVersion);
    return kExitDone;
  }
  if (args.empty()) return UsageError(kCliNoCommand);

  for (const Command& command : kCommands) {
    if (args[0] == command.name) {
      InstallInterruptHandler();
      return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }
  return UsageError(MessageWith(kCliUnknownCommand, args[0]));
}
