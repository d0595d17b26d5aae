#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brak::cli {

struct TerminalSize {
  std::int32_t columns = 80;
  std::int32_t rows = 25;
};

// "VCOLORS" = "always" gives true and "never" false; otherwise false when "TERM" is "dumb", else
// whether `fd` is a terminal. Read afresh on every call.
[[nodiscard]] bool supports_escape_sequences(int fd);

// Decided once per process (`supports_escape_sequences(2)`), then cached.
[[nodiscard]] bool can_show_color_on_stderr();

using ColorFn = std::string (*)(std::string_view text);

// `color(text)` when standard error may show colour, else `text` unchanged.
[[nodiscard]] std::string ecolorize(ColorFn color, std::string_view text);

// "\x1b[" open "m" text "\x1b[" close "m".
[[nodiscard]] std::string format(std::string_view text, std::string_view open, std::string_view close);
[[nodiscard]] std::string bright_red(std::string_view text);

// The window size of the terminal on standard output; 80 x 25 when standard output is not a terminal or
// "TERM" is "dumb". A failing size request gives 0 x 0.
[[nodiscard]] TerminalSize get_terminal_size();

}  // namespace brak::cli
