#include "cli/page_command.hpp"

#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"

namespace brak::cli::detail {

void print_page_for_command(const Command& builtin, PrintPage print_page) {
  const Command* owner = builtin.parent;
  if (builtin.args.empty()) {
    if (owner != nullptr) print_page(*owner);
    return;
  }
  // The subcommand found is the record stored in the owner's list, as declared.
  if (owner != nullptr) {
    for (const Command& sub : owner->commands) {
      if (sub.name == builtin.args.front()) {
        print_page(sub);
        return;
      }
    }
  }
  print("Invalid command: " + escape_text(join(builtin.args)));
}

}  // namespace brak::cli::detail
