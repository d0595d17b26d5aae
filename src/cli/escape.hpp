#pragma once

#include <string>
#include <string_view>

namespace brak::cli {

// `text` made safe to write into a message on a terminal: each byte 0x00-0x1f and 0x7f, each byte of a
// C1 control (U+0080 to U+009F, 0xc2 0x80 to 0xc2 0x9f) and each byte that is not part of well-formed
// UTF-8 is written as a backslash, "x" and two lower-case hex digits ("\x1b"). Printable ASCII (the
// backslash included) and well-formed UTF-8 from U+00A0 up stay as they are. Every text that came from
// the command line, the environment or standard input passes through here before a message shows it;
// share lines and a rebuilt secret are data and never do.
[[nodiscard]] std::string escape_text(std::string_view text);

}  // namespace brak::cli
