#include "bigint/words/multiply.hpp"

#include <algorithm>
#include <bit>

#include "bigint/thresholds.hpp"
#include "bigint/words/add_subtract.hpp"
#include "bigint/words/contracts.hpp"
#include "bigint/words/karatsuba.hpp"
#include "bigint/words/schoolbook_multiply.hpp"
#include "bigint/words/toom3.hpp"

namespace brak::bigint {

namespace {

enum class Algorithm { schoolbook, karatsuba, toom3 };

// The one place where the multiplication thresholds are compared, for both forms of the dispatcher.
Algorithm algorithm_for(std::size_t longer) {
  if (longer >= toom3_threshold) return Algorithm::toom3;
  if (longer >= karatsuba_threshold) return Algorithm::karatsuba;
  return Algorithm::schoolbook;
}

}  // namespace

// High zero words are dropped first, so that a zero piece inside the recursion costs nothing and each
// algorithm is chosen by the operands' true lengths.
std::size_t multiply_words(std::span<Word> out, WordSpan x, WordSpan y, WordScratch& scratch) {
  BRAK_VERIFY_CHECK(out.size() == x.size() + y.size());
  BRAK_VERIFY_CHECK(contract::disjoint(out, x) && contract::disjoint(out, y));
  x = trimmed(x);
  y = trimmed(y);
  const std::size_t used = x.size() + y.size();
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(used), out.end(), 0);
  out = out.first(used);
  switch (algorithm_for(std::max(x.size(), y.size()))) {
    case Algorithm::toom3:
      toom3_multiply_words(out, x, y, scratch);
      break;
    case Algorithm::karatsuba:
      karatsuba_multiply_words(out, x, y, scratch);
      break;
    case Algorithm::schoolbook:
      return simple_multiply_words(out, x, y);
  }
  return trimmed(out).size();
}

// Level i of the recursion has operands of at most n_i <= n / 2^i + 4 words and takes at most 4 n_i + 32;
// n_i is down to 4 within bit_width(n) + 2 levels, and 64 words cover an algorithm called directly on
// operands of up to four words. The sum is below 8n + 48 (bit_width(n) + 2) + 64.
std::size_t multiply_scratch_words(std::size_t n) {
  return 8 * n + 48 * static_cast<std::size_t>(std::bit_width(n)) + 160;
}

bool found_multiplication_base_case(std::span<Word> out, WordSpan x, WordSpan y, WordScratch& scratch) {
  if (x.empty() || y.empty()) {
    std::fill(out.begin(), out.end(), 0);
    return true;
  }
  if (x.size() < y.size()) {
    multiply_words(out, y, x, scratch);
    return true;
  }
  if (y.size() == 1) {
    multiply_words_by_word(out, x, y[0]);
    return true;
  }
  return false;
}

void multiply_words_by_word(std::span<Word> out, WordSpan x, Word d) {
  BRAK_VERIFY_CHECK(out.size() == x.size() + 1);
  DoubleWord carry = 0;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const DoubleWord t = DoubleWord{x[j]} * d + carry;
    out[j] = static_cast<Word>(t);
    carry = t >> 32;
  }
  out[x.size()] = static_cast<Word>(carry);
}

// The schoolbook sizes, the field's products among them, go straight to the routine: no scratch area and
// no second look at the operands.
void multiply_digit_array(WordSpan x, WordSpan y, Digits& s) {
  BRAK_VERIFY_CHECK(contract::apart(s, x) && contract::apart(s, y));
  BRAK_VERIFY_ENSURE(contract::is_normal(s));
  const std::size_t longer = std::max(x.size(), y.size());
  if (algorithm_for(longer) == Algorithm::schoolbook) return simple_multiply_digit_array(x, y, s);
  s.resize_for_overwrite(x.size() + y.size());
  WordScratch scratch(multiply_scratch_words(longer));
  s.resize_for_overwrite(multiply_words(s, x, y, scratch));
}

void multiply_array_by_digit(WordSpan x, Word d, Digits& s) {
  BRAK_VERIFY_CHECK(contract::apart(s, x));
  BRAK_VERIFY_ENSURE(contract::is_normal(s));
  if (d == 0 || x.empty()) {
    s.clear();
    return;
  }
  if (d == 1) {
    s.assign(x.begin(), x.end());
    shrink_tail_zeros(s);
    return;
  }
  s.resize_for_overwrite(x.size() + 1);
  multiply_words_by_word(s, x, d);
  shrink_tail_zeros(s);
}

void multiply_digit_array_with(WordMultiplier multiply, WordSpan x, WordSpan y, Digits& s) {
  BRAK_VERIFY_CHECK(contract::apart(s, x) && contract::apart(s, y));
  BRAK_VERIFY_ENSURE(contract::is_normal(s));
  s.resize_for_overwrite(x.size() + y.size());
  WordScratch scratch(multiply_scratch_words(std::max(x.size(), y.size())));
  multiply(s, x, y, scratch);
  shrink_tail_zeros(s);
}

}  // namespace brak::bigint
