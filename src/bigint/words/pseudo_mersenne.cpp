#include "bigint/words/pseudo_mersenne.hpp"

#include <algorithm>

#include "bigint/words/add_subtract.hpp"
#include "bigint/words/compare.hpp"
#include "bigint/words/contracts.hpp"
#include "bigint/words/limbs.hpp"
#include "bigint/words/multiply.hpp"

namespace brak::bigint {

namespace {

// The same folding on 64-bit limbs, for a modulus of k limbs (an even word count, as the field's prime
// has): t = lo + hi c until t has k limbs; then t >= m exactly when t + c carries out of the k limbs, and
// that sum without its carry is t - m.
void reduce_on_limbs(WordSpan a, std::size_t k, Word c, Digits& r) {
  using detail::Limb;
  using detail::Limb2;
  std::size_t len = detail::limb_count(a.size());
  detail::LimbBuffer buffer(2 * len + 4);
  Limb* t = buffer.data();
  Limb* high = t + len + 2;
  detail::pack(a, t);
  while (len > k) {
    // high = hi * c, one limb longer than hi
    const std::size_t h = len - k;
    Limb carry = 0;
    for (std::size_t i = 0; i < h; ++i) {
      const Limb2 p = Limb2{t[k + i]} * c + carry;
      high[i] = static_cast<Limb>(p);
      carry = static_cast<Limb>(p >> 64);
    }
    high[h] = carry;
    // t = lo + high; h + 1 <= len, so the sum fits below t[len]
    const std::size_t top = std::max(k, h + 1);
    for (std::size_t i = k; i < top; ++i)
      t[i] = 0;
    Limb add_carry = 0;
    for (std::size_t i = 0; i <= h; ++i) {
      const Limb2 sum = Limb2{t[i]} + high[i] + add_carry;
      t[i] = static_cast<Limb>(sum);
      add_carry = static_cast<Limb>(sum >> 64);
    }
    std::size_t i = h + 1;
    for (; add_carry != 0 && i < top; ++i) {
      t[i] += 1;
      add_carry = t[i] == 0 ? 1 : 0;
    }
    len = top;
    if (add_carry != 0) t[len++] = 1;
    while (len > 0 && t[len - 1] == 0)
      --len;
  }
  for (std::size_t i = len; i < k; ++i)
    t[i] = 0;
  // t < 2^(64k) = m + c
  Limb carry = c;
  bool above = true;
  for (std::size_t i = 0; i < k; ++i) {
    const Limb sum = t[i] + carry;
    if (sum >= carry) {
      above = false;
      break;
    }
    carry = 1;
  }
  if (above) {
    // t + c >= 2^(64k): keep t + c - 2^(64k)
    Limb add = c;
    for (std::size_t i = 0; i < k && add != 0; ++i) {
      t[i] += add;
      add = t[i] < add ? 1 : 0;
    }
  }
  detail::unpack(t, 2 * k, r);
}

}  // namespace

// The c of a modulus m = 2^(32n) - c with n >= 2 and 0 < c < 2^32, that is all words of m but the
// lowest are 0xFFFFFFFF; 0 for any other modulus. The field's prime 2^256 - 189 is one of them.
Word pseudo_mersenne_c(WordSpan m) {
  if (m.size() < 2 || m[0] == 0) return 0;
  for (std::size_t i = 1; i < m.size(); ++i) {
    if (m[i] != 0xFFFFFFFFu) return 0;
  }
  return 0u - m[0];
}

// a mod m for m = 2^(32n) - c (a's sign ignored): since 2^(32n) = c (mod m), a = hi 2^(32n) + lo is
// congruent to hi c + lo, which is shorter by about n words; folding until n words are left and
// subtracting m at most once gives the same remainder as a division, in a few multiply-adds by one word.
void reduce_pseudo_mersenne(WordSpan a, WordSpan m, Word c, Digits& r) {
  BRAK_VERIFY_CHECK(c != 0 && pseudo_mersenne_c(m) == c);
  BRAK_VERIFY_CHECK(contract::apart(r, a) && contract::apart(r, m));
  BRAK_VERIFY_ENSURE(contract::is_normal(r) && compare_words(r, m) < 0);
  const std::size_t n = m.size();
  if (n % 2 == 0) return reduce_on_limbs(a, n / 2, c, r);
  r.assign(a.begin(), a.end());
  Digits high;
  while (r.size() > n) {
    // each fold lowers the value by hi (2^(32n) - c) > 0, so the loop ends
    multiply_array_by_digit(WordSpan(r).subspan(n), c, high);
    r.resize(n);
    shrink_tail_zeros(r);
    add_in_place(r, high);
  }
  // r < 2^(32n) = m + c < 2m now
  if (compare_digit_array(r, m) >= 0) subtract_in_place(r, m);
}

}  // namespace brak::bigint
