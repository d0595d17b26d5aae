/*
 * Decides whether escape sequences may be sent, wraps text in them, and measures the window.
 * VCOLORS is looked at first, so it outranks both TERM and the terminal check. Colouring for
 * standard error rests on the kept answer, so a change to the environment after its first use has
 * no effect there.
 */
#include "cli/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace brak::cli {

namespace {

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

bool supports_escape_sequences(int fd) {
  const std::string_view colors = env("VCOLORS");
  if (colors == "always") return true;
  if (colors == "never") return false;
  if (env("TERM") == "dumb") return false;
  return ::isatty(fd) == 1;
}

bool can_show_color_on_stderr() {
  static std::optional<bool> decision;
  if (!decision) decision = supports_escape_sequences(2);
  return *decision;
}

std::string ecolorize(ColorFn color, std::string_view text) {
  return can_show_color_on_stderr() ? color(text) : std::string(text);
}

std::string format(std::string_view text, std::string_view open, std::string_view close) {
  std::string out = "\x1b[";
  out += open;
  out += "m";
  out += text;
  out += "\x1b[";
  out += close;
  out += "m";
  return out;
}

std::string bright_red(std::string_view text) {
  // 39 restores only the default foreground, so bold or a background set around the text stays in
  // force.
  return format(text, "91", "39");
}

TerminalSize get_terminal_size() {
  if (::isatty(1) != 1 || env("TERM") == "dumb") return TerminalSize{};
  // A failed request leaves the zeroed record: 0 columns, and descriptions then stay unwrapped.
  winsize size{};
  static_cast<void>(::ioctl(1, TIOCGWINSZ, &size));
  return TerminalSize{.columns = size.ws_col, .rows = size.ws_row};
}

}  // namespace brak::cli
