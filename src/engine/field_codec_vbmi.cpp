// The field decoding with AVX-512 VBMI: field_decode and field_decode_pair as the scalar and AVX2 forms give
// them, where the processor has VBMI with BW and VL (field_codec.cpp chooses).
//
// A chunk's 88 characters are two 512-bit registers (the first 64 characters, and the last 24 by a masked
// load that reads nothing past the chunk). Each character's six-bit value is looked up in a table of 128
// bytes held in two registers (vpermi2b takes the character's low seven bits as the index; a character of
// code 123 or above is refused and counts as 63, as in the other forms); shifts merge each four
// values into three bytes; and one more vpermi2b gathers the bytes of both numbers, already in little-endian
// limb order and shifted for their padding, from the two registers. The padding chooses that gather's
// indices by masks. Constant time: a register permutation takes the same time whatever its indices
// hold, no memory address and no branch depends on a character, and the last step is the other forms'
// field_from_wide_limbs.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/field_codec.hpp"

#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#include <sanitizer/msan_interface.h>
#endif
#endif

namespace brak::engine::detail {

namespace {

#define BRAK_VBMI_TARGET gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")

// The six-bit value of every code below 128, as url_decode maps it: 0 for a code outside the alphabet,
// "=" included. The refused codes, 123 and above, are set to 63 apart, after the lookup.
constexpr std::array<std::uint8_t, 128> character_table = [] {
  std::array<std::uint8_t, 128> t{};
  for (std::uint8_t i = 0; i < 26; ++i) {
    t['A' + i] = i;
    t['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (std::uint8_t i = 0; i < 10; ++i)
    t['0' + i] = static_cast<std::uint8_t>(52 + i);
  t['-'] = t['+'] = t['.'] = 62;
  t['_'] = t['/'] = t[','] = 63;
  return t;
}();

// After the multiply-adds, group g of field f (characters 4g to 4g + 3, bytes 3g to 3g + 2 of the 33-byte
// big-endian number) is the 32-bit word 11f + g of the two registers: byte k of field f lies at byte
// 44f + 4(k / 3) + 2 - k % 3, and every fourth byte is zero.
constexpr std::uint8_t position(std::size_t field, std::size_t k) {
  return static_cast<std::uint8_t>(44 * field + 4 * (k / 3) + 2 - k % 3);
}
constexpr std::uint8_t zero_byte = 3;
// Byte 0 of x's number in lane 0 of the groups, and of y's in lane 2.
constexpr int x_top_at = position(0, 0);
constexpr int y_top_at = position(1, 0) - 32;

// The gather's indices for a padding that keeps `kept` bytes (33 with no "=", 32 with one, 31 with two):
// byte i of field f's limbs (byte 32f + i of the result) is byte kept - 1 - i of its number, a zero past
// its first byte.
constexpr std::array<std::uint8_t, 64> gather_for(std::size_t kept) {
  std::array<std::uint8_t, 64> indices{};
  for (std::size_t f = 0; f < 2; ++f) {
    for (std::size_t i = 0; i < 32; ++i)
      indices[32 * f + i] = i < kept ? position(f, kept - 1 - i) : zero_byte;
  }
  return indices;
}
constexpr std::array<std::uint8_t, 64> gather_none = gather_for(33);
constexpr std::array<std::uint8_t, 64> gather_one = gather_for(32);
constexpr std::array<std::uint8_t, 64> gather_two = gather_for(31);

#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define BRAK_CODEC_VBMI_MSAN 1
#endif
#endif

// result, the permutation of a and b (64 bytes each) by indices, as it is. Under MemorySanitizer, which
// gives a permutation's byte i the marks of byte i of its operands rather than those of the bytes it
// chose, and so would lose the marks of the bytes moved: result with the marks set again, byte by
// byte, to those of the chosen byte and of its index (the constant-time checker's build only).
[[BRAK_VBMI_TARGET, gnu::always_inline]] inline __m512i followed(__m512i result, [[maybe_unused]] __m512i a,
                                                                 [[maybe_unused]] __m512i indices,
                                                                 [[maybe_unused]] __m512i b) {
#if defined(BRAK_CODEC_VBMI_MSAN)
  alignas(64) std::array<std::uint8_t, 128> sources;
  alignas(64) std::array<std::uint8_t, 64> chosen;
  alignas(64) std::array<std::uint8_t, 64> bytes;
  _mm512_store_si512(sources.data(), a);
  _mm512_store_si512(sources.data() + 64, b);
  _mm512_store_si512(chosen.data(), indices);
  _mm512_store_si512(bytes.data(), result);
  std::array<bool, 128> marked{};
  for (std::size_t k = 0; k < 128; ++k)
    marked[k] = __msan_test_shadow(&sources[k], 1) != -1;
  std::array<bool, 64> index_marked{};
  for (std::size_t i = 0; i < 64; ++i)
    index_marked[i] = __msan_test_shadow(&chosen[i], 1) != -1;
  __msan_unpoison(chosen.data(), chosen.size());
  for (std::size_t i = 0; i < 64; ++i) {
    if (index_marked[i] || marked[chosen[i] & 127U]) {
      __msan_poison(&bytes[i], 1);
    } else {
      __msan_unpoison(&bytes[i], 1);
    }
  }
  return _mm512_load_si512(bytes.data());
#else
  return result;
#endif
}

// Lane k of v, and the permutation of v by indices: the forms with a mask of all ones, whose results are
// those of _mm512_extracti32x4_epi32 and _mm512_permutexvar_epi8, because g++ 12's headers give those
// (and the shifts below) an uninitialised operand that -Wuninitialized reports.
template <int k>
[[BRAK_VBMI_TARGET, gnu::always_inline]] inline __m128i lane(__m512i v) {
  return _mm512_maskz_extracti32x4_epi32(0xf, v, k);
}
[[BRAK_VBMI_TARGET, gnu::always_inline]] inline __m512i permute(__m512i indices, __m512i v) {
  return followed(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, indices, v), v, indices, v);
}

// The bytes of a and b chosen by the low seven bits of each index byte (bit 6 chooses b).
[[BRAK_VBMI_TARGET, gnu::always_inline]] inline __m512i permute2(__m512i a, __m512i indices, __m512i b) {
  return followed(_mm512_permutex2var_epi8(a, indices, b), a, indices, b);
}

[[BRAK_VBMI_TARGET]] inline __m512i load64(const std::array<std::uint8_t, 64>& bytes) {
  return _mm512_loadu_si512(bytes.data());
}

// The groups of the characters c, as 32-bit words of 24 bits; the refused characters' bits are added to
// refused.
[[BRAK_VBMI_TARGET, gnu::always_inline]] inline __m512i groups_vbmi(__m512i c, __mmask64& refused) {
  const __m512i low_table = _mm512_loadu_si512(character_table.data());
  const __m512i high_table = _mm512_loadu_si512(character_table.data() + 64);
  const __mmask64 above = _mm512_cmpge_epu8_mask(c, _mm512_set1_epi8(123));
  refused |= above;
  const __m512i v =
      _mm512_mask_mov_epi8(permute2(low_table, c, high_table), above, _mm512_set1_epi8(63));
  // Each 16-bit pair of values a, b (a in the low byte) to a << 6 | b, then each 32-bit pair of those c, d to
  // c << 12 | d. (Shifts rather than the multiply-adds of the AVX2 form: as fast here, and MemorySanitizer
  // follows them, where it refuses any poisoned operand of the 512-bit multiply-adds.)
  constexpr __mmask32 words = ~__mmask32{0};
  constexpr __mmask16 dwords = static_cast<__mmask16>(~0U);
  const __m512i pairs = _mm512_or_si512(_mm512_and_si512(_mm512_maskz_slli_epi16(words, v, 6), _mm512_set1_epi16(0x0fc0)),
                                        _mm512_maskz_srli_epi16(words, v, 8));
  return _mm512_or_si512(_mm512_and_si512(_mm512_maskz_slli_epi32(dwords, pairs, 12), _mm512_set1_epi32(0x00fff000)),
                         _mm512_maskz_srli_epi32(dwords, pairs, 16));
}

// All ones when c is "=", else 0: from a comparison (a flag set, not a branch), which MemorySanitizer
// also follows, where it loses the marks of a borrow.
[[gnu::always_inline]] inline std::uint64_t equals_sign(char c) {
  return 0 - static_cast<std::uint64_t>(c == '=');
}

// The padding of the field whose last character is at text[43], as masks of all ones or zeros.
struct Padding {
  std::uint64_t none;
  std::uint64_t one;
  std::uint64_t two;
};
[[gnu::always_inline]] inline Padding padding_of(const char* text) {
  const std::uint64_t one_or_two = equals_sign(text[43]);
  const std::uint64_t two = one_or_two & equals_sign(text[42]);
  return Padding{.none = ~one_or_two, .one = one_or_two & ~two, .two = two};
}

// Whether no character is refused: a comparison, as equals_sign.
[[gnu::always_inline]] inline bool none_refused(std::uint64_t refused) {
  return refused == 0;
}

[[BRAK_VBMI_TARGET, gnu::always_inline]] inline FieldElement limbs_of(__m128i low, __m128i high) {
  return FieldElement{{static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)),
                       static_cast<std::uint64_t>(_mm_extract_epi64(low, 1)),
                       static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)),
                       static_cast<std::uint64_t>(_mm_extract_epi64(high, 1))}};
}

[[BRAK_VBMI_TARGET, gnu::always_inline]] inline DecodedField field_of(const FieldElement& low, std::uint64_t top,
                                                                      std::uint64_t refused) {
  DecodedField field;
  field.decodable = none_refused(refused);
  field.value = field_from_wide_limbs(low, top, field.is_prime);
  return field;
}

constexpr std::uint64_t field_bits = (std::uint64_t{1} << 44) - 1;

}  // namespace

[[BRAK_VBMI_TARGET]] DecodedField field_decode_vbmi(std::span<const char, 44> text) {
  __mmask64 refused = 0;
  // Characters 0 to 43 only: the masked bytes are not read.
  const __m512i groups = groups_vbmi(_mm512_maskz_loadu_epi8(field_bits, text.data()), refused);
  const Padding padding = padding_of(text.data());
  __m512i gather = _mm512_mask_blend_epi8(padding.one, load64(gather_none), load64(gather_one));
  gather = _mm512_mask_blend_epi8(padding.two, gather, load64(gather_two));
  const __m512i limbs = permute(gather, groups);
  const __m128i first = lane<0>(groups);
  const std::uint64_t top = padding.none & static_cast<std::uint64_t>(_mm_extract_epi8(first, x_top_at));
  return field_of(limbs_of(lane<0>(limbs), lane<1>(limbs)), top,
                  refused & field_bits);
}

[[BRAK_VBMI_TARGET]] DecodedPair field_decode_pair_vbmi(std::span<const char, 88> text) {
  __mmask64 refused_head = 0;
  __mmask64 refused_tail = 0;
  // Characters 0 to 63, and 64 to 87 with the bytes past the chunk masked off (not read, zeros).
  const __m512i head = groups_vbmi(_mm512_loadu_si512(text.data()), refused_head);
  const __m512i tail = groups_vbmi(_mm512_maskz_loadu_epi8(0xffffff, text.data() + 64), refused_tail);
  const Padding x = padding_of(text.data());
  const Padding y = padding_of(text.data() + 44);
  // The x field's padding chooses bytes 0 to 31 of the gather, the y field's bytes 32 to 63.
  const auto both = [](std::uint64_t of_x, std::uint64_t of_y) {
    return static_cast<__mmask64>((of_x & 0xffffffffU) | (of_y << 32));
  };
  __m512i gather = _mm512_mask_blend_epi8(both(x.one, y.one), load64(gather_none), load64(gather_one));
  gather = _mm512_mask_blend_epi8(both(x.two, y.two), gather, load64(gather_two));
  const __m512i limbs = permute2(head, gather, tail);
  // Byte 0 of each number, above its low 32 bytes when there is no padding: bytes 2 and 46 of the head.
  const std::uint64_t top_x =
      x.none & static_cast<std::uint64_t>(_mm_extract_epi8(lane<0>(head), x_top_at));
  const std::uint64_t top_y =
      y.none &
      static_cast<std::uint64_t>(_mm_extract_epi8(lane<2>(head), y_top_at));
  const std::uint64_t refused_y = (refused_head >> 44) | (refused_tail << 20);
  return DecodedPair{
      .x = field_of(limbs_of(lane<0>(limbs), lane<1>(limbs)), top_x,
                    refused_head & field_bits),
      .y = field_of(limbs_of(lane<2>(limbs), lane<3>(limbs)), top_y,
                    refused_y)};
}

}  // namespace brak::engine::detail
