#include "bigint/newton_divide.hpp"

#include <algorithm>
#include <bit>

#include "bigint/add_subtract.hpp"
#include "bigint/multiply.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

Integer pow2(std::uint32_t k) {
  Integer result{.digits = Digits(k / 32 + 1, 0), .signum = 1};
  result.digits.back() = Word{1} << (k % 32);
  return result;
}

namespace {

__extension__ using Uint128 = unsigned __int128;

// Fixed-length word arithmetic on the windows of the division: no trimming, lengths as given.

// s += t for t no longer than s; returns the carry out of s's top.
Word add_into(std::span<Word> s, WordSpan t) {
  DoubleWord carry = 0;
  std::size_t i = 0;
  for (; i < t.size(); ++i) {
    carry += DoubleWord{s[i]} + t[i];
    s[i] = static_cast<Word>(carry);
    carry >>= 32;
  }
  for (; carry != 0 && i < s.size(); ++i) {
    carry += s[i];
    s[i] = static_cast<Word>(carry);
    carry >>= 32;
  }
  return static_cast<Word>(carry);
}

// s -= t for t no longer than s; returns the borrow out of s's top.
Word subtract_from(std::span<Word> s, WordSpan t) {
  Word borrow = 0;
  std::size_t i = 0;
  for (; i < t.size(); ++i) {
    const DoubleWord diff = DoubleWord{s[i]} - t[i] - borrow;
    s[i] = static_cast<Word>(diff);
    borrow = static_cast<Word>((diff >> 32) & 1);
  }
  for (; borrow != 0 && i < s.size(); ++i) {
    borrow = s[i] == 0 ? 1 : 0;
    s[i] -= 1;
  }
  return borrow;
}

// The order of a and b as numbers, either of them possibly with high zero words.
int compare_words(WordSpan a, WordSpan b) {
  for (std::size_t i = std::max(a.size(), b.size()); i-- > 0;) {
    const Word ai = i < a.size() ? a[i] : 0;
    const Word bi = i < b.size() ? b[i] : 0;
    if (ai != bi) return ai > bi ? 1 : -1;
  }
  return 0;
}

// v within a few units of beta^(2t) / d, beta = 2^32, for d of t words with its top bit set; v has t + 1
// words (beta^t <= beta^(2t) / d < 2 beta^t).
//
// One or two words are divided exactly. Longer divisors take h = t / 2 + 1 top words d_h, whose
// reciprocal v_h is found the same way, and make one Newton step from v0 = v_h beta^(t-h):
//   v1 = v0 + v0 (beta^(2t) - d v0) / beta^(2t) = v_h beta^(t-h) + v_h e / beta^(2h),  e = beta^(t+h) - d v_h.
// With v_h within E of its target, |e| < (E + 2) beta^t, so the relative error of v0 is below
// (E + 2) beta^-h, and the step squares it: v1 is off by less than 2 (E + 2)^2 beta^(t-2h) < 1 since
// 2h > t, plus the truncations below (e without its low h - 1 words, and the floor), each under one. The
// error thus stays under four at every level instead of growing, and each level costs a product of t by
// h words and one of about h by h: the whole reciprocal about two products of t words.
Digits approximate_reciprocal(WordSpan d) {
  const std::size_t t = d.size();
  Digits v(t + 1, 0);
  if (t == 1) {
    const DoubleWord q = ~DoubleWord{0} / d[0];
    v[0] = static_cast<Word>(q);
    v[1] = static_cast<Word>(q >> 32);
    return v;
  }
  if (t == 2) {
    const Uint128 divisor = (Uint128{d[1]} << 32) | d[0];
    const Uint128 q = ~Uint128{0} / divisor;
    for (std::size_t i = 0; i < 3; ++i)
      v[i] = static_cast<Word>(q >> (32 * i));
    return v;
  }
  const std::size_t h = t / 2 + 1;
  const Digits v_h = approximate_reciprocal(d.last(h));

  Digits p;
  multiply_digit_array(d, v_h, p);
  p.resize(t + h + 1, 0);
  // e = beta^(t+h) - p, kept as its magnitude in p[0, t + h)
  const bool negative = p[t + h] != 0;
  p.resize(t + h);
  if (!negative) {
    // beta^(t+h) - p is the two's complement of p's low t + h words
    Word borrow = 0;
    for (Word& w : p) {
      const DoubleWord diff = DoubleWord{0} - w - borrow;
      w = static_cast<Word>(diff);
      borrow = static_cast<Word>((diff >> 32) & 1);
    }
  }
  Digits step;
  multiply_digit_array(v_h, trimmed(WordSpan(p).subspan(h - 1)), step);
  const WordSpan delta = step.size() > h + 1 ? WordSpan(step).subspan(h + 1) : WordSpan{};

  std::copy(v_h.begin(), v_h.end(), v.begin() + static_cast<std::ptrdiff_t>(t - h));
  if (negative) {
    subtract_from(v, delta);
  } else {
    add_into(v, delta);
  }
  return v;
}

// a[0, n) shifted left by 0 <= s < 32 bits into out[0, n]; out[n] takes the bits that leave.
void shift_left_into(WordSpan a, unsigned s, std::span<Word> out) {
  Word carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    out[i] = (a[i] << s) | carry;
    carry = s == 0 ? 0 : a[i] >> (32 - s);
  }
  if (out.size() > a.size()) out[a.size()] = carry;
}

}  // namespace

// Schoolbook division in base beta^k, its quotient digits estimated with a Newton reciprocal of the
// divisor's top k words. After the shift that sets the divisor's top bit, the quotient has at most
// l = n + 1 - m words; it is found in blocks of at most k words from the top, k = min(m, l) spread evenly
// over the blocks. For a block at word p, with the remainder R < Y beta^(p+b), the estimate
//   q ~ floor(R / beta^(p+m-1)) v / beta^(k+1)
// is within a few units of floor(R / (Y beta^p)), so the multiply-and-subtract is followed by at most a
// few corrections in each direction. A short divisor makes many cheap blocks, a long one a few large
// ones: the cost stays a small multiple of one product of the operands' size.
void newton_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r) {
  if (y.empty()) fatal_fault("math.big: Cannot divide by zero");
  q.clear();
  r.clear();
  if (x.size() < y.size()) {
    r.assign(x.begin(), x.end());
    shrink_tail_zeros(r);
    return;
  }
  const std::size_t n = x.size();
  const std::size_t m = y.size();
  const auto shift = static_cast<unsigned>(std::countl_zero(y.back()));
  Digits divisor(m);
  shift_left_into(y, shift, divisor);
  Digits remainder(n + 1);
  shift_left_into(x, shift, remainder);
  const WordSpan divisor_words(divisor);

  // x < beta^n and y >= beta^(m-1), so the quotient is below beta^l
  const std::size_t l = n + 1 - m;
  const std::size_t blocks = (l + std::min(m, l) - 1) / std::min(m, l);
  const std::size_t k = (l + blocks - 1) / blocks;
  const Digits v = approximate_reciprocal(divisor_words.last(k));

  q.assign(l, 0);
  Digits product;
  Digits estimate;
  for (std::size_t p = l; p > 0;) {
    const std::size_t b = std::min(k, p);
    p -= b;
    // the remainder is below Y beta^(p+b), so its words from p + m + b up are zero
    const std::span<Word> window(remainder.data() + p, m + b);

    multiply_digit_array(trimmed(WordSpan(window).subspan(m - 1)), v, product);
    estimate.assign(b, 0);
    if (product.size() > k + 1 + b) {
      // at least beta^b: the quotient digit is below beta^b
      std::fill(estimate.begin(), estimate.end(), ~Word{0});
    } else if (product.size() > k + 1) {
      std::copy(product.begin() + static_cast<std::ptrdiff_t>(k + 1), product.end(), estimate.begin());
    }

    multiply_digit_array(trimmed(estimate), divisor_words, product);
    product.resize(m + b, 0);
    const Word one = 1;
    const WordSpan one_word(&one, 1);
    while (compare_words(product, window) > 0) {
      subtract_from(estimate, one_word);
      subtract_from(product, divisor_words);
    }
    subtract_from(window, product);
    while (compare_words(window, divisor_words) >= 0) {
      add_into(estimate, one_word);
      subtract_from(window, divisor_words);
    }
    std::copy(estimate.begin(), estimate.end(), q.begin() + static_cast<std::ptrdiff_t>(p));
  }
  shrink_tail_zeros(q);

  r.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    const Word high = i + 1 < m ? remainder[i + 1] : 0;
    r[i] = shift == 0 ? remainder[i] : (remainder[i] >> shift) | (high << (32 - shift));
  }
  shrink_tail_zeros(r);
}

}  // namespace brak::bigint
