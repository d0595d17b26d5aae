#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/field_element.hpp"

namespace brak::engine {

// The 44-character field of the default prime straight from and into limbs, with exactly the results of
// to_base_64, from_base_64 and the field test of is_valid_share for that prime.

// The field text of a canonical value: its 32 big-endian bytes in base64url, 43 characters and "=".
// Constant time: the characters come from arithmetic on the six-bit groups, not from a table; 32
// characters at a time with AVX2 where the processor has it.
void field_encode(const FieldElement& value, std::span<char, 44> text);

// field_encode for fields written one after another into one buffer: the 44 characters at text, and up
// to four bytes after them that hold no secret (characters of zero bits) and that the next field
// overwrites. text must have 48 writable bytes.
void field_encode_ahead(const FieldElement& value, char* text);

// One decoded field of 44 characters.
struct DecodedField {
  FieldElement value{};        // the field's value modulo p
  std::uint64_t is_prime = 0;  // 1 when the value, before reduction, is p itself
  bool decodable = false;      // false for a character of code 123 or above
};

// The value of a 44-character field, decoded as url_decode does: "-", "+" and "." are 62, "_", "/" and ","
// are 63, any other character below code 123 outside the alphabet ("=" included) is 0, and the final "="
// characters decide whether 31, 32 or 33 bytes are kept. The value can reach 2^264 - 1 before reduction.
// Constant time: no branch and no memory address depends on a character, the padding included; 32
// characters at a time with AVX2 where the processor has it, and 64 with AVX-512 VBMI, whose table of
// values is held in registers.
[[nodiscard]] DecodedField field_decode(std::span<const char, 44> text);

// The x and y fields of one 88-character chunk, each as field_decode gives it: one call for both, which
// sets up the decoding once.
struct DecodedPair {
  DecodedField x{};
  DecodedField y{};
};
[[nodiscard]] DecodedPair field_decode_pair(std::span<const char, 88> text);

// 1 when every 44-character field of text (its length a multiple of 44) passes field_is_valid, else 0:
// the same answer as decoding each field, without forming the values. Constant time.
[[nodiscard]] std::uint64_t fields_valid(std::string_view text);

namespace detail {

// The encodings and decodings that field_encode and field_decode choose between, once, by whether the
// processor has AVX2 (and, for the decoding, AVX-512 VBMI): for the tests that hold them to each other.
// The _avx2 ones need AVX2, the _vbmi ones (field_codec_vbmi.cpp) AVX-512 VBMI with BW and VL.
[[nodiscard]] bool codec_has_avx2();
[[nodiscard]] bool codec_has_vbmi();
void field_encode_scalar(const FieldElement& value, std::span<char, 44> text);
void field_encode_avx2(const FieldElement& value, std::span<char, 44> text);
void field_encode_ahead_avx2(const FieldElement& value, char* text);
[[nodiscard]] DecodedField field_decode_scalar(std::span<const char, 44> text);
[[nodiscard]] DecodedField field_decode_avx2(std::span<const char, 44> text);
[[nodiscard]] DecodedPair field_decode_pair_avx2(std::span<const char, 88> text);
[[nodiscard]] DecodedField field_decode_vbmi(std::span<const char, 44> text);
[[nodiscard]] DecodedPair field_decode_pair_vbmi(std::span<const char, 88> text);
[[nodiscard]] std::uint64_t fields_valid_scalar(std::string_view text);
[[nodiscard]] std::uint64_t fields_valid_avx2(std::string_view text);

}  // namespace detail

// Whether a field is accepted by is_valid_share at the default prime.
[[nodiscard]] inline bool field_is_valid(const DecodedField& field) {
  return field.decodable && field.is_prime == 0;
}

}  // namespace brak::engine
