#include "bigint/convert.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <string>

#include "runtime/case_mapping.hpp"
#include "runtime/utf8.hpp"

namespace brak::bigint {

namespace {

// Digit value of each byte after ASCII lower-casing, or 0xFF for a byte that is no digit.
constexpr std::array<std::uint8_t, 256> digit_values = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(0xFF);
  for (std::size_t i = 0; i < digit_array.size(); ++i) {
    const auto c = static_cast<unsigned char>(digit_array[i]);
    table[c] = static_cast<std::uint8_t>(i);
    if (c >= 'a' && c <= 'z') table[c - 'a' + 'A'] = static_cast<std::uint8_t>(i);
  }
  return table;
}();

std::uint8_t digit_value(char c) {
  return digit_values[static_cast<unsigned char>(c)];
}

// ASCII "A" to "Z" to "a" to "z"; every other byte unchanged.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first byte of the character that starts text[0], once lower-cased by its Unicode simple mapping.
// A byte that does not start well-formed UTF-8 is returned as it is, and so is a character whose lower
// case would be ASCII (the Kelvin sign, the dotted capital I): a character outside ASCII never turns
// into a digit. Requires a non-empty text.
std::uint8_t lower_case_lead_byte(std::string_view text) {
  const auto first = static_cast<std::uint8_t>(text.front());
  if (first < 0x80) return static_cast<std::uint8_t>(ascii_lower(text.front()));
  const Utf8Char c = decode_utf8(text);
  if (c.length == 0) return first;
  const char32_t lower = simple_lower_case(c.code);
  if (lower < 0x80) return first;
  std::string encoded;
  append_utf8(lower, encoded);
  return static_cast<std::uint8_t>(encoded.front());
}

// The first byte that is no digit, or whose digit is not below the radix, decides the error; the byte is
// reported as it reads once the text is lower-cased.
Status validate_string(std::string_view digits, std::uint32_t radix) {
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::uint8_t value = digit_value(digits[i]);
    if (value == 0xFF) {
      const std::uint8_t byte = lower_case_lead_byte(digits.substr(i));
      return fail("math.big: Invalid character " + std::to_string(byte));
    }
    if (value >= radix) {
      const auto byte = static_cast<unsigned char>(ascii_lower(digits[i]));
      return fail("math.big: Invalid character " + std::to_string(byte) + " for base " +
                  std::to_string(radix));
    }
  }
  return {};
}

// Radix 2 and 16: every character is a fixed number of bits, packed from the last character up.
Digits integer_from_special_string(std::string_view digits, unsigned bits_per_char) {
  Digits words;
  words.reserve((digits.size() * bits_per_char + 31) / 32);
  Word acc = 0;
  unsigned offset = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    acc |= Word{digit_value(digits[i])} << offset;
    offset += bits_per_char;
    if (offset == 32) {
      words.push_back(acc);
      acc = 0;
      offset = 0;
    }
  }
  if (acc != 0) words.push_back(acc);
  shrink_tail_zeros(words);
  return words;
}

// A chunk's value in 32-bit arithmetic; radix_options keeps it below 2^32.
Word regular_string_to_radix(std::string_view chunk, Word radix) {
  Word v = 0;
  for (const char c : chunk)
    v = v * radix + digit_value(c);
  return v;
}

// words = words * factor + addend, in place.
void multiply_add_in_place(Digits& words, Word factor, Word addend) {
  DoubleWord carry = addend;
  for (Word& w : words) {
    const DoubleWord t = DoubleWord{w} * factor + carry;
    w = static_cast<Word>(t);
    carry = t >> 32;
  }
  if (carry != 0) words.push_back(static_cast<Word>(carry));
}

// Other radixes: chunks of radix_options[radix] characters, so that one word multiply-and-add per chunk
// replaces one per character.
Digits integer_from_regular_string(std::string_view digits, std::uint32_t radix) {
  const std::size_t c = radix_options[radix];
  Word chunk_factor = 1;
  for (std::size_t i = 0; i < c; ++i)
    chunk_factor *= radix;

  Digits words;
  // each character carries fewer than 6 bits (radix 36 < 2^6)
  words.reserve(digits.size() * static_cast<std::size_t>(std::bit_width(radix)) / 32 + 2);
  for (std::size_t start = 0; start < digits.size(); start += c) {
    const std::string_view chunk = digits.substr(start, c);
    Word factor = chunk_factor;
    if (chunk.size() < c) {
      factor = 1;
      for (std::size_t i = 0; i < chunk.size(); ++i)
        factor *= radix;
    }
    multiply_add_in_place(words, factor, regular_string_to_radix(chunk, radix));
  }
  shrink_tail_zeros(words);
  return words;
}

}  // namespace

Integer integer_from_int(std::int32_t value) {
  if (value == 0) return empty_integer();
  // the most negative value has the magnitude 2^31, which the unsigned negation gives
  const auto magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  Integer result = empty_integer(value < 0 ? -1 : 1);
  result.digits.push_back(magnitude);
  return result;
}

Integer integer_from_u32(std::uint32_t value) {
  if (value == 0) return empty_integer();
  Integer result = empty_integer(1);
  result.digits.push_back(value);
  return result;
}

Integer integer_from_i64(std::int64_t value) {
  if (value == 0) return empty_integer();
  const auto magnitude =
      value < 0 ? 0ULL - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  Integer result = empty_integer(value < 0 ? -1 : 1);
  result.digits.push_back(static_cast<Word>(magnitude));
  if (magnitude >> 32 != 0) result.digits.push_back(static_cast<Word>(magnitude >> 32));
  return result;
}

Integer integer_from_bytes(std::span<const std::uint8_t> bytes, std::int32_t signum) {
  std::size_t start = 0;
  while (start < bytes.size() && bytes[start] == 0)
    ++start;
  const std::size_t length = bytes.size() - start;
  if (length == 0) return empty_integer();
  // any sign other than -1 reads as +1, so that a non-zero magnitude never pairs with signum 0
  Integer result = empty_integer(signum < 0 ? -1 : 1);
  const std::size_t words = (length + 3) / 4;
  result.digits.resize_for_overwrite(words);
  // word i holds the 4 bytes that end 4 i bytes before the last one, most significant byte first; the top
  // word takes what is left of the leading bytes
  const std::uint8_t* end = bytes.data() + bytes.size();
  for (std::size_t i = 0; i + 1 < words; ++i) {
    const std::uint8_t* b = end - 4 * (i + 1);
    result.digits[i] = Word{b[0]} << 24 | Word{b[1]} << 16 | Word{b[2]} << 8 | Word{b[3]};
  }
  Word top = 0;
  for (const std::uint8_t* b = bytes.data() + start; b < end - 4 * (words - 1); ++b)
    top = top << 8 | *b;
  result.digits[words - 1] = top;
  return result;
}

Result<Integer> integer_from_radix(std::string_view text, std::uint32_t radix) {
  if (radix < 2 || radix > 36) return fail("math.big: Radix must be between 2 and 36 (inclusive)");
  const bool has_sign = !text.empty() && (text.front() == '+' || text.front() == '-');
  const bool negative = has_sign && text.front() == '-';
  const std::string_view digits = has_sign ? text.substr(1) : text;
  if (Status valid = validate_string(digits, radix); !valid) return std::unexpected(std::move(valid.error()));

  Integer result;
  if (radix == 2 || radix == 16) {
    result.digits = integer_from_special_string(digits, radix == 2 ? 1 : 4);
  } else {
    result.digits = integer_from_regular_string(digits, radix);
  }
  if (!result.digits.empty()) result.signum = negative ? -1 : 1;
  return result;
}

Result<Integer> integer_from_string(std::string_view text) {
  return integer_from_radix(text, 10);
}

std::string hex(const Integer& a) {
  if (a.signum == 0) return "0";
  static constexpr std::string_view hex_digits = "0123456789abcdef";
  std::string text;
  text.reserve(a.digits.size() * 8 + 1);
  if (a.signum < 0) text.push_back('-');
  const Word top = a.digits.back();
  for (int shift = 32 - 4 * (std::countl_zero(top) / 4) - 4; shift >= 0; shift -= 4) {
    text.push_back(hex_digits[(top >> shift) & 0xF]);
  }
  for (std::size_t i = a.digits.size() - 1; i-- > 0;) {
    for (int shift = 28; shift >= 0; shift -= 4)
      text.push_back(hex_digits[(a.digits[i] >> shift) & 0xF]);
  }
  return text;
}

}  // namespace brak::bigint
