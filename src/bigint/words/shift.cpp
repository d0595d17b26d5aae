#include "bigint/words/shift.hpp"

#include "bigint/words/contracts.hpp"

namespace brak::bigint {

// From the top down, so that in place each word is read before it is written.
Word shift_left_words(std::span<Word> out, WordSpan x, unsigned bits) {
  BRAK_VERIFY_CHECK(bits < 32 && out.size() >= x.size() && contract::same_or_disjoint(out, x));
  if (x.empty()) return 0;
  if (bits == 0) {
    for (std::size_t i = x.size(); i-- > 0;)
      out[i] = x[i];
    return 0;
  }
  const Word carry = x.back() >> (32 - bits);
  for (std::size_t i = x.size() - 1; i > 0; --i)
    out[i] = (x[i] << bits) | (x[i - 1] >> (32 - bits));
  out[0] = x[0] << bits;
  return carry;
}

// From the bottom up, for the same reason.
void shift_right_words(std::span<Word> out, WordSpan x, unsigned bits) {
  BRAK_VERIFY_CHECK(bits < 32 && out.size() >= x.size() && contract::same_or_disjoint(out, x));
  if (x.empty()) return;
  if (bits == 0) {
    for (std::size_t i = 0; i < x.size(); ++i)
      out[i] = x[i];
    return;
  }
  for (std::size_t i = 0; i + 1 < x.size(); ++i)
    out[i] = (x[i] >> bits) | (x[i + 1] << (32 - bits));
  out[x.size() - 1] = x.back() >> bits;
}

}  // namespace brak::bigint
