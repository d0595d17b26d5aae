#pragma once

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

// A non-zero Integer of n words with a random sign (or positive).
inline bigint::Integer random_integer(std::mt19937_64& rng, std::size_t n, bool any_sign = true,
                                      bool sparse = false) {
  if (n == 0) return bigint::Integer{};
  const std::int32_t sign = any_sign && (rng() & 1) != 0 ? -1 : 1;
  return bigint::Integer{.digits = random_words(rng, n, sparse), .signum = sign};
}

}  // namespace brak::test
