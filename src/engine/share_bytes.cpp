#include "engine/share_bytes.hpp"

#include <immintrin.h>

#include <cstring>

#include "engine/declassify.hpp"
#include "platform/cpu_features.hpp"

namespace brak::engine {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// The high bit of each of the eight bytes of v set when that byte is a blank or a line feed (9 to 13, or
// 32), from additions that never carry out of a byte: the seven low bits of a byte plus at most 127 stay
// below 256.
[[gnu::always_inline]] inline std::uint64_t not_text_bits(std::uint64_t v) {
  const std::uint64_t high = v & highs;
  const std::uint64_t low = v & ~highs;
  const std::uint64_t at_least_9 = low + (0x80 - 9) * ones;
  const std::uint64_t at_least_14 = low + (0x80 - 14) * ones;
  const std::uint64_t space = ~((low ^ (0x20 * ones)) + 0x7f * ones);
  return ((at_least_9 & ~at_least_14) | space) & ~high & highs;
}

std::size_t run_scalar(const char* at, std::size_t n, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, at + i, sizeof v);
    // Little-endian: the lowest set bit is the first byte that ends the run.
    if (const std::uint64_t bits = declassified(not_text_bits(v)); bits != 0)
      return i + static_cast<std::size_t>(__builtin_ctzll(bits)) / 8;
  }
  for (; i < n; ++i) {
    if (declassified(classify_share_byte(at[i])) != ShareByte::text) return i;
  }
  return n;
}

[[gnu::target("avx2")]] std::size_t run_avx2(const char* at, std::size_t n) {
  std::size_t i = 0;
  const __m256i nine = _mm256_set1_epi8(9);
  const __m256i four = _mm256_set1_epi8(4);
  const __m256i space = _mm256_set1_epi8(' ');
  for (; i + 32 <= n; i += 32) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i));
    const __m256i d = _mm256_sub_epi8(c, nine);
    const __m256i blank_or_feed =
        _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(d, four), d), _mm256_cmpeq_epi8(c, space));
    if (const auto mask = declassified(static_cast<std::uint32_t>(_mm256_movemask_epi8(blank_or_feed)));
        mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return run_scalar(at, n, i);
}

}  // namespace

std::size_t share_text_run(const char* at, std::size_t n) {
  static const bool avx2 = platform::cpu_features().avx2;
  return avx2 ? run_avx2(at, n) : run_scalar(at, n, 0);
}

namespace detail {

std::size_t share_text_run_scalar(const char* at, std::size_t n) {
  return run_scalar(at, n, 0);
}

std::size_t share_text_run_avx2(const char* at, std::size_t n) {
  return run_avx2(at, n);
}

}  // namespace detail

}  // namespace brak::engine
