#include "engine/field_codec.hpp"

#include <array>
#include <cstddef>


namespace brak::engine {

namespace {

// The base64url characters of six-bit values, by adding to 'A' the step at each range boundary of the
// alphabet: 'a' - 26 - 'A' = 6 above 25, '0' - 52 - ('a' - 26) = -75 above 51, '-' - 62 - ('0' - 52) = -13
// above 61, '_' - 63 - ('-' - 62) = 49 above 62. Each step is masked in by a comparison turned into all
// ones or all zeros, never chosen by a branch; g++ turns the loop into byte-wise vector compares.
void sextet_chars(const std::uint8_t* v, char* text, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t x = v[k];
    std::uint8_t c = static_cast<std::uint8_t>(x + 'A');
    c = static_cast<std::uint8_t>(c + (static_cast<std::uint8_t>(-static_cast<int>(x > 25)) & 6));
    c = static_cast<std::uint8_t>(c - (static_cast<std::uint8_t>(-static_cast<int>(x > 51)) & 75));
    c = static_cast<std::uint8_t>(c - (static_cast<std::uint8_t>(-static_cast<int>(x > 61)) & 13));
    c = static_cast<std::uint8_t>(c + (static_cast<std::uint8_t>(-static_cast<int>(x > 62)) & 49));
    text[k] = static_cast<char>(c);
  }
}

// All ones when lo <= c <= hi, else all zeros, from one unsigned comparison: no branch and no table.
[[gnu::always_inline]] inline std::uint8_t inside(std::uint8_t c, std::uint8_t lo, std::uint8_t hi) {
  return static_cast<std::uint8_t>(-static_cast<int>(static_cast<std::uint8_t>(c - lo) <= hi - lo));
}

// The six-bit values of n characters as url_decode maps them: "A" to "Z", "a" to "z", "0" to "9", then
// "-", "+" and "." as 62, "_", "/" and "," as 63, any other character below code 123 as 0. Returns all ones
// in its low byte when some character has code 123 or above, which url_decode refuses (that character
// then counts as 63). Each range is a
// mask from a comparison, never a branch or a table indexed by the character; g++ turns the loop into
// byte-wise vector compares.
std::uint8_t character_values(const char* text, std::uint8_t* v, std::size_t n) {
  std::uint8_t refused = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto c = static_cast<std::uint8_t>(text[k]);
    const std::uint8_t upper = inside(c, 'A', 'Z');
    const std::uint8_t lower = inside(c, 'a', 'z');
    const std::uint8_t digit = inside(c, '0', '9');
    // '+' 43, ',' 44, '-' 45, '.' 46, '/' 47: 62 for 43, 45 and 46, 63 for 44 and 47; '_' is 63.
    const std::uint8_t punctuation = inside(c, '+', '/');
    const std::uint8_t sixty_three =
        static_cast<std::uint8_t>((punctuation & (inside(c, ',', ',') | inside(c, '/', '/'))) | inside(c, '_', '_'));
    const std::uint8_t sixty_two = static_cast<std::uint8_t>(punctuation & ~sixty_three);
    // A refused character counts as 63, as its value did in the table before: the field is refused anyway.
    const auto above = static_cast<std::uint8_t>(~inside(c, 0, 122));
    v[k] = static_cast<std::uint8_t>((upper & static_cast<std::uint8_t>(c - 'A')) |
                                     (lower & static_cast<std::uint8_t>(c - ('a' - 26))) |
                                     (digit & static_cast<std::uint8_t>(c + (52 - '0'))) | (sixty_two & 62) |
                                     ((sixty_three | above) & 63));
    refused |= above;
  }
  return refused;
}

}  // namespace

void field_encode(const FieldElement& value, std::span<char, 44> text) {
  // The 32 bytes and a zero byte are eleven groups of three bytes, each four groups of six bits.
  std::array<std::uint8_t, 33> bytes{};
  field_to_bytes(value, std::span(bytes).first<32>());
  std::array<std::uint8_t, 44> sextets{};
#pragma GCC unroll 11
  for (std::size_t g = 0; g < 11; ++g) {
    const std::uint32_t group = (std::uint32_t{bytes[3 * g]} << 16) | (std::uint32_t{bytes[3 * g + 1]} << 8) |
                                bytes[3 * g + 2];
    sextets[4 * g] = static_cast<std::uint8_t>(group >> 18);
    sextets[4 * g + 1] = static_cast<std::uint8_t>((group >> 12) & 63);
    sextets[4 * g + 2] = static_cast<std::uint8_t>((group >> 6) & 63);
    sextets[4 * g + 3] = static_cast<std::uint8_t>(group & 63);
  }
  sextet_chars(sextets.data(), text.data(), 43);
  // 32 bytes are 43 characters: the 44th, which only carries zero bits, is the padding.
  text[43] = '=';
  clear_bytes(bytes.data(), bytes.size());
  clear_bytes(sextets.data(), sextets.size());
}

DecodedField field_decode(std::span<const char, 44> text) {
  DecodedField field;
  std::array<std::uint8_t, 44> sextets{};
  const std::uint8_t refused = character_values(text.data(), sextets.data(), 44);
  // The 33-byte number of the eleven groups, after two zero bytes: buffer[2 + k] is byte k.
  std::array<std::uint8_t, 35> buffer{};
#pragma GCC unroll 11
  for (std::size_t g = 0; g < 11; ++g) {
    const std::uint32_t group = (std::uint32_t{sextets[4 * g]} << 18) | (std::uint32_t{sextets[4 * g + 1]} << 12) |
                                (std::uint32_t{sextets[4 * g + 2]} << 6) | sextets[4 * g + 3];
    buffer[2 + 3 * g] = static_cast<std::uint8_t>(group >> 16);
    buffer[2 + 3 * g + 1] = static_cast<std::uint8_t>(group >> 8);
    buffer[2 + 3 * g + 2] = static_cast<std::uint8_t>(group);
  }
  field.decodable = (refused & 1) == 0;
  // "==" keeps 31 bytes, "=" 32 and no "=" all 33, read as one big-endian number: the low 32 bytes of the
  // number start at byte 1, 0 or -1 of the groups, chosen by masks.
  const auto last = static_cast<std::uint8_t>(text[43]);
  const auto before = static_cast<std::uint8_t>(text[42]);
  const std::uint8_t one_or_two = inside(last, '=', '=');
  const std::uint8_t two = static_cast<std::uint8_t>(one_or_two & inside(before, '=', '='));
  const std::uint8_t one = static_cast<std::uint8_t>(one_or_two & ~two);
  const std::uint8_t none = static_cast<std::uint8_t>(~one_or_two);
  std::array<std::uint8_t, 32> low{};
  for (std::size_t k = 0; k < 32; ++k) {
    low[k] = static_cast<std::uint8_t>((none & buffer[3 + k]) | (one & buffer[2 + k]) | (two & buffer[1 + k]));
  }
  const std::uint64_t top = none & buffer[2];
  std::uint64_t at_or_above_p = 0;
  const FieldElement reduced_low = field_from_bytes(low, &at_or_above_p);
  // The value is p exactly when nothing lies above 2^256 and the low part is p, that is, reduces to 0.
  const std::uint64_t top_is_zero = ((top | (0 - top)) >> 63) ^ 1;
  field.is_prime = top_is_zero & at_or_above_p & field_is_zero(reduced_low);
  field.value = field_reduce_wide(reduced_low, top);
  clear_bytes(sextets.data(), sextets.size());
  clear_bytes(buffer.data(), buffer.size());
  clear_bytes(low.data(), low.size());
  return field;
}

}  // namespace brak::engine
