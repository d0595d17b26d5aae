#include "app/share_input.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/prompt.hpp"
#include "app/terminal_lines.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::app {

namespace {

using brak::max_share_input;
using brak::max_share_line;

// Clears the read buffer, which held share text, on every way out.
struct ClearedBuffer {
  std::array<char, 65536> bytes{};
  ~ClearedBuffer() { secure_clear(bytes.data(), bytes.size()); }
};

// Share text fed to the library's reader, with the errors of the reading as values.
struct ReaderFeed {
  brak::ShareReader& reader;
  [[nodiscard]] Status feed(std::string_view bytes) {
    if (auto fed = reader.feed(bytes); !fed) return fail(fed.error().message);
    return {};
  }
  [[nodiscard]] bool take_line(std::string_view line) { return reader.take_line(line); }
  [[nodiscard]] Status finish() { return {}; }  // the reader ends its last line in its own finish
};

// The share lines typed or pasted at a terminal, a whole line at a time and without the terminal's line
// limit (terminal_lines.hpp). An empty line ends them, as does the end of input; a line that is not a
// share is refused with a word and typed again, so that one slip does not lose every line before it.
template <typename Feed>
Status read_terminal_share_lines(int fd, Feed& lines) {
  TerminalLines terminal(fd, true, "Enter share lines, then an empty line:\n");
  if (terminal.error() != 0) {
    return fail(std::string("error reading standard input: ") + std::strerror(terminal.error()));
  }
  SecretString line;
  std::size_t total = 0;
  for (;;) {
    const auto read = terminal.read_line(line, max_share_line + 64);
    if (!read) return std::unexpected(read.error());
    total += line.size() + 1;
    if (total > max_share_input) {
      return fail("share input is longer than " + std::to_string(max_share_input) + " bytes");
    }
    if (brak::ShareReader::is_blank(line)) break;
    if (!lines.take_line(line)) write_prompt("not a share line; enter it again\n");
    if (*read == TerminalLines::End::input) break;
  }
  return {};
}

// Feeds the share lines of fd to lines (the library's reader); an error of the
// reading, or nothing once every line has passed.
template <typename Feed>
Status read_share_lines(int fd, Feed& lines) {
  if (::isatty(fd) == 1) return read_terminal_share_lines(fd, lines);
  ClearedBuffer buffer;
  std::size_t total = 0;
  while (true) {
    const ssize_t got = ::read(fd, buffer.bytes.data(), buffer.bytes.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // No standard input at all (a closed descriptor) holds no share.
      if (errno == EBADF && total == 0) break;
      return fail(std::string("error reading standard input: ") + std::strerror(errno));
    }
    if (auto fed = lines.feed(std::string_view(buffer.bytes.data(), static_cast<std::size_t>(got))); !fed) {
      return fed;
    }
    total += static_cast<std::size_t>(got);
  }
  return lines.finish();
}

}  // namespace

Result<brak::Secret> combine_share_input(int fd, const brak::Options& options) {
  auto reader = brak::ShareReader::open(options);
  if (!reader) return fail(reader.error().message);
  ReaderFeed lines{*reader};
  if (auto read = read_share_lines(fd, lines); !read) return std::unexpected(read.error());
  auto secret = reader->finish();
  if (!secret) return fail(secret.error().message);
  return *std::move(secret);
}

}  // namespace brak::app
