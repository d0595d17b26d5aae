#pragma once

#include "cli/command.hpp"

namespace brak::app {

// The program's command tree: root `brak` with the global flag `prime` (-p) and the subcommands `gen`
// and `comb`. Not yet set up.
[[nodiscard]] cli::Command command_tree();

}  // namespace brak::app
