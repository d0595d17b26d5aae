#include "bigint/words/newton_divide.hpp"

#include <algorithm>
#include <bit>

#include "bigint/words/add_subtract.hpp"
#include "bigint/words/compare.hpp"
#include "bigint/words/contracts.hpp"
#include "bigint/words/multiply.hpp"
#include "bigint/words/scratch.hpp"
#include "bigint/words/shift.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

namespace {

__extension__ using Uint128 = unsigned __int128;

// v within a few units of beta^(2t) / d, beta = 2^32, for d of t words with its top bit set; v has t + 1
// words (beta^t <= beta^(2t) / d < 2 beta^t).
//
// One or two words are divided exactly. Longer divisors take h = t / 2 + 1 top words d_h, whose
// reciprocal v_h is found the same way, and make one Newton step from v0 = v_h beta^(t-h):
//   v1 = v0 + v0 (beta^(2t) - d v0) / beta^(2t) = v_h beta^(t-h) + v_h e / beta^(2h),
// with e = beta^(t+h) - d v_h.
// With v_h within E of its target, |e| < (E + 2) beta^t, so the relative error of v0 is below
// (E + 2) beta^-h, and the step squares it: v1 is off by less than 2 (E + 2)^2 beta^(t-2h) < 1 since
// 2h > t, plus the truncations below (e without its low h - 1 words, and the floor), each under one. The
// error thus stays under four at every level instead of growing, and each level costs a product of t by
// h words and one of about h by h: the whole reciprocal about two products of t words.
void approximate_reciprocal(std::span<Word> v, WordSpan d, WordScratch& scratch) {
  const std::size_t t = d.size();
  std::fill(v.begin(), v.end(), 0);
  if (t == 1) {
    const DoubleWord q = ~DoubleWord{0} / d[0];
    v[0] = static_cast<Word>(q);
    v[1] = static_cast<Word>(q >> 32);
    return;
  }
  if (t == 2) {
    const Uint128 divisor = (Uint128{d[1]} << 32) | d[0];
    const Uint128 q = ~Uint128{0} / divisor;
    for (std::size_t i = 0; i < 3; ++i)
      v[i] = static_cast<Word>(q >> (32 * i));
    return;
  }
  const std::size_t h = t / 2 + 1;
  ScratchFrame frame(scratch);
  const std::span<Word> v_h = frame.take(h + 1);
  approximate_reciprocal(v_h, d.last(h), scratch);

  const std::span<Word> p = frame.take(t + h + 1);
  multiply_words(p, d, v_h, scratch);
  // e = beta^(t+h) - p, kept as its magnitude in p[0, t + h)
  const bool negative = p[t + h] != 0;
  const std::span<Word> e = p.first(t + h);
  if (!negative) {
    // beta^(t+h) - p is the two's complement of p's low t + h words
    Word borrow = 0;
    for (Word& w : e) {
      const DoubleWord diff = DoubleWord{0} - w - borrow;
      w = static_cast<Word>(diff);
      borrow = static_cast<Word>((diff >> 32) & 1);
    }
  }
  const WordSpan e_top = trimmed(WordSpan(e).subspan(h - 1));
  const std::span<Word> step = frame.take(h + 1 + e_top.size());
  multiply_words(step, v_h, e_top, scratch);
  const WordSpan delta = trimmed(WordSpan(step).subspan(h + 1));

  std::copy(v_h.begin(), v_h.end(), v.begin() + static_cast<std::ptrdiff_t>(t - h));
  if (negative) {
    subtract_from(v, delta);
  } else {
    add_into(v, delta);
  }
}

// The most words approximate_reciprocal takes from the scratch at once for a t-word divisor, besides
// what its products take: at each level v_h, the product d v_h and the product v_h e_top.
std::size_t reciprocal_scratch_words(std::size_t t) {
  std::size_t words = 0;
  while (t > 2) {
    const std::size_t h = t / 2 + 1;
    words += (h + 1) + (t + h + 1) + (h + 1 + t + 1);
    t = h;
  }
  return words;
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
  BRAK_VERIFY_CHECK(contract::apart(q, x) && contract::apart(q, y) && contract::apart(r, x) &&
                    contract::apart(r, y));
  BRAK_VERIFY_ENSURE(contract::is_division(q, r, y));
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
  // x < beta^n and y >= beta^(m-1), so the quotient is below beta^l
  const std::size_t l = n + 1 - m;
  const std::size_t blocks = (l + std::min(m, l) - 1) / std::min(m, l);
  const std::size_t k = (l + blocks - 1) / blocks;

  // the divisor, the remainder, the reciprocal, the estimate and the two block products
  const std::size_t own = m + (n + 1) + (k + 1) + k + (2 * k + 2) + (k + m);
  WordScratch scratch(own + reciprocal_scratch_words(k) + multiply_scratch_words(std::max(m, k + 1)));
  const std::span<Word> divisor = scratch.take(m);
  const std::span<Word> remainder = scratch.take(n + 1);
  const std::span<Word> v = scratch.take(k + 1);
  const std::span<Word> estimate_words = scratch.take(k);
  const std::span<Word> top_product = scratch.take(2 * k + 2);
  const std::span<Word> product_words = scratch.take(k + m);

  const auto shift = static_cast<unsigned>(std::countl_zero(y.back()));
  shift_left_words(divisor, y, shift);
  remainder[n] = shift_left_words(remainder.first(n), x, shift);
  approximate_reciprocal(v, WordSpan(divisor).last(k), scratch);

  q.assign(l, 0);
  const Word one = 1;
  const WordSpan one_word(&one, 1);
  for (std::size_t p = l; p > 0;) {
    const std::size_t b = std::min(k, p);
    p -= b;
    // the remainder is below Y beta^(p+b), so its words from p + m + b up are zero
    const std::span<Word> window = remainder.subspan(p, m + b);

    const std::span<Word> top = top_product.first(b + k + 2);
    multiply_words(top, window.subspan(m - 1), v, scratch);
    const std::span<Word> estimate = estimate_words.first(b);
    if (!trimmed(WordSpan(top).subspan(k + 1 + b)).empty()) {
      // at least beta^b: the quotient digit is below beta^b
      std::fill(estimate.begin(), estimate.end(), ~Word{0});
    } else {
      std::copy_n(top.begin() + static_cast<std::ptrdiff_t>(k + 1), b, estimate.begin());
    }

    const std::span<Word> product = product_words.first(m + b);
    multiply_words(product, estimate, divisor, scratch);
    while (compare_words(product, window) > 0) {
      subtract_from(estimate, one_word);
      subtract_from(product, divisor);
    }
    subtract_from(window, product);
    while (compare_words(window, divisor) >= 0) {
      add_into(estimate, one_word);
      subtract_from(window, divisor);
    }
    std::copy(estimate.begin(), estimate.end(), q.begin() + static_cast<std::ptrdiff_t>(p));
  }
  shrink_tail_zeros(q);

  r.resize_for_overwrite(m);
  shift_right_words(r, remainder.first(m), shift);
  shrink_tail_zeros(r);
}

}  // namespace brak::bigint
