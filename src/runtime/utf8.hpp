#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brak {

// One character read from UTF-8 text.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;  // bytes used; 0 when the text does not start with a well-formed sequence
};

// The character at the start of `text`. Well-formed means the shortest encoding of a Unicode scalar value
// (no surrogate, nothing above U+10FFFF), complete within `text`; anything else, the empty text included,
// gives length 0. No locale is consulted. (The C library's UTF-8 locale also reads four-byte forms of
// values up to U+1FFFFF; no character is there, so no case mapping differs.)
[[nodiscard]] Utf8Char decode_utf8(std::string_view text);

// Appends the UTF-8 encoding of `code`. Requires a Unicode scalar value.
void append_utf8(char32_t code, std::string& out);

}  // namespace brak
