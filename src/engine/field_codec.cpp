#include "engine/field_codec.hpp"
#include "platform/cpu_features.hpp"
#include "runtime/secret_memory.hpp"

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>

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
    const std::uint8_t sixty_three = static_cast<std::uint8_t>(
        (punctuation & (inside(c, ',', ',') | inside(c, '/', '/'))) | inside(c, '_', '_'));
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

void encode_scalar(const FieldElement& value, std::span<char, 44> text) {
  // The 32 bytes and a zero byte are eleven groups of three bytes, each four groups of six bits.
  std::array<std::uint8_t, 33> bytes{};
  field_to_bytes(value, std::span(bytes).first<32>());
  std::array<std::uint8_t, 44> sextets{};
#pragma GCC unroll 11
  for (std::size_t g = 0; g < 11; ++g) {
    const std::uint32_t group =
        (std::uint32_t{bytes[3 * g]} << 16) | (std::uint32_t{bytes[3 * g + 1]} << 8) | bytes[3 * g + 2];
    sextets[4 * g] = static_cast<std::uint8_t>(group >> 18);
    sextets[4 * g + 1] = static_cast<std::uint8_t>((group >> 12) & 63);
    sextets[4 * g + 2] = static_cast<std::uint8_t>((group >> 6) & 63);
    sextets[4 * g + 3] = static_cast<std::uint8_t>(group & 63);
  }
  sextet_chars(sextets.data(), text.data(), 43);
  // 32 bytes are 43 characters: the 44th, which only carries zero bits, is the padding.
  text[43] = '=';
  secure_clear(bytes.data(), bytes.size());
  secure_clear(sextets.data(), sextets.size());
}

// The same with AVX2: the 33 bytes spread to one group of three per 32-bit lane by a shuffle, split into
// four six-bit values by two multiplies, and mapped to characters by the steps of sextet_chars as masks
// from vector compares.
[[gnu::target("avx2")]] inline __m256i characters_avx2(__m256i bytes) {
  const __m256i spread =
      _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2,
                                                  1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0fc0fc00)),
                                          _mm256_set1_epi32(0x04000040));
  const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003f03f0)),
                                         _mm256_set1_epi32(0x01000010));
  const __m256i v = _mm256_or_si256(high, low);
  __m256i c = _mm256_add_epi8(v, _mm256_set1_epi8('A'));
  c = _mm256_add_epi8(c, _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(25)), _mm256_set1_epi8(6)));
  c = _mm256_sub_epi8(c, _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(51)), _mm256_set1_epi8(75)));
  c = _mm256_sub_epi8(c, _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(61)), _mm256_set1_epi8(13)));
  c = _mm256_add_epi8(c, _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(62)), _mm256_set1_epi8(49)));
  return c;
}

[[gnu::target("avx2")]] void encode_avx2(const FieldElement& value, std::span<char, 44> text) {
  // Bytes 0 to 31 of the value, then zeros: lanes of twelve bytes start at 0, 12, 24 and 36.
  alignas(32) std::array<std::uint8_t, 64> bytes{};
  field_to_bytes(value, std::span(bytes).first<32>());
  const auto lane = [&bytes](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
  };
  const __m256i head = characters_avx2(_mm256_setr_m128i(lane(0), lane(12)));
  const __m256i tail = characters_avx2(_mm256_setr_m128i(lane(24), lane(36)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(text.data()), head);
  alignas(32) std::array<char, 32> rest{};
  _mm256_store_si256(reinterpret_cast<__m256i*>(rest.data()), tail);
  std::memcpy(text.data() + 32, rest.data(), 11);
  // 32 bytes are 43 characters: the 44th, which only carries zero bits, is the padding.
  text[43] = '=';
  secure_clear(bytes.data(), bytes.size());
  secure_clear(rest.data(), rest.size());
}

// The same, for fields written one after another: the limbs go into registers with no stack copy, and
// the tail is one 16-byte store, so that four bytes after the field get the characters of zero bits,
// for the next field to overwrite.
[[gnu::target("avx2")]] void encode_ahead_avx2(const FieldElement& value, char* text) {
  // The 32 big-endian bytes: the limbs' bytes reversed in each lane, then the lanes swapped.
  const __m256i limbs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(value.limbs.data()));
  const __m256i reversed = _mm256_permute4x64_epi64(
      _mm256_shuffle_epi8(limbs, _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15,
                                                  14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)),
      0x4e);
  // Bytes 0 to 15 and 12 to 27 for the first 32 characters; 24 to 31 and four zeros for the rest.
  const __m256i head_bytes = _mm256_permutevar8x32_epi32(reversed, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
  const __m256i tail_bytes =
      _mm256_and_si256(_mm256_permutevar8x32_epi32(reversed, _mm256_setr_epi32(6, 7, 0, 0, 0, 0, 0, 0)),
                       _mm256_setr_epi32(-1, -1, 0, 0, 0, 0, 0, 0));
  const __m256i head = characters_avx2(head_bytes);
  // Character 43 is the padding.
  const __m128i tail =
      _mm_blendv_epi8(_mm256_castsi256_si128(characters_avx2(tail_bytes)), _mm_set1_epi8('='),
                      _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(text), head);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 32), tail);
}

// The decoding of the eleven groups: buffer[2 + k] receives byte k of the 33-byte number (buffer[0] and
// buffer[1] stay 0, buffer holds 64 bytes); the result has its low bit set when a character is refused.
using GroupDecoder = std::uint8_t (*)(const char* text, std::uint8_t* buffer);

std::uint8_t groups_scalar(const char* text, std::uint8_t* buffer) {
  std::array<std::uint8_t, 44> sextets{};
  const std::uint8_t refused = character_values(text, sextets.data(), 44);
#pragma GCC unroll 11
  for (std::size_t g = 0; g < 11; ++g) {
    const std::uint32_t group = (std::uint32_t{sextets[4 * g]} << 18) |
                                (std::uint32_t{sextets[4 * g + 1]} << 12) |
                                (std::uint32_t{sextets[4 * g + 2]} << 6) | sextets[4 * g + 3];
    buffer[2 + 3 * g] = static_cast<std::uint8_t>(group >> 16);
    buffer[2 + 3 * g + 1] = static_cast<std::uint8_t>(group >> 8);
    buffer[2 + 3 * g + 2] = static_cast<std::uint8_t>(group);
  }
  secure_clear(sextets.data(), sextets.size());
  return refused;
}


// Whether the processor and the kernel give AVX2, from the program's one probe of the processor.
const bool has_avx2 = platform::cpu_features().avx2;
// And AVX-512 VBMI with BW and VL, for the decoding.
const bool has_vbmi = platform::cpu_features().avx512vbmi;

}  // namespace

void field_encode(const FieldElement& value, std::span<char, 44> text) {
  if (has_avx2) {
    encode_avx2(value, text);
  } else {
    encode_scalar(value, text);
  }
}

void field_encode_ahead(const FieldElement& value, char* text) {
  if (has_avx2) {
    encode_ahead_avx2(value, text);
  } else {
    encode_scalar(value, std::span<char, 44>(text, 44));
  }
}

namespace {

// The padding of a field as masks, exactly one of them all ones: no "=", one "=", or "==" at its end.
struct Padding {
  std::uint8_t none;
  std::uint8_t one;
  std::uint8_t two;
};

[[gnu::always_inline]] inline Padding padding_of(const char* text) {
  const std::uint8_t one_or_two = inside(static_cast<std::uint8_t>(text[43]), '=', '=');
  const auto two =
      static_cast<std::uint8_t>(one_or_two & inside(static_cast<std::uint8_t>(text[42]), '=', '='));
  return Padding{.none = static_cast<std::uint8_t>(~one_or_two),
                 .one = static_cast<std::uint8_t>(one_or_two & ~two),
                 .two = two};
}

DecodedField decode_with(std::span<const char, 44> text, GroupDecoder groups) {
  DecodedField field;
  // The 33-byte number of the eleven groups, after two zero bytes: buffer[2 + k] is byte k.
  std::array<std::uint8_t, 64> buffer{};
  const std::uint8_t refused = groups(text.data(), buffer.data());
  field.decodable = (refused & 1) == 0;
  // "==" keeps 31 bytes, "=" 32 and no "=" all 33, read as one big-endian number: the low 32 bytes of the
  // number start at byte 1, 0 or -1 of the groups, chosen by masks.
  const auto [none, one, two] = padding_of(text.data());
  std::array<std::uint8_t, 32> low{};
  for (std::size_t k = 0; k < 32; ++k) {
    low[k] =
        static_cast<std::uint8_t>((none & buffer[3 + k]) | (one & buffer[2 + k]) | (two & buffer[1 + k]));
  }
  const std::uint64_t top = none & buffer[2];
  std::uint64_t at_or_above_p = 0;
  const FieldElement reduced_low = field_from_bytes(low, &at_or_above_p);
  // The value is p exactly when nothing lies above 2^256 and the low part is p, that is, reduces to 0.
  const std::uint64_t top_is_zero = ((top | (0 - top)) >> 63) ^ 1;
  field.is_prime = top_is_zero & at_or_above_p & field_is_zero(reduced_low);
  field.value = field_reduce_wide(reduced_low, top);
  secure_clear(buffer.data(), buffer.size());
  secure_clear(low.data(), low.size());
  return field;
}

// 32 characters at a time: the masks of character_values on bytes (a range is one addition and one signed
// comparison: c - lo, moved by 128, below hi - lo - 127; a single character one comparison), then each
// four six-bit values merged into three bytes by two multiply-adds and a byte shuffle.
[[gnu::target("avx2")]] inline __m256i within(__m256i c, char lo, char hi) {
  const __m256i moved = _mm256_add_epi8(c, _mm256_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi - lo - 127)), moved);
}

[[gnu::target("avx2")]] inline __m256i decoded_sextets_avx2(__m256i c, __m256i& refused) {
  const __m256i upper = within(c, 'A', 'Z');
  const __m256i lower = within(c, 'a', 'z');
  const __m256i digit = within(c, '0', '9');
  const __m256i punctuation = within(c, '+', '/');
  const __m256i sixty_three =
      _mm256_or_si256(_mm256_and_si256(punctuation, _mm256_or_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8(',')),
                                                                    _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')))),
                      _mm256_cmpeq_epi8(c, _mm256_set1_epi8('_')));
  const __m256i sixty_two = _mm256_andnot_si256(sixty_three, punctuation);
  // Code 123 or above, as unsigned bytes: the largest of c and 123 is c.
  const __m256i above = _mm256_cmpeq_epi8(_mm256_max_epu8(c, _mm256_set1_epi8(123)), c);
  refused = _mm256_or_si256(refused, above);
  __m256i v = _mm256_and_si256(upper, _mm256_sub_epi8(c, _mm256_set1_epi8('A')));
  v = _mm256_or_si256(v, _mm256_and_si256(lower, _mm256_sub_epi8(c, _mm256_set1_epi8('a' - 26))));
  v = _mm256_or_si256(v, _mm256_and_si256(digit, _mm256_add_epi8(c, _mm256_set1_epi8(52 - '0'))));
  v = _mm256_or_si256(v, _mm256_and_si256(sixty_two, _mm256_set1_epi8(62)));
  v = _mm256_or_si256(v, _mm256_and_si256(_mm256_or_si256(sixty_three, above), _mm256_set1_epi8(63)));
  const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  return _mm256_shuffle_epi8(
      groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                               9, 8, 14, 13, 12, -1, -1, -1, -1));
}

// decode_with's value with AVX2, straight from the registers of the group decoding into limbs: the 33-byte
// number (bytes 0 to 11 in the head's low lane, 12 to 23 in its high lane, 24 to 32 in the tail's low
// lane) is joined into bytes 0 to 15, 16 to 31 and 32, shifted by one byte either way for the padding,
// chosen by masks and reversed into little-endian limbs. Nothing goes through memory, whose stores the
// loads after them would wait for.
// head: the groups of the field's characters 0 to 31; c: those of characters 32 to 43 and four zero
// characters; refused: the refusal mask bits of those characters, 0 when none is refused.
[[gnu::target("avx2"), gnu::always_inline]] inline DecodedField field_of_groups(const char* text,
                                                                                __m256i head, __m128i c,
                                                                                std::uint32_t refused) {
  const __m128i a = _mm256_castsi256_si128(head);
  const __m128i b = _mm256_extracti128_si256(head, 1);
  // Each lane's bytes 12 to 15 are zeros, and so are the tail's bytes 9 to 11 (its fourth group is
  // made of the zero characters not loaded).
  const __m128i first = _mm_or_si128(a, _mm_bslli_si128(b, 12));    // bytes 0 to 15
  const __m128i second = _mm_or_si128(_mm_bsrli_si128(b, 4), _mm_bslli_si128(c, 8));  // 16 to 31
  const __m128i last = _mm_bsrli_si128(c, 8);                     // byte 32, then zeros
  const auto [none, one, two] = padding_of(text);
  const __m128i none_mask = _mm_set1_epi8(static_cast<char>(none));
  const __m128i one_mask = _mm_set1_epi8(static_cast<char>(one));
  const __m128i two_mask = _mm_set1_epi8(static_cast<char>(two));
  // The low 32 bytes, big-endian: bytes 1 to 32 with no "=", 0 to 31 with one, a zero and 0 to 30 with two.
  const __m128i high_half = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(none_mask, _mm_alignr_epi8(second, first, 1)), _mm_and_si128(one_mask, first)),
      _mm_and_si128(two_mask, _mm_alignr_epi8(first, _mm_setzero_si128(), 15)));
  const __m128i low_half = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(none_mask, _mm_alignr_epi8(last, second, 1)), _mm_and_si128(one_mask, second)),
      _mm_and_si128(two_mask, _mm_alignr_epi8(second, first, 15)));
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i low_limbs = _mm_shuffle_epi8(low_half, reverse);
  const __m128i high_limbs = _mm_shuffle_epi8(high_half, reverse);
  const FieldElement low{{static_cast<std::uint64_t>(_mm_cvtsi128_si64(low_limbs)),
                          static_cast<std::uint64_t>(_mm_extract_epi64(low_limbs, 1)),
                          static_cast<std::uint64_t>(_mm_cvtsi128_si64(high_limbs)),
                          static_cast<std::uint64_t>(_mm_extract_epi64(high_limbs, 1))}};
  const std::uint64_t top = none & static_cast<std::uint64_t>(_mm_cvtsi128_si32(first) & 0xff);
  DecodedField field;
  field.decodable = ((refused | (0U - refused)) >> 31) == 0;
  field.value = field_from_wide_limbs(low, top, field.is_prime);
  return field;
}

[[gnu::target("avx2")]] DecodedField decode_avx2(const char* text) {
  __m256i refused = _mm256_setzero_si256();
  // Characters 32 to 43 only: the masked dwords are not read, so nothing past the field is touched.
  const __m256i tail_text = _mm256_maskload_epi32(reinterpret_cast<const int*>(text + 32),
                                                  _mm256_setr_epi32(-1, -1, -1, 0, 0, 0, 0, 0));
  const __m256i head =
      decoded_sextets_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text)), refused);
  const __m256i tail = decoded_sextets_avx2(tail_text, refused);
  return field_of_groups(text, head, _mm256_castsi256_si128(tail),
                         static_cast<std::uint32_t>(_mm256_movemask_epi8(refused)));
}

// The two fields of a chunk in one body: the constants of the decoding are set up once, and the two
// tails (characters 32 to 43 of each field) share one vector, a lane each, so that the 88 characters take
// three vectors of groups instead of four. Every load lies inside the chunk.
[[gnu::target("avx2")]] DecodedPair decode_pair_avx2(const char* text) {
  __m256i refused_x = _mm256_setzero_si256();
  __m256i refused_y = _mm256_setzero_si256();
  __m256i refused_tails = _mm256_setzero_si256();
  const __m256i head_x =
      decoded_sextets_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text)), refused_x);
  const __m256i head_y =
      decoded_sextets_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 44)), refused_y);
  // x's characters 32 to 43 (44 to 47 masked to zeros), and y's (characters 76 to 87 of the chunk, moved
  // down by four bytes, zeros shifted in).
  const __m128i tail_x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 32)),
                                       _mm_setr_epi32(-1, -1, -1, 0));
  const __m128i tail_y = _mm_bsrli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 72)), 4);
  const __m256i tails = decoded_sextets_avx2(_mm256_setr_m128i(tail_x, tail_y), refused_tails);
  const auto tail_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(refused_tails));
  const std::uint32_t x_bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(refused_x)) | (tail_bits & 0xffffU);
  const std::uint32_t y_bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(refused_y)) | (tail_bits >> 16);
  return DecodedPair{.x = field_of_groups(text, head_x, _mm256_castsi256_si128(tails), x_bits),
                     .y = field_of_groups(text + 44, head_y, _mm256_extracti128_si256(tails, 1), y_bits)};
}

// The bytes of p, big-endian.
constexpr std::array<std::uint8_t, 32> prime_bytes = [] {
  std::array<std::uint8_t, 32> b{};
  b.fill(0xff);
  b[31] = 0x43;
  return b;
}();

// 1 when the number that decode_with would read from buffer (filled by a group decoder for text) is p
// itself before reduction, else 0: the same choice of bytes by the padding, compared with p's bytes
// without forming limbs. Constant time.
[[gnu::always_inline]] inline std::uint64_t is_prime_text(const char* text, const std::uint8_t* buffer) {
  const auto [none, one, two] = padding_of(text);
  std::uint8_t differ = none & buffer[2];
  for (std::size_t k = 0; k < 32; ++k) {
    const auto b =
        static_cast<std::uint8_t>((none & buffer[3 + k]) | (one & buffer[2 + k]) | (two & buffer[1 + k]));
    differ |= static_cast<std::uint8_t>(b ^ prime_bytes[k]);
  }
  return (static_cast<std::uint64_t>(differ) - 1) >> 63;
}

std::uint64_t fields_valid_scalar(const char* text, std::size_t count) {
  std::array<std::uint8_t, 64> buffer{};
  std::uint64_t valid = 1;
  for (std::size_t f = 0; f < count; ++f) {
    const char* field = text + f * 44;
    const std::uint8_t refused = groups_scalar(field, buffer.data());
    valid &= (1 ^ (refused & 1U)) & (1 ^ is_prime_text(field, buffer.data()));
  }
  secure_clear(buffer.data(), buffer.size());
  return valid;
}

// is_prime_text and the refusals of one field, straight from the registers of the group decoding: in
// their layout (twelve bytes of the number per 16-byte lane, bytes 0 to 23 in head, 24 to 32 in tail) the
// number is p for one "=" when its bytes 0 to 30 are ff and byte 31 is 43, and for no "=" when byte 0 is
// 0, bytes 1 to 31 are ff and byte 32 is 43 (with "==" it is below 2^248, never p). Nothing goes through
// memory, whose stores the loads after them would wait for.
[[gnu::target("avx2")]] inline std::uint64_t field_not_prime_avx2(const char* text, __m256i& refused) {
  const __m256i head_text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
  // Characters 32 to 43 only: the masked dwords are not read, so nothing past the field is touched.
  const __m256i tail_text = _mm256_maskload_epi32(reinterpret_cast<const int*>(text + 32),
                                                  _mm256_setr_epi32(-1, -1, -1, 0, 0, 0, 0, 0));
  const __m256i head = decoded_sextets_avx2(head_text, refused);
  const __m256i tail = decoded_sextets_avx2(tail_text, refused);
  // A byte set to 0x43 where it must be 43, -1 where it must be ff, 0 where it must be 0 or is not looked at.
  const __m256i head_one = _mm256_set1_epi8(-1);
  const __m256i head_none = _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0);
  const __m256i tail_one = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i tail_none = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto head_ff = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(head, head_one)));
  const auto head_zero_ff =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(head, head_none)));
  const auto tail_one_equal =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(tail, tail_one)));
  const auto tail_none_equal =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(tail, tail_none)));
  const std::uint64_t one_differs =
      ((head_ff & 0x0fff0fffU) ^ 0x0fff0fffU) | ((tail_one_equal & 0xffU) ^ 0xffU);
  const std::uint64_t none_differs =
      ((head_zero_ff & 0x0fff0fffU) ^ 0x0fff0fffU) | ((tail_none_equal & 0x1ffU) ^ 0x1ffU);
  const auto last = static_cast<std::uint8_t>(text[43]);
  const auto before = static_cast<std::uint8_t>(text[42]);
  const std::uint64_t one_or_two = inside(last, '=', '=') & 1U;
  const std::uint64_t two = one_or_two & inside(before, '=', '=') & 1U;
  const std::uint64_t one = one_or_two & (1 ^ two);
  const std::uint64_t none = 1 ^ one_or_two;
  const std::uint64_t is_prime = (one & ((one_differs - 1) >> 63)) | (none & ((none_differs - 1) >> 63));
  return 1 ^ is_prime;
}

[[gnu::target("avx2")]] std::uint64_t fields_valid_avx2(const char* text, std::size_t count) {
  __m256i refused = _mm256_setzero_si256();
  std::uint64_t not_prime = 1;
  for (std::size_t f = 0; f < count; ++f)
    not_prime &= field_not_prime_avx2(text + f * 44, refused);
  const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(refused));
  return not_prime & (1 ^ ((mask | (0U - mask)) >> 31));
}

}  // namespace

std::uint64_t fields_valid(std::string_view text) {
  const std::size_t count = text.size() / 44;
  return has_avx2 ? fields_valid_avx2(text.data(), count) : fields_valid_scalar(text.data(), count);
}

DecodedField field_decode(std::span<const char, 44> text) {
  if (has_vbmi) return detail::field_decode_vbmi(text);
  return has_avx2 ? decode_avx2(text.data()) : decode_with(text, groups_scalar);
}

DecodedPair field_decode_pair(std::span<const char, 88> text) {
  if (has_vbmi) return detail::field_decode_pair_vbmi(text);
  if (has_avx2) return decode_pair_avx2(text.data());
  return DecodedPair{.x = decode_with(text.first<44>(), groups_scalar),
                     .y = decode_with(text.last<44>(), groups_scalar)};
}

namespace detail {

bool codec_has_avx2() {
  return has_avx2;
}

bool codec_has_vbmi() {
  return has_vbmi;
}

void field_encode_scalar(const FieldElement& value, std::span<char, 44> text) {
  encode_scalar(value, text);
}

void field_encode_avx2(const FieldElement& value, std::span<char, 44> text) {
  encode_avx2(value, text);
}

void field_encode_ahead_avx2(const FieldElement& value, char* text) {
  encode_ahead_avx2(value, text);
}

DecodedField field_decode_scalar(std::span<const char, 44> text) {
  return decode_with(text, groups_scalar);
}

DecodedField field_decode_avx2(std::span<const char, 44> text) {
  return decode_avx2(text.data());
}

DecodedPair field_decode_pair_avx2(std::span<const char, 88> text) {
  return decode_pair_avx2(text.data());
}

std::uint64_t fields_valid_scalar(std::string_view text) {
  return brak::engine::fields_valid_scalar(text.data(), text.size() / 44);
}

std::uint64_t fields_valid_avx2(std::string_view text) {
  return brak::engine::fields_valid_avx2(text.data(), text.size() / 44);
}

}  // namespace detail

}  // namespace brak::engine
