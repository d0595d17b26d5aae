#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "bigint/words/digits.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::bigint::detail {

// The inner loops of the schoolbook product and division run on 64-bit limbs, pairs of words low word
// first: one 64 x 64 -> 128-bit product or 128 / 64-bit division does the work of four word operations,
// and the numbers are the same.
using Limb = std::uint64_t;
__extension__ using Limb2 = unsigned __int128;

// Limbs for the routines' scratch arrays: on the stack up to stack_limbs, else on the heap.
class LimbBuffer {
 public:
  static constexpr std::size_t stack_limbs = 160;

  explicit LimbBuffer(std::size_t n) : size_(n) {
    if (n > stack_limbs) {
      heap_ = std::make_unique_for_overwrite<Limb[]>(n);
      data_ = heap_.get();
    }
  }
  LimbBuffer(const LimbBuffer&) = delete;
  LimbBuffer& operator=(const LimbBuffer&) = delete;
  // The limbs are the operands' words and their products and remainders: cleared before release.
  ~LimbBuffer() { secure_clear(data_, size_ * sizeof(Limb)); }

  [[nodiscard]] Limb* data() { return data_; }

 private:
  std::size_t size_ = 0;
  Limb stack_[stack_limbs];
  std::unique_ptr<Limb[]> heap_{};
  Limb* data_ = stack_;
};

[[nodiscard]] inline std::size_t limb_count(std::size_t words) {
  return (words + 1) / 2;
}

// out[0 .. limb_count(x.size())) = x; an odd word count leaves the top half of the last limb zero.
inline void pack(WordSpan x, Limb* out) {
  const std::size_t whole = x.size() / 2;
  if constexpr (std::endian::native == std::endian::little) {
    // the words' bytes are already the limbs' bytes
    if (x.size() % 2 != 0) out[whole] = 0;
    if (!x.empty()) std::memcpy(out, x.data(), x.size() * sizeof(Word));
  } else {
    for (std::size_t i = 0; i < whole; ++i)
      out[i] = DoubleWord{x[2 * i]} | (DoubleWord{x[2 * i + 1]} << 32);
    if (x.size() % 2 != 0) out[whole] = x.back();
  }
}

// out = the low out.size() words of limbs.
inline void unpack_words(const Limb* limbs, std::span<Word> out) {
  if constexpr (std::endian::native == std::endian::little) {
    if (!out.empty()) std::memcpy(out.data(), limbs, out.size() * sizeof(Word));
  } else {
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<Word>(limbs[i / 2] >> (32 * (i % 2)));
  }
}

// The number of the low words of limbs that remain without high zero words. It is found on the limbs
// themselves, so that no word is read back from the wide stores of a copy just made.
[[nodiscard]] inline std::size_t significant_words(const Limb* limbs, std::size_t words) {
  const auto word_at = [limbs](std::size_t i) { return static_cast<Word>(limbs[i / 2] >> (32 * (i % 2))); };
  while (words > 0 && word_at(words - 1) == 0)
    --words;
  return words;
}

// s = the low words of limbs, trimmed; the limbs above those words must be zero.
inline void unpack(const Limb* limbs, std::size_t words, Digits& s) {
  words = significant_words(limbs, words);
  s.resize_for_overwrite(words);
  unpack_words(limbs, s);
}

}  // namespace brak::bigint::detail
