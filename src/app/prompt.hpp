#pragma once

#include <string_view>

namespace brak::app {

// Writes a prompt (or the line feed after a hidden answer) to standard error, unbuffered, so that it is
// shown before the program waits for the terminal. A failed write is ignored: the prompt is a courtesy.
void write_prompt(std::string_view text);

}  // namespace brak::app
