// quarnel: the command-line companion of the desktop program, over the same
// engines. See kCliHelp for its commands, cli/commands.h for their table.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/message_format.h"
#include "base/reasons.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/console_run.h"
#include "cli/report.h"
#include "platform/output_file.h"

namespace {

// The words that ask for the help in place of a command.
bool IsHelp(const std::string& word) {
  return word == "--help" || word == "-h" || word == "help";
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
  if (args.empty()) return UsageError(kCliNoCommand);
  // Only as the command: anywhere else they are an option's value or a
  // usage error, never a reason to ignore the rest of the line.
  if (IsHelp(args[0])) {
    return HelpCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (args[0] == "--version") {
    if (args.size() > 1)
      return UsageError(MessageWith(kCliOnlyAsCommand, args[0]));
    printf("%s\n", kCliVersion);
    return kExitDone;
  }

  const Command* command = FindCommand(args[0]);
  if (command == nullptr)
    return UsageError(MessageWith(kCliUnknownCommand, args[0]));
  InstallInterruptHandler();
  // What the system refuses a job (memory, or a thread where one is
  // needed) ends it in one line; the unwinding has closed its outputs,
  // which removes their temporary files, and freed what it held.
  try {
    return command->run(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const std::bad_alloc&) {
    Fail(command->name, kReasonNoMemory);
  } catch (const std::system_error& e) {
    Fail(command->name, e.code().message());
  }
  RemoveUnfinishedOutputs();
  return kExitFailed;
}
