#include "engine/base64url.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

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
  // The signs of standard base64 and two further ones are accepted as well, so different texts can
  // decode to the same bytes, as "-_" and "+/" do.
  table['+'] = table['-'] = table['.'] = 62;
  table['/'] = table['_'] = table[','] = 63;
  return table;
}();

}  // namespace

// The room at out is not checked: 5 bytes need 4 + 3 = 7 characters. No terminating zero is
// written.
std::size_t url_encode_to(std::string_view bytes, char* out) {
  std::size_t n = 0;
  std::size_t i = 0;
  // Goes through unsigned char, as a negative char would otherwise spread its sign over the rest
  // of the group.
  const auto at = [&](std::size_t k) { return std::uint32_t{static_cast<unsigned char>(bytes[k])}; };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out[n++] = url_alphabet[(group >> 18) & 63];
    out[n++] = url_alphabet[(group >> 12) & 63];
    out[n++] = url_alphabet[(group >> 6) & 63];
    out[n++] = url_alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Absent bytes count as zero: the single byte "M" (77) splits into 19 and 16, giving "TQ".
    const std::uint32_t group = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    // One byte needs two characters, two bytes three; the padding that would follow is left out.
    out[n++] = url_alphabet[(group >> 18) & 63];
    out[n++] = url_alphabet[(group >> 12) & 63];
    if (rest == 2) out[n++] = url_alphabet[(group >> 6) & 63];
  }
  return n;
}

std::string url_encode(std::string_view bytes) {
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  text.resize(url_encode_to(bytes, text.data()));
  return text;
}

std::optional<std::size_t> url_decode_to(std::string_view text, std::span<std::uint8_t> out) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= decode_table.size()) return std::nullopt;
  }
  // Read as if the missing "=" or "==" were written: the length then is a multiple of 4 or stays unaligned.
  const std::size_t size = text.size();
  const std::size_t padded_size = size + (size % 4 == 2 ? 2 : size % 4 == 3 ? 1 : 0);
  // A length of 1 modulo 4 cannot come from any encoding and stays unaligned.
  if (padded_size < 4 || padded_size % 4 != 0) return std::size_t{0};
  const auto at = [&](std::size_t k) { return k < size ? text[k] : '='; };
  const std::size_t padding = at(padded_size - 1) != '=' ? 0 : at(padded_size - 2) == '=' ? 2 : 1;
  // Room for whole groups is required because the bytes standing for padding are written too and
  // only then left out of the count: "TQ" needs 3 bytes of room for its 1.
  if (out.size() < padded_size / 4 * 3) return std::nullopt;
  std::size_t n = 0;
  const auto value = [](char c) { return std::uint32_t{decode_table[static_cast<unsigned char>(c)]}; };
  for (std::size_t i = 0; i < padded_size; i += 4) {
    std::uint32_t group = 0;
    if (i + 4 <= size) {
      group = value(text[i]) << 18 | value(text[i + 1]) << 12 | value(text[i + 2]) << 6 | value(text[i + 3]);
    } else {
      for (std::size_t k = i; k < i + 4; ++k)
        group = group << 6 | value(at(k));
    }
    out[n++] = static_cast<std::uint8_t>(group >> 16);
    out[n++] = static_cast<std::uint8_t>((group >> 8) & 255);
    out[n++] = static_cast<std::uint8_t>(group & 255);
  }
  return n - padding;
}

Result<SecretString> url_decode(std::string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (static_cast<unsigned char>(text[k]) >= decode_table.size()) {
      return fail("invalid base64url character at byte " + std::to_string(k));
    }
  }
  SecretString bytes((text.size() + 3) / 4 * 3, '\0');
  // The inline bytes of a short text that the move to the result leaves here are cleared.
  const ScopedClear clear_bytes(bytes);
  const auto n = url_decode_to(text, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  bytes.resize(n.value_or(0));
  return Result<SecretString>(std::move(bytes));
}

}  // namespace brak::engine
