/*
 * Splits each shift count into whole words, which only move positions, and 0 to 31 leftover bits
 * for the word routines, then trims the result to normal form.
 */
#include "bigint/integer_shift.hpp"

#include <algorithm>
#include <span>

#include "bigint/words/shift.hpp"

namespace brak::bigint {

Integer left_shift(const Integer& a, std::uint32_t n) {
  if (a.signum == 0 || n == 0) return clone(a);
  const std::size_t words = n / 32;
  Integer result = empty_integer(a.signum);
  Digits& d = result.digits;
  // Room for the low zero words, the shifted magnitude and one carry word: {1} shifted by 33 gives
  // {0, 2, 0}, trimmed to {0, 2}.
  d.resize_for_overwrite(a.digits.size() + words + 1);
  std::fill_n(d.begin(), words, Word{0});
  d.back() = shift_left_words(std::span<Word>(d).subspan(words, a.digits.size()), a.digits, n % 32);
  if (d.back() == 0) d.pop_back();
  return result;
}

Integer right_shift(const Integer& a, std::uint32_t n) {
  if (a.signum == 0 || n == 0) return clone(a);
  const std::size_t words = n / 32;
  if (words >= a.digits.size()) return empty_integer();
  Integer result = empty_integer(a.signum);
  Digits& d = result.digits;
  d.resize_for_overwrite(a.digits.size() - words);
  shift_right_words(d, WordSpan(a.digits).subspan(words), n % 32);
  shrink_tail_zeros(d);
  // Shifting -1 right by 1 leaves no words, so a fresh zero replaces result, whose signum is still
  // -1.
  if (d.empty()) return empty_integer();
  return result;
}

Integer pow2(std::uint32_t k) {
  Integer result = empty_integer(1);
  result.digits.assign(k / 32 + 1, 0);
  result.digits.back() = Word{1} << (k % 32);
  return result;
}

}  // namespace brak::bigint
