#pragma once

#include "cli/command.hpp"
#include "platform/random.hpp"

namespace brak::app {

// The program's command tree: root `brak` with the global flag `prime` (-p) and the subcommands `gen`
// and `comb`. Not yet set up. The gen handler draws from source, which must outlive the tree.
[[nodiscard]] cli::Command command_tree(platform::RandomSource& source);

}  // namespace brak::app
