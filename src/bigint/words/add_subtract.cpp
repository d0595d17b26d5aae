/*
 * Adds and subtracts word arrays stored lowest word first, two words per step where possible, with
 * a carry or borrow of 0 or 1 passed between steps. The span routines work at fixed lengths and
 * return what leaves the top. The Digits routines resize their result instead: additions gain a
 * word for a final carry, and subtractions drop high zero words. A borrow out of the top means
 * that the subtrahend was larger, which the Digits subtractions treat as fatal.
 */
#include "bigint/words/add_subtract.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bigint/words/compare.hpp"
#include "bigint/words/contracts.hpp"
#include "bigint/words/limbs.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

namespace {

using detail::Limb;
using detail::Limb2;

// Two words as one limb and back, through memcpy: the word loops below step two words at a time.
Limb load2(const Word* p) {
  // On a little-endian machine p[0] already lands in the low half, so the copy equals the shifted
  // form below.
  if constexpr (std::endian::native == std::endian::little) {
    Limb v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    return DoubleWord{p[0]} | (DoubleWord{p[1]} << 32);
  }
}

void store2(Word* p, Limb v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    p[0] = static_cast<Word>(v);
    p[1] = static_cast<Word>(v >> 32);
  }
}

// out[0 .. n) = a + b + carry (carry 0 or 1); returns the carry out.
Word add_pointers(const Word* a, const Word* b, Word* out, std::size_t n, Word carry) {
  std::size_t i = 0;
  Limb c = carry;
  for (; i + 2 <= n; i += 2) {
    const Limb2 sum = Limb2{load2(a + i)} + load2(b + i) + c;
    store2(out + i, static_cast<Limb>(sum));
    // The largest sum is 2(2^64 - 1) + 1 = 2^65 - 1, so the carry stays 0 or 1.
    c = static_cast<Limb>(sum >> 64);
  }
  for (; i < n; ++i) {
    const DoubleWord sum = DoubleWord{a[i]} + b[i] + c;
    out[i] = static_cast<Word>(sum);
    c = sum >> 32;
  }
  return static_cast<Word>(c);
}

// out[0 .. n) = a - b - borrow (borrow 0 or 1); returns the borrow out.
Word subtract_pointers(const Word* a, const Word* b, Word* out, std::size_t n, Word borrow) {
  std::size_t i = 0;
  Limb c = borrow;
  for (; i + 2 <= n; i += 2) {
    const Limb2 diff = Limb2{load2(a + i)} - load2(b + i) - c;
    store2(out + i, static_cast<Limb>(diff));
    // A negative difference wraps modulo 2^128 and fills the high half with ones; the mask reduces
    // that to a borrow of 1.
    c = static_cast<Limb>(diff >> 64) & 1;
  }
  for (; i < n; ++i) {
    const DoubleWord diff = DoubleWord{a[i]} - b[i] - c;
    out[i] = static_cast<Word>(diff);
    c = (diff >> 32) & 1;
  }
  return static_cast<Word>(c);
}

}  // namespace

Word add_into(std::span<Word> s, WordSpan t) {
  BRAK_VERIFY_CHECK(t.size() <= s.size());
  Word carry = add_pointers(s.data(), t.data(), s.data(), t.size(), 0);
  // The carry ripples only until a word absorbs it: {2^32 - 1, 5} plus {1} becomes {0, 6}.
  for (std::size_t i = t.size(); carry != 0 && i < s.size(); ++i) {
    s[i] += 1;
    carry = s[i] == 0 ? 1 : 0;
  }
  return carry;
}

Word subtract_from(std::span<Word> s, WordSpan t) {
  BRAK_VERIFY_CHECK(t.size() <= s.size());
  Word borrow = subtract_pointers(s.data(), t.data(), s.data(), t.size(), 0);
  for (std::size_t i = t.size(); borrow != 0 && i < s.size(); ++i) {
    // The test must come before the decrement, since a word passes the borrow on exactly when it
    // was 0.
    borrow = s[i] == 0 ? 1 : 0;
    s[i] -= 1;
  }
  return borrow;
}

Word add_words(std::span<Word> out, WordSpan x, WordSpan y) {
  BRAK_VERIFY_CHECK(out.size() == std::max(x.size(), y.size()));
  // Each step loads its words before storing at the same positions, so out may be x or y itself,
  // while a partial overlap could overwrite words not yet read.
  BRAK_VERIFY_CHECK(contract::same_or_disjoint(out, x) && contract::same_or_disjoint(out, y));
  if (x.size() < y.size()) std::swap(x, y);
  Word carry = add_pointers(x.data(), y.data(), out.data(), y.size(), 0);
  // This runs to the end even once the carry is 0, because out still needs the high words of x.
  for (std::size_t i = y.size(); i < x.size(); ++i) {
    const DoubleWord sum = DoubleWord{x[i]} + carry;
    out[i] = static_cast<Word>(sum);
    carry = static_cast<Word>(sum >> 32);
  }
  return carry;
}

Word subtract_words(std::span<Word> out, WordSpan x, WordSpan y) {
  BRAK_VERIFY_CHECK(x.size() >= y.size() && out.size() == x.size());
  BRAK_VERIFY_CHECK(contract::same_or_disjoint(out, x) && contract::same_or_disjoint(out, y));
  Word borrow = subtract_pointers(x.data(), y.data(), out.data(), y.size(), 0);
  for (std::size_t i = y.size(); i < x.size(); ++i) {
    const DoubleWord diff = DoubleWord{x[i]} - borrow;
    out[i] = static_cast<Word>(diff);
    borrow = static_cast<Word>((diff >> 32) & 1);
  }
  return borrow;
}

void add_digit_array(WordSpan x, WordSpan y, Digits& s) {
  BRAK_VERIFY_CHECK(contract::apart(s, x) && contract::apart(s, y));
  if (x.size() < y.size()) std::swap(x, y);
  // x is the longer operand
  s.resize_for_overwrite(x.size() + 1);
  Word carry = add_pointers(x.data(), y.data(), s.data(), y.size(), 0);
  std::size_t i = y.size();
  for (; i < x.size(); ++i) {
    const DoubleWord sum = DoubleWord{x[i]} + carry;
    s[i] = static_cast<Word>(sum);
    carry = static_cast<Word>(sum >> 32);
  }
  s[i] = carry;
  // The extra word is kept only when the carry fills it, so 2^32 - 1 plus 1 gives {0, 1} and 2
  // plus 3 gives {5}.
  if (carry == 0) s.pop_back();
}

void subtract_digit_array(WordSpan x, WordSpan y, Digits& s) {
  BRAK_VERIFY_CHECK(contract::apart(s, x) && contract::apart(s, y));
  BRAK_VERIFY_ENSURE(contract::is_normal(s));
  if (y.size() > x.size()) fatal_fault("math.big: subtraction of a larger magnitude");
  s.assign(x.begin(), x.end());
  if (subtract_from(s, y) != 0) fatal_fault("math.big: subtraction of a larger magnitude");
  shrink_tail_zeros(s);
}

void add_in_place(Digits& s, WordSpan t) {
  BRAK_VERIFY_CHECK(contract::apart(s, t));
  // add_into needs t to be no longer than s, and the new high words must count as 0.
  if (s.size() < t.size()) s.resize(t.size(), 0);
  const Word carry = add_into(s, t);
  if (carry != 0) s.push_back(carry);
}

void subtract_in_place(Digits& s, WordSpan t) {
  BRAK_VERIFY_CHECK(contract::apart(s, t));
  BRAK_VERIFY_ENSURE(contract::is_normal(s));
  // High zero words add no value, so they are dropped before lengths are compared: {3, 0} can be
  // taken from {5}.
  const WordSpan tt = trimmed(t);
  // The length test comes first because subtract_from requires t to fit in s.
  if (tt.size() > s.size() || subtract_from(s, tt) != 0) {
    fatal_fault("math.big: subtraction of a larger magnitude");
  }
  shrink_tail_zeros(s);
}

void left_shift_digits_in_place(Digits& s, std::size_t n) {
  // An empty s is zero and has to stay empty, since inserted words would leave it untrimmed.
  if (s.empty() || n == 0) return;
  s.insert(s.begin(), n, 0);
}

}  // namespace brak::bigint
