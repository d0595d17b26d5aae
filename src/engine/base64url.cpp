#include "engine/base64url.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace brak::engine {

namespace {

constexpr std::string_view url_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Characters 0 to 122 to six bits; anything this table does not name is 0.
constexpr std::array<std::uint8_t, 123> decode_table = [] {
  std::array<std::uint8_t, 123> table{};
  for (std::uint8_t i = 0; i < 26; ++i) {
    table['A' + i] = i;
    table['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (std::uint8_t i = 0; i < 10; ++i)
    table['0' + i] = static_cast<std::uint8_t>(52 + i);
  table['+'] = table['-'] = table['.'] = 62;
  table['/'] = table['_'] = table[','] = 63;
  return table;
}();

}  // namespace

std::string url_encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return std::uint32_t{static_cast<unsigned char>(bytes[k])}; };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6)
      text += url_alphabet[(group >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t group = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    // One byte needs two characters, two bytes three; the padding that would follow is left out.
    text += url_alphabet[(group >> 18) & 63];
    text += url_alphabet[(group >> 12) & 63];
    if (rest == 2) text += url_alphabet[(group >> 6) & 63];
  }
  return text;
}

Result<std::string> url_decode(std::string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (static_cast<unsigned char>(text[k]) >= decode_table.size()) {
      return fail("invalid base64url character at byte " + std::to_string(k));
    }
  }
  std::string padded(text);
  if (padded.size() % 4 == 2) padded += "==";
  if (padded.size() % 4 == 3) padded += "=";
  // A length of 1 modulo 4 cannot come from any encoding and stays unaligned.
  if (padded.size() < 4 || padded.size() % 4 != 0) return std::string{};

  const std::size_t size = padded.size();
  const std::size_t padding = padded[size - 1] != '=' ? 0 : padded[size - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.reserve(size / 4 * 3);
  for (std::size_t i = 0; i < size; i += 4) {
    std::uint32_t group = 0;
    for (std::size_t k = i; k < i + 4; ++k)
      group = group << 6 | decode_table[static_cast<unsigned char>(padded[k])];
    bytes += static_cast<char>(group >> 16);
    bytes += static_cast<char>((group >> 8) & 255);
    bytes += static_cast<char>(group & 255);
  }
  bytes.resize(bytes.size() - padding);
  return bytes;
}

}  // namespace brak::engine
