/*
 * Writes a prompt to standard error, giving up silently on failure.
 */
#include "app/prompt.hpp"

#include <unistd.h>

#include <cerrno>

namespace brak::app {

void write_prompt(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(STDERR_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    // After a short write, the loop sends the rest.
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace brak::app
