#include "bigint/words/toom3.hpp"

#include <algorithm>

#include "bigint/words/add_subtract.hpp"
#include "bigint/words/compare.hpp"
#include "bigint/words/contracts.hpp"
#include "bigint/words/multiply.hpp"
#include "bigint/words/shift.hpp"

namespace brak::bigint {

namespace {

// out = a + b, zero-extended to out's length (at least one word more than the longer operand).
void sum_into(std::span<Word> out, WordSpan a, WordSpan b) {
  const std::size_t n = std::max(a.size(), b.size());
  out[n] = add_words(out.first(n), a, b);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n + 1), out.end(), 0);
}

// out = |a - b|, zero-extended to out's length (at least the longer operand's); returns true when a < b.
bool difference_into(std::span<Word> out, WordSpan a, WordSpan b) {
  a = trimmed(a);
  b = trimmed(b);
  const bool negative = compare_digit_array(a, b) < 0;
  if (negative) std::swap(a, b);
  subtract_words(out.first(a.size()), a, b);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(a.size()), out.end(), 0);
  return negative;
}

// s = s / 3 for an s that 3 divides.
void divide_by_three(std::span<Word> s) {
  DoubleWord remainder = 0;
  for (std::size_t i = s.size(); i-- > 0;) {
    const DoubleWord t = (remainder << 32) | s[i];
    s[i] = static_cast<Word>(t / 3);
    remainder = t % 3;
  }
}

}  // namespace

// x = a2 B^2 + a1 B + a0 and y = b2 B^2 + b1 B + b0 for B = 2^(32k) are read as polynomials in B.
// Their product r4 B^4 + r3 B^3 + r2 B^2 + r1 B + r0 is evaluated at 0, 1, -1, 2 and infinity:
//   p0 = r0, p1 = r0 + r1 + r2 + r3 + r4, vm1 = r0 - r1 + r2 - r3 + r4,
//   p2 = r0 + 2 r1 + 4 r2 + 8 r3 + 16 r4, pinf = r4,
// and interpolated in this order, every division exact:
//   t2 = (p2 - vm1) / 3 = r1 + r2 + 3 r3 + 5 r4;  tm1 = (p1 - vm1) / 2 = r1 + r3;  t1 = p1 - p0;
//   t2 = (t2 - t1) / 2 = r3 + 2 r4;  t1 = t1 - tm1 - pinf = r2;  t2 = t2 - 2 pinf = r3;  tm1 = tm1 - t2 = r1.
// Since every r_i >= 0, each of these values is non-negative, and only vm1, a product of two differences,
// carries a sign. p0 and pinf are formed in place in the result, at B^0 and B^4, which leaves room
// between them; r1, r2 and r3 are added at B, B^2 and B^3 last. The evaluations have k + 1 words (p2's
// operand a0 + 2 a1 + 4 a2 < 7 B) and their products 2k + 2, so the scratch is 4 (k + 1) + 3 (2k + 2)
// words, under 4n + 32 for x of n words.
void toom3_multiply_words(std::span<Word> out, WordSpan x, WordSpan y, WordScratch& scratch) {
  BRAK_VERIFY_CHECK(out.size() == x.size() + y.size());
  BRAK_VERIFY_CHECK(contract::disjoint(out, x) && contract::disjoint(out, y));
  if (found_multiplication_base_case(out, x, y, scratch)) return;
  // x is at least as long as y, and y has two words or more, so 2k <= length x

  const std::size_t k = (x.size() + 2) / 3;
  const std::size_t k2 = 2 * k;
  const WordSpan a0 = x.first(k);
  const WordSpan a1 = x.subspan(k, k);
  const WordSpan a2 = x.subspan(k2);
  WordSpan b0 = y;
  WordSpan b1{};
  WordSpan b2{};
  if (y.size() >= k2) {
    b0 = y.first(k);
    b1 = y.subspan(k, k);
    b2 = y.subspan(k2);
  } else if (y.size() >= k) {
    b0 = y.first(k);
    b1 = y.subspan(k);
  }

  // p0 at B^0; pinf at B^4, where it fills the rest of the result exactly (with b2 empty it is zero)
  const std::span<Word> p0 = out.first(a0.size() + b0.size());
  multiply_words(p0, a0, b0, scratch);
  std::span<Word> pinf{};
  if (!b2.empty()) {
    pinf = out.subspan(2 * k2);
    multiply_words(pinf, a2, b2, scratch);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(p0.size()),
            out.end() - static_cast<std::ptrdiff_t>(pinf.size()), 0);

  const std::size_t h = k + 1;
  ScratchFrame frame(scratch);
  BRAK_VERIFY_ENSURE(frame.taken() <= 4 * (k + 1) + 3 * (k2 + 2));
  const std::span<Word> p = frame.take(h);
  const std::span<Word> q = frame.take(h);
  const std::span<Word> dp = frame.take(h);
  const std::span<Word> dq = frame.take(h);
  const std::span<Word> vm1 = frame.take(2 * h);
  const std::span<Word> p1 = frame.take(2 * h);
  const std::span<Word> p2 = frame.take(2 * h);

  sum_into(p, a0, a2);
  sum_into(q, b0, b2);
  const bool vm1_negative = difference_into(dp, p, a1) != difference_into(dq, q, b1);
  multiply_words(vm1, dp, dq, scratch);

  add_into(p, a1);
  add_into(q, b1);
  multiply_words(p1, p, q, scratch);

  // 2 (p + a2) - a0 = a0 + 2 a1 + 4 a2 < 7 B: no carry leaves the k + 1 words
  add_words(dp, p, a2);
  shift_left_words(dp, dp, 1);
  subtract_from(dp, a0);
  add_words(dq, q, b2);
  shift_left_words(dq, dq, 1);
  subtract_from(dq, b0);
  multiply_words(p2, dp, dq, scratch);

  // t2 in p2, tm1 in vm1, t1 in p1
  if (vm1_negative) {
    add_into(p2, vm1);
    add_words(vm1, p1, vm1);
  } else {
    subtract_from(p2, vm1);
    subtract_words(vm1, p1, vm1);
  }
  divide_by_three(p2);
  shift_right_words(vm1, vm1, 1);
  subtract_from(p1, p0);
  subtract_from(p2, p1);
  shift_right_words(p2, p2, 1);
  subtract_from(p1, vm1);
  subtract_from(p1, pinf);
  subtract_from(p2, pinf);
  subtract_from(p2, pinf);
  subtract_from(vm1, p2);

  add_into(out.subspan(k), trimmed(vm1));
  add_into(out.subspan(k2), trimmed(p1));
  add_into(out.subspan(3 * k), trimmed(p2));
}

void toom3_multiply_digit_array(WordSpan x, WordSpan y, Digits& s) {
  multiply_digit_array_with(toom3_multiply_words, x, y, s);
}

}  // namespace brak::bigint
