/*
 * Converts between UTF-8 bytes and code points, one character at a time. Decoding picks the length
 * from the lead byte, gathers six bits from each continuation byte and then checks the value;
 * encoding chooses the length from the value and checks nothing.
 */
#include "runtime/utf8.hpp"

#include <cstdint>

namespace brak {

Utf8Char decode_utf8(std::string_view text) {
  if (text.empty()) return {};
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {.code = lead, .length = 1};
  // C0 and C1 could only start overlong forms of ASCII, F5 to FF only values above U+10FFFF.
  std::size_t length = 0;
  char32_t code = 0;
  // The smallest value that needs this length. E0 80 80 passes the lead and continuation checks
  // but decodes to 0, below 0x800, and is refused as overlong.
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return {};
  }
  // Must come before the loop, which reads up to byte(length - 1).
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    // For E2 82 AC, code goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Lead bytes alone cannot settle this: ED may begin a surrogate, and F4 a value above U+10FFFF.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {.code = code, .length = length};
}

// A surrogate passed here would come out as three bytes that decode_utf8 refuses.
void append_utf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // The reverse of decoding: 0x20AC gives E2, 82, AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace brak
