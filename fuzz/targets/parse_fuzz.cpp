// The framework's decision on the program's own command tree, in process, for argument vectors cut from
// the input at NUL bytes. `cli::detail::dispatch` does everything `parse` does but end the process, and
// returns the ending that `parse` carries out. Every run must leave standard error empty (it is captured
// per run) and end either where `parse` returns or with status 0, or with status 1 and one line that is
// one of the framework's refusals or its callback-error line.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.hpp"
#include "cli/command.hpp"
#include "cli/escape.hpp"
#include "cli/parse.hpp"
#include "fuzz_check.hpp"
#include "platform/atoi.hpp"
#include "platform/random.hpp"
#include "runtime/error.hpp"

namespace {

constexpr std::string_view target = "parse_fuzz";
// Bounds that keep one run short: the command line, and the work that a gen handler may be asked for.
constexpr std::size_t max_arguments = 24;
constexpr std::size_t max_argument_bytes = 512;
constexpr std::int32_t max_shares = 12;

int real_stderr = -1;
int captured_stderr = -1;

void set_up_once() {
  // Standard input /dev/null: comb without arguments reads its lines from there. Output is discarded.
  const int null_in = ::open("/dev/null", O_RDONLY);
  const int null_out = ::open("/dev/null", O_WRONLY);
  if (null_in < 0 || null_out < 0 || ::dup2(null_in, 0) < 0 || ::dup2(null_out, 1) < 0) std::abort();
  ::close(null_in);
  ::close(null_out);
  // Sanitizer reports must reach the real standard error while descriptor 2 is being captured.
  real_stderr = ::dup(2);
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(real_stderr)));
  captured_stderr = ::memfd_create("parse_fuzz_stderr", 0);
  if (real_stderr < 0 || captured_stderr < 0) std::abort();
  ::setenv("VCOLORS", "never", 1);
}

[[noreturn]] void fault(const std::string& what) {
  std::fflush(stderr);
  ::dup2(real_stderr, 2);
  brak::fuzz::fault(target, what);
}

// The program's tree, with the gen handler refusing share counts that would make one run slow; the
// refusal goes through the same callback-error path as every handler error.
brak::cli::Command bounded_tree() {
  // Shares are made from the kernel's bytes, as the program makes them.
  static brak::platform::RandomSource random = brak::platform::kernel_random_source();
  brak::cli::Command root = brak::app::command_tree(random);
  for (brak::cli::Command& command : root.commands) {
    if (command.name != "gen") continue;
    command.execute = [real = command.execute](brak::cli::Command chosen) -> brak::Status {
      if (chosen.args.size() >= 2) {
        const auto minimum = brak::platform::atoi(chosen.args[0]);
        const auto shares = brak::platform::atoi(chosen.args[1]);
        if (minimum && shares && (*minimum > max_shares || *shares > max_shares)) {
          return brak::fail("fuzz bound: more shares than this target makes");
        }
      }
      return real(std::move(chosen));
    };
  }
  brak::cli::setup(root);
  return root;
}

std::string read_captured() {
  std::string text;
  char buffer[4096];
  ::lseek(captured_stderr, 0, SEEK_SET);
  for (;;) {
    const ssize_t got = ::read(captured_stderr, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Whether text is one of the arguments as a message echoes it: escaped.
bool is_argument(std::string_view text, const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (brak::cli::escape_text(arguments[i]) == text) return true;
  }
  return false;
}

// The refusal line (without its line feed) is one that the framework writes for this tree.
bool known_refusal(std::string_view line, const std::vector<std::string>& arguments) {
  if (line.starts_with("cli execution error: ")) return line.size() > 21;
  if (line.starts_with("Failed to parse flag `")) {
    for (const std::string_view tail :
         {"`: Missing argument for `prime`", "`: The argument `prime` accept only one value!",
          "`: Missing argument for `threshold`", "`: The argument `threshold` accept only one value!"}) {
      if (line.ends_with(tail)) {
        const std::string_view written = line.substr(22, line.size() - 22 - tail.size());
        return is_argument(written, arguments);
      }
    }
    return false;
  }
  for (const std::string_view name : {"brak", "gen", "comb", "help", "man"}) {
    const std::string head = "Command `" + std::string(name) + "` ";
    if (!line.starts_with(head)) continue;
    const std::string_view rest = line.substr(head.size());
    if (rest == "needs at least 2 arguments") return name == "gen";
    if (rest.starts_with("has no subcommand `") && rest.ends_with("`") && rest.size() >= 20) {
      return name == "brak" && is_argument(rest.substr(19, rest.size() - 20), arguments);
    }
    if (rest.starts_with("has no flag `") && rest.ends_with("`") && rest.size() >= 14) {
      return is_argument(rest.substr(13, rest.size() - 14), arguments);
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (set_up_once(), true);
  static_cast<void>(ready);

  std::vector<std::string> arguments{"brak"};
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view word = rest.substr(0, end);
    if (word.size() > max_argument_bytes || arguments.size() > max_arguments) return 0;
    arguments.emplace_back(word);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  ::ftruncate(captured_stderr, 0);
  ::lseek(captured_stderr, 0, SEEK_SET);
  std::fflush(stderr);
  ::dup2(captured_stderr, 2);
  std::optional<brak::cli::detail::Exit> ending;
  {
    brak::cli::Command root = bounded_tree();
    ending = brak::cli::detail::dispatch(root, arguments);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(real_stderr, 2);
  const std::string err = read_captured();

  if (!err.empty()) fault("text on standard error: " + err);
  if (!ending) return 0;
  if (ending->status == 0) {
    if (!ending->message.empty()) fault("status 0 with a message: " + ending->message);
    return 0;
  }
  if (ending->status != 1) fault("exit status " + std::to_string(ending->status));
  const std::string_view line = ending->message;
  if (line.empty()) fault("refusal without its line");
  // Echoed arguments are escaped, so no line feed may appear inside the line.
  if (line.find('\n') != std::string_view::npos) fault("refusal of more than one line: " + ending->message);
  if (!known_refusal(line, arguments)) fault("unknown refusal: " + ending->message);
  return 0;
}
