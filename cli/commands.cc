/*
 * Ties each command name to its function and help text, and finds the entry for a name.
 */
#include "cli/commands.h"

#include "cli/cli_messages.h"

namespace {

const Command kCommands[] = {
    {"probe", ProbeCommand, kCliProbeHelp},
    {"split", SplitCommand, kCliSplitHelp},
    {"join", JoinCommand, kCliJoinHelp},
    {"cue", CueCommand, kCliCueHelp},
    {"silence", SilenceCommand, kCliSilenceHelp},
    {"help", HelpCommand, kCliHelp},
};

}  // namespace

// Matches the exact name, case included; the result points into the static table, so nobody frees
// it.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}
