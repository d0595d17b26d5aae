#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>

#include "bigint/integer.hpp"
#include "bigint/words/digits.hpp"

namespace brak::test {

// A trimmed magnitude of exactly n words (top word non-zero). With sparse set, runs of zero words and of
// all-ones words are mixed in, which exercise carries, borrows and zero pieces.
inline bigint::Digits random_words(std::mt19937_64& rng, std::size_t n, bool sparse = false) {
  bigint::Digits words(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto w = static_cast<bigint::Word>(rng());
    if (sparse) {
      switch (rng() % 4) {
        case 0:
          w = 0;
          break;
        case 1:
          w = 0xFFFFFFFFu;
          break;
        default:
          break;
      }
    }
    words[i] = w;
  }
  if (n > 0 && words[n - 1] == 0) words[n - 1] = 1 + static_cast<bigint::Word>(rng() % 0xFFFFFFFEu);
  return words;
}

// A trimmed magnitude of exactly n words made of alternating runs of one bits and zero bits, the kind of
// operand GMP's mpz_rrandomb makes: the top run is ones, and each run is 1 to 2^j bits long for a j drawn
// up to the bit length, so short and very long runs mix. They drive carries and borrows across many
// words, all-ones and all-zero pieces inside the recursions, and quotient estimates at their limits.
inline bigint::Digits random_runs_words(std::mt19937_64& rng, std::size_t n) {
  bigint::Digits words(n, 0);
  if (n == 0) return words;
  const std::size_t bits = 32 * n;
  const auto widest = static_cast<unsigned>(std::bit_width(bits));
  std::size_t top = bits;  // the bits from top up are placed
  bool ones = true;
  while (top > 0) {
    const std::size_t bound = std::size_t{1} << (rng() % widest);
    const std::size_t run = std::min<std::size_t>(top, 1 + rng() % bound);
    if (ones) {
      for (std::size_t bit = top - run; bit < top; ++bit)
        words[bit / 32] |= bigint::Word{1} << (bit % 32);
    }
    top -= run;
    ones = !ones;
  }
  return words;
}

// A non-zero Integer of n words with a random sign (or positive).
inline bigint::Integer random_integer(std::mt19937_64& rng, std::size_t n, bool any_sign = true,
                                      bool sparse = false) {
  if (n == 0) return bigint::Integer{};
  const std::int32_t sign = any_sign && (rng() & 1) != 0 ? -1 : 1;
  return bigint::Integer{.digits = random_words(rng, n, sparse), .signum = sign};
}

}  // namespace brak::test
