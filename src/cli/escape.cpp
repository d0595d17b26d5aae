/*
 * Copies text while turning control bytes and malformed UTF-8 into visible hex escapes, taking one
 * ASCII byte or one decoded character off the front per pass.
 */
#include "cli/escape.hpp"

#include "runtime/utf8.hpp"

namespace brak::cli {

namespace {

void append_escaped(unsigned char byte, std::string& out) {
  constexpr char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0x0f];
}

}  // namespace

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    // Through plain char, which may be signed, a byte such as 0xc2 could be negative and pass for
    // ASCII.
    const auto first = static_cast<unsigned char>(text.front());
    if (first < 0x80) {
      if (first < 0x20 || first == 0x7f) {
        append_escaped(first, out);
      } else {
        out += static_cast<char>(first);
      }
      text.remove_prefix(1);
      continue;
    }
    const Utf8Char decoded = decode_utf8(text);
    // U+0085 decodes with length 2 but lies below 0xa0, so both bytes are escaped: \xc2\x85.
    const bool shown = decoded.length != 0 && decoded.code >= 0xa0;
    // A C1 control has all of its bytes written out; a byte outside well-formed UTF-8 stands alone.
    const std::size_t used = decoded.length != 0 ? decoded.length : 1;
    for (std::size_t i = 0; i < used; ++i) {
      if (shown) {
        out += text[i];
      } else {
        append_escaped(static_cast<unsigned char>(text[i]), out);
      }
    }
    text.remove_prefix(used);
  }
  return out;
}

}  // namespace brak::cli
