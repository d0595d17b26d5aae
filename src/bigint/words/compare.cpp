/*
 * Both comparisons scan from the top word down and stop at the first difference, which outweighs
 * everything below it.
 */
#include "bigint/words/compare.hpp"

#include <algorithm>

#include "bigint/words/contracts.hpp"

namespace brak::bigint {

int compare_words(WordSpan x, WordSpan y) {
  for (std::size_t i = std::max(x.size(), y.size()); i-- > 0;) {
    // A missing word reads as 0, so {5} and {5, 0} compare equal.
    const Word xi = i < x.size() ? x[i] : 0;
    const Word yi = i < y.size() ? y[i] : 0;
    if (xi != yi) return xi > yi ? 1 : -1;
  }
  return 0;
}

int compare_digit_array(WordSpan x, WordSpan y) {
  BRAK_VERIFY_CHECK(contract::is_normal(x) && contract::is_normal(y));
  if (x.size() != y.size()) return x.size() > y.size() ? 1 : -1;
  for (std::size_t i = x.size(); i-- > 0;) {
    if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace brak::bigint
