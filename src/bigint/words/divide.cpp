/*
 * Settles the trivial divisions by one comparison, then hands x > y to the one-word loop or, by
 * dividend length, to Knuth or Newton division. The entry points clear q and r before their early
 * returns, so a result that a branch leaves unwritten is zero, the empty array.
 */
#include "bigint/words/divide.hpp"

#include "bigint/thresholds.hpp"
#include "bigint/words/compare.hpp"
#include "bigint/words/contracts.hpp"
#include "bigint/words/knuth_divide.hpp"
#include "bigint/words/newton_divide.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

void divide_digit_array(WordSpan x, WordSpan y, Digits& q, Digits& r) {
  BRAK_VERIFY_CHECK(contract::apart(q, x) && contract::apart(q, y) && contract::apart(r, x) &&
                    contract::apart(r, y));
  BRAK_VERIFY_ENSURE(contract::is_division(q, r, y));
  q.clear();
  r.clear();
  if (y.empty()) fatal_fault("math.big: Cannot divide by zero");
  // Lengths are compared first, so x and y must come in trimmed.
  const int order = compare_digit_array(x, y);
  if (order == 0) {
    q.push_back(1);
    return;
  }
  if (order < 0) {
    r.assign(x.begin(), x.end());
    return;
  }
  // x > y
  if (y.size() == 1) return divide_array_by_digit(x, y[0], q, r);
  divide_array_by_array(x, y, q, r);
}

void divide_array_by_digit(WordSpan x, Word d, Digits& q, Digits& r) {
  BRAK_VERIFY_CHECK(contract::apart(q, x) && contract::apart(r, x));
  BRAK_VERIFY_ENSURE(contract::is_normal(q) && contract::is_normal(r) && (r.empty() || r[0] < d));
  q.clear();
  r.clear();
  if (d == 0) fatal_fault("math.big: Cannot divide by zero");
  if (x.empty()) return;
  q.resize(x.size());
  DoubleWord w = 0;
  for (std::size_t i = x.size(); i-- > 0;) {
    // w < d holds on entry, so t / d fits one word. For x = {0, 1} and d = 3, t is 1, then 2^32: q
    // = {0x55555555, 0}, w = 1, and the top zero is trimmed below.
    const DoubleWord t = (w << 32) | x[i];
    q[i] = static_cast<Word>(t / d);
    w = t % d;
  }
  shrink_tail_zeros(q);
  if (w != 0) r.push_back(static_cast<Word>(w));
}

void divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r) {
  BRAK_VERIFY_CHECK(y.size() >= 2 && compare_words(x, y) > 0);
  BRAK_VERIFY_ENSURE(contract::is_division(q, r, y));
  if (x.size() >= newton_division_threshold) return newton_divide_array_by_array(x, y, q, r);
  knuth_divide_array_by_array(x, y, q, r);
}

}  // namespace brak::bigint
