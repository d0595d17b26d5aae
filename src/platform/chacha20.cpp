#include "platform/chacha20.hpp"

#include <array>

#include "platform/cpu_features.hpp"
#include "runtime/fatal_fault.hpp"
#include "runtime/secret_memory.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brak::platform {

namespace {

using u32 = std::uint32_t;
using State = std::array<u32, 16>;

u32 load_le(const std::uint8_t* p) {
  return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
}

void store_le(std::uint8_t* p, u32 w) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
  p[2] = static_cast<std::uint8_t>(w >> 16);
  p[3] = static_cast<std::uint8_t>(w >> 24);
}

// The input block: the four constants ("expand 32-byte k"), the key, the counter and the nonce.
State initial_state(std::span<const std::uint8_t, chacha20_key_bytes> key, u32 counter,
                    std::span<const std::uint8_t, chacha20_nonce_bytes> nonce) {
  State s{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (std::size_t i = 0; i < 8; ++i)
    s[4 + i] = load_le(key.data() + 4 * i);
  s[12] = counter;
  for (std::size_t i = 0; i < 3; ++i)
    s[13 + i] = load_le(nonce.data() + 4 * i);
  return s;
}

void check_whole_blocks(std::span<std::uint8_t> out) {
  if (out.size() % chacha20_block_bytes != 0) fatal_fault("a ChaCha20 request of part of a block");
}

constexpr u32 rotl(u32 v, int n) {
  return v << n | v >> (32 - n);
}

void quarter_round(State& x, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 7);
}

// One block of input into out, as RFC 8439 describes it: twenty rounds, then the input added.
void block(const State& input, std::uint8_t* out) {
  State x = input;
  for (int i = 0; i < 10; ++i) {
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  for (std::size_t i = 0; i < 16; ++i)
    store_le(out + 4 * i, x[i] + input[i]);
  secure_clear(x.data(), sizeof x);
}

void portable_from(State& s, std::span<std::uint8_t> out) {
  for (std::size_t at = 0; at < out.size(); at += chacha20_block_bytes) {
    block(s, out.data() + at);
    ++s[12];
  }
}

#if defined(__x86_64__)

#define BRAK_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

BRAK_AVX2 __m256i rotl16(__m256i v) {
  const __m256i m = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7,
                                     4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  return _mm256_shuffle_epi8(v, m);
}

BRAK_AVX2 __m256i rotl8(__m256i v) {
  const __m256i m = _mm256_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14, 3, 0, 1, 2, 7, 4,
                                     5, 6, 11, 8, 9, 10, 15, 12, 13, 14);
  return _mm256_shuffle_epi8(v, m);
}

template <int n>
BRAK_AVX2 __m256i rotl_shift(__m256i v) {
  return _mm256_or_si256(_mm256_slli_epi32(v, n), _mm256_srli_epi32(v, 32 - n));
}

BRAK_AVX2 void quarter_round8(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
  a = _mm256_add_epi32(a, b);
  d = rotl16(_mm256_xor_si256(d, a));
  c = _mm256_add_epi32(c, d);
  b = rotl_shift<12>(_mm256_xor_si256(b, c));
  a = _mm256_add_epi32(a, b);
  d = rotl8(_mm256_xor_si256(d, a));
  c = _mm256_add_epi32(c, d);
  b = rotl_shift<7>(_mm256_xor_si256(b, c));
}

// Eight words of eight blocks (v[k] lane j: word k of block j) into eight rows of eight words (row j:
// block j), each stored at out + 64 j.
BRAK_AVX2 void transpose_store(__m256i v0, __m256i v1, __m256i v2, __m256i v3, __m256i v4, __m256i v5,
                               __m256i v6, __m256i v7, std::uint8_t* out) {
  const __m256i t0 = _mm256_unpacklo_epi32(v0, v1);
  const __m256i t1 = _mm256_unpackhi_epi32(v0, v1);
  const __m256i t2 = _mm256_unpacklo_epi32(v2, v3);
  const __m256i t3 = _mm256_unpackhi_epi32(v2, v3);
  const __m256i t4 = _mm256_unpacklo_epi32(v4, v5);
  const __m256i t5 = _mm256_unpackhi_epi32(v4, v5);
  const __m256i t6 = _mm256_unpacklo_epi32(v6, v7);
  const __m256i t7 = _mm256_unpackhi_epi32(v6, v7);
  // u[j] holds words 0-3 of blocks j and j + 4 (from v0..v3) and w[j] words 4-7 of the same blocks.
  const __m256i u[4] = {_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2),
                        _mm256_unpacklo_epi64(t1, t3), _mm256_unpackhi_epi64(t1, t3)};
  const __m256i w[4] = {_mm256_unpacklo_epi64(t4, t6), _mm256_unpackhi_epi64(t4, t6),
                        _mm256_unpacklo_epi64(t5, t7), _mm256_unpackhi_epi64(t5, t7)};
  for (int j = 0; j < 4; ++j) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64 * j),
                        _mm256_permute2x128_si256(u[j], w[j], 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64 * (j + 4)),
                        _mm256_permute2x128_si256(u[j], w[j], 0x31));
  }
}

// Word i of the input of eight blocks from s: the same in every lane but the counter, which counts up.
BRAK_AVX2 __m256i input_word(const State& s, std::size_t i) {
  const __m256i w = _mm256_set1_epi32(static_cast<int>(s[i]));
  return i == 12 ? _mm256_add_epi32(w, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)) : w;
}

// Eight blocks from s (counters s[12] to s[12] + 7) into out. The input is broadcast again from s for
// the final addition rather than kept beside the sixteen words of state, which already fill the vector
// registers; nothing is copied to arrays of its own. What the compiler spills of the key or the stream
// stays on the stack only until the stack is cleared.
[[gnu::target("avx2")]] void eight_blocks(const State& s, std::uint8_t* out) {
  __m256i x0 = input_word(s, 0), x1 = input_word(s, 1), x2 = input_word(s, 2), x3 = input_word(s, 3);
  __m256i x4 = input_word(s, 4), x5 = input_word(s, 5), x6 = input_word(s, 6), x7 = input_word(s, 7);
  __m256i x8 = input_word(s, 8), x9 = input_word(s, 9), x10 = input_word(s, 10), x11 = input_word(s, 11);
  __m256i x12 = input_word(s, 12), x13 = input_word(s, 13), x14 = input_word(s, 14), x15 = input_word(s, 15);
  for (int i = 0; i < 10; ++i) {
    quarter_round8(x0, x4, x8, x12);
    quarter_round8(x1, x5, x9, x13);
    quarter_round8(x2, x6, x10, x14);
    quarter_round8(x3, x7, x11, x15);
    quarter_round8(x0, x5, x10, x15);
    quarter_round8(x1, x6, x11, x12);
    quarter_round8(x2, x7, x8, x13);
    quarter_round8(x3, x4, x9, x14);
  }
  transpose_store(_mm256_add_epi32(x0, input_word(s, 0)), _mm256_add_epi32(x1, input_word(s, 1)),
                  _mm256_add_epi32(x2, input_word(s, 2)), _mm256_add_epi32(x3, input_word(s, 3)),
                  _mm256_add_epi32(x4, input_word(s, 4)), _mm256_add_epi32(x5, input_word(s, 5)),
                  _mm256_add_epi32(x6, input_word(s, 6)), _mm256_add_epi32(x7, input_word(s, 7)), out);
  transpose_store(_mm256_add_epi32(x8, input_word(s, 8)), _mm256_add_epi32(x9, input_word(s, 9)),
                  _mm256_add_epi32(x10, input_word(s, 10)), _mm256_add_epi32(x11, input_word(s, 11)),
                  _mm256_add_epi32(x12, input_word(s, 12)), _mm256_add_epi32(x13, input_word(s, 13)),
                  _mm256_add_epi32(x14, input_word(s, 14)), _mm256_add_epi32(x15, input_word(s, 15)),
                  out + 32);
}

#undef BRAK_AVX2

#endif

}  // namespace

namespace detail {

void chacha20_blocks_portable(std::span<const std::uint8_t, chacha20_key_bytes> key, std::uint32_t counter,
                              std::span<const std::uint8_t, chacha20_nonce_bytes> nonce,
                              std::span<std::uint8_t> out) {
  check_whole_blocks(out);
  State s = initial_state(key, counter, nonce);
  portable_from(s, out);
  secure_clear(s.data(), sizeof s);
}

void chacha20_blocks_avx2(std::span<const std::uint8_t, chacha20_key_bytes> key, std::uint32_t counter,
                          std::span<const std::uint8_t, chacha20_nonce_bytes> nonce,
                          std::span<std::uint8_t> out) {
  check_whole_blocks(out);
  State s = initial_state(key, counter, nonce);
#if defined(__x86_64__)
  std::size_t at = 0;
  for (; out.size() - at >= 8 * chacha20_block_bytes; at += 8 * chacha20_block_bytes) {
    eight_blocks(s, out.data() + at);
    s[12] += 8;
  }
  portable_from(s, out.subspan(at));
#else
  portable_from(s, out);
#endif
  secure_clear(s.data(), sizeof s);
}

}  // namespace detail

void chacha20_blocks(std::span<const std::uint8_t, chacha20_key_bytes> key, std::uint32_t counter,
                     std::span<const std::uint8_t, chacha20_nonce_bytes> nonce, std::span<std::uint8_t> out) {
  static const bool avx2 = cpu_features().avx2;
  if (avx2) {
    detail::chacha20_blocks_avx2(key, counter, nonce, out);
  } else {
    detail::chacha20_blocks_portable(key, counter, nonce, out);
  }
}

}  // namespace brak::platform
