#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brak::bigint {

using Word = std::uint32_t;
using DoubleWord = std::uint64_t;

// A magnitude in base 2^32, least significant word first. Kept behind this name so that the storage can
// change (inline words for small values) without touching the algorithms.
using Digits = std::vector<Word>;

using WordSpan = std::span<const Word>;

// Drops zero words from the top until the top word is non-zero or the array is empty.
inline void shrink_tail_zeros(Digits& s) {
  while (!s.empty() && s.back() == 0) s.pop_back();
}

}  // namespace brak::bigint
