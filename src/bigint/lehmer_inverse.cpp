#include "bigint/lehmer_inverse.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "bigint/arithmetic.hpp"
#include "bigint/words/add_subtract.hpp"
#include "bigint/words/multiply.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

namespace {

__extension__ using Int128 = __int128;
__extension__ using Uint128 = unsigned __int128;

// The leading digits are 62 bits wide, so that every cofactor of the simulated steps stays below 2^62 and
// a sum of two products of a cofactor and a word fits a signed 128-bit value.
constexpr int lead_bits = 62;

// Bits [shift, shift + 64) of x (zero above its top).
std::uint64_t bits_from(const Digits& x, std::uint32_t shift) {
  const std::size_t word = shift / 32;
  const unsigned bit = shift % 32;
  Uint128 window = 0;
  for (std::size_t i = 0; i < 3 && word + i < x.size(); ++i)
    window |= Uint128{x[word + i]} << (32 * i);
  return static_cast<std::uint64_t>(window >> bit);
}

// out = p x + q y for p, q below 2^62 in magnitude, either sign, where the caller knows the result is
// not negative. Each partial sum x_i p + y_i q + carry stays below 2^96 in magnitude, and the carry left
// after the last word below 2^64: two more words.
void combine(const Digits& x, const Digits& y, std::int64_t p, std::int64_t q, Digits& out) {
  const std::size_t n = std::max(x.size(), y.size());
  out.resize_for_overwrite(n + 2);
  Int128 carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Int128 xi = i < x.size() ? Int128{x[i]} : 0;
    const Int128 yi = i < y.size() ? Int128{y[i]} : 0;
    carry += xi * p + yi * q;
    out[i] = static_cast<Word>(carry);
    carry >>= 32;  // an arithmetic shift: the borrow of a negative partial sum moves up
  }
  if (carry < 0) fatal_fault("math.big: a Lehmer step left a negative remainder");
  out[n] = static_cast<Word>(carry);
  out[n + 1] = static_cast<Word>(carry >> 32);
  shrink_tail_zeros(out);
}

// floor(num / den) for 0 <= num, 0 < den: most quotients of a Euclidean sequence are small, and a few
// subtractions cost less than a division.
std::int64_t small_quotient(std::int64_t num, std::int64_t den) {
  if ((num >> 2) < den) {  // num < 4 den, without forming 4 den
    std::int64_t q = 0;
    while (num >= den) {
      num -= den;
      ++q;
    }
    return q;
  }
  return num / den;
}

}  // namespace

// The remainders u > v start at n and a mod n; the cofactors keep u = (-1)^(k-1) x0 a and
// v = (-1)^k x1 a (mod n) after k quotients, as magnitudes that only grow. Each round reads the top
// lead_bits of u and the same bits of v and runs Euclid on them with the matrix (A B; C D), keeping a
// quotient only while the bracketing bounds (uh + A) / (vh + C) and (uh + B) / (vh + D) agree, which makes
// it the true quotient of the full numbers; the round's steps are then applied to u, v and the cofactors
// at once. A round that cannot keep any quotient makes one full division step instead.
std::optional<Integer> lehmer_mod_inverse(const Integer& a, const Integer& n) {
  if (n.signum <= 0 || bit_len(n) <= 1) fatal_fault("math.big: lehmer_mod_inverse needs a modulus above 1");
  Digits u = n.digits;
  Digits v = mod_euclid(a, n).digits;
  Digits x0;     // cofactor magnitude of u: 0 for n
  Digits x1{1};  // of v: 1 for a
  std::uint64_t steps = 0;
  Digits next_u;
  Digits next_v;
  Digits next_x0;
  Digits next_x1;

  while (!v.empty()) {
    const auto u_bits =
        static_cast<std::uint32_t>(32 * u.size() - static_cast<std::size_t>(std::countl_zero(u.back())));
    const std::uint32_t shift = u_bits > lead_bits ? u_bits - lead_bits : 0;
    auto uh = static_cast<std::int64_t>(bits_from(u, shift));
    auto vh = static_cast<std::int64_t>(bits_from(v, shift));

    std::int64_t A = 1;
    std::int64_t B = 0;
    std::int64_t C = 0;
    std::int64_t D = 1;
    std::uint64_t round = 0;
    for (;;) {
      const std::int64_t d1 = vh + C;
      const std::int64_t d2 = vh + D;
      if (d1 == 0 || d2 == 0) break;
      const std::int64_t n1 = uh + A;
      const std::int64_t n2 = uh + B;
      const std::int64_t q = small_quotient(n1, d1);
      // q is also floor(n2 / d2) exactly when q d2 <= n2 < (q + 1) d2
      const Int128 low = Int128{q} * d2;
      if (low > n2 || low + d2 <= n2) break;
      std::int64_t t = A - q * C;
      A = C;
      C = t;
      t = B - q * D;
      B = D;
      D = t;
      t = uh - q * vh;
      uh = vh;
      vh = t;
      ++round;
    }

    if (B == 0) {
      // no quotient could be kept: one step on the full numbers
      Integer ui{.signum = 1};
      ui.digits = u;
      Integer vi{.signum = 1};
      vi.digits = v;
      auto [q, r] = div_mod_internal(ui, vi);
      Digits qx1;
      multiply_digit_array(q.digits, x1, qx1);
      add_in_place(qx1, x0);
      u = std::move(v);
      v = std::move(r.digits);
      x0 = std::move(x1);
      x1 = std::move(qx1);
      ++steps;
      continue;
    }

    combine(u, v, A, B, next_u);
    combine(u, v, C, D, next_v);
    const auto magnitude = [](std::int64_t c) { return c < 0 ? -c : c; };
    combine(x0, x1, magnitude(A), magnitude(B), next_x0);
    combine(x0, x1, magnitude(C), magnitude(D), next_x1);
    u = std::move(next_u);
    v = std::move(next_v);
    x0 = std::move(next_x0);
    x1 = std::move(next_x1);
    steps += round;
  }

  // u is gcd(a, n)
  if (u.size() != 1 || u[0] != 1) return std::nullopt;
  Integer x{.signum = x0.empty() ? 0 : 1};
  x.digits = std::move(x0);
  // after an even number of quotients the coefficient of a is -x0
  if (steps % 2 == 0) x.signum = -x.signum;
  return mod_euclid(x, n);
}

}  // namespace brak::bigint
