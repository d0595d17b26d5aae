#include <signal.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/command_table.hpp"
#include "app/hardening.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/parse.hpp"
#include "platform/random.hpp"
#include "runtime/fatal_fault.hpp"
#include "runtime/secret_memory.hpp"

namespace {

int run(int argc, char** argv) {
  // Before anything is read: no core file, no page in swap, and the stack cleared on the way out.
  brak::app::harden_process();
  brak::app::clear_at_exit();
  // Past a file-size limit a write fails with EFBIG and the run ends with the output error, rather than
  // being killed halfway through a share line.
  ::signal(SIGXFSZ, SIG_IGN);
  // A reader that closes early ends the run by SIGPIPE only once every copy of the secret is cleared.
  brak::app::catch_broken_pipe();
  std::vector<std::string> arguments(argv, argv + argc);
  brak::app::clear_argument_vector(argc, argv);
  // The one random source of the run: every draw below main comes from it.
  brak::platform::RandomSource random = brak::platform::kernel_random_source();
  brak::cli::Command root = brak::app::command_tree(random);
  brak::cli::setup(root);
  // parse clears the arguments on every way out, a refusal included, and gives the status to end with.
  return brak::cli::parse(root, std::move(arguments));
}

}  // namespace

int main(int argc, char** argv) {
  // An allocation that fails in a handler is the handler's error; anywhere else it ends here, with the
  // fatal-fault report and nothing on standard output.
  try {
    const int status = run(argc, argv);
    brak::app::clear_after_run();
    return status;
  } catch (const std::bad_alloc&) {
    brak::fatal_fault("out of memory");
  } catch (const std::length_error&) {
    brak::fatal_fault("out of memory");
  }
}
