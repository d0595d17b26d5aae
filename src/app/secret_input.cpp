#include "app/secret_input.hpp"

#include <brak/brak.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/prompt.hpp"
#include "app/terminal_lines.hpp"

namespace brak::app {

using brak::max_secret_bytes;

namespace {

[[nodiscard]] std::unexpected<Error> read_error(int error) {
  return fail(std::string("error reading standard input: ") + std::strerror(error));
}

// To the end of input, up to max_secret_bytes + 2 bytes, enough to tell a secret and its line feed
// from a longer input. The bytes go straight into the clearing string.
Result<SecretString> read_bounded(int fd) {
  constexpr std::size_t most = max_secret_bytes + 2;
  constexpr std::size_t block = 65536;
  SecretString text;
  while (text.size() < most) {
    const std::size_t at = text.size();
    const std::size_t want = std::min(block, most - at);
    text.resize(at + want);
    const ssize_t got = ::read(fd, text.data() + at, want);
    text.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_error(errno);
    }
  }
  return text;
}

}  // namespace

Result<SecretString> read_secret(int fd, bool raw) {
  Result<SecretString> text;
  if (::isatty(fd) == 1) {
    {
      TerminalLines terminal(fd, false, "Secret: ");
      if (terminal.error() != 0) return read_error(terminal.error());
      SecretString line;
      // One byte past the limit is enough to refuse the secret as too long.
      const auto read = terminal.read_line(line, max_secret_bytes);
      if (!read) return std::unexpected(read.error());
      text = std::move(line);
    }
    // The line feed that was not shown.
    write_prompt("\n");
  } else {
    text = read_bounded(fd);
  }
  if (!text) return text;
  if (!raw && text->ends_with('\n')) text->pop_back();
  if (text->size() > max_secret_bytes) {
    return fail("secret is longer than " + std::to_string(max_secret_bytes) + " bytes");
  }
  if (text->ends_with('\0')) return fail("secret ends in a zero byte, which shares cannot keep");
  return text;
}

}  // namespace brak::app
