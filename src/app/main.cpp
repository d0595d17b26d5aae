#include <string>
#include <vector>

#include "app/command_table.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/parse.hpp"
#include "platform/random.hpp"
#include "platform/ulid.hpp"

int main(int argc, char** argv) {
  // The one random source of the run: every draw below main comes from it.
  brak::platform::RandomSource random = brak::platform::kernel_random_source();
  brak::platform::seed_default_generator(random);
  brak::cli::Command root = brak::app::command_tree(random);
  brak::cli::setup(root);
  const std::vector<std::string> arguments(argv, argv + argc);
  brak::cli::parse(root, arguments);
  // Lost output (a full disk, a closed descriptor) must not end as a success.
  return brak::cli::finish_output(0);
}
