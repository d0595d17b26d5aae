// Arithmetic on two values built from the input, each result checked against GMP and against the
// promises of the integer library: normal form, q * b + r == a with |r| < |b| and r of a's sign or zero,
// mod_euclid in [0, |b|), an inverse that exists exactly when GMP finds one and times a gives one.
#include <fuzzer/FuzzedDataProvider.h>
#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "bigint/mod_inverse.hpp"
#include "fuzz_check.hpp"
#include "support/gmp_reference.hpp"

namespace {

using brak::bigint::Integer;
using brak::test::to_mpz;
constexpr std::string_view target = "integer_arithmetic_fuzz";

// Division and the inverse stay below this many words, so that each input stays fast; products and
// sums also take operands extended past the Karatsuba and Toom-3 thresholds (70 and 360 words).
constexpr std::size_t divide_words = 64;
// A word counts as four bytes here, so an extended operand may reach 2480 bytes, well past the
// 360-word threshold.
constexpr std::size_t max_extended_words = 620;

void check(bool ok, const std::string& what) {
  if (!ok) brak::fuzz::fault(target, what);
}

// Normal form is tested separately because a number with a high zero word still has the right
// value, and the comparison with GMP could miss it.
void same(const Integer& got, const mpz_class& want, const std::string& what) {
  check(brak::fuzz::normal(got), what + ": result not in normal form");
  check(to_mpz(got) == want, what + ": differs from GMP");
}

// Operand bytes: the input's bytes, then, when asked, filled up to a chosen length by a generator seeded
// from them, in one of three textures (random, long zero runs, long all-ones runs) that stress carries.
std::vector<std::uint8_t> operand(FuzzedDataProvider& in) {
  // The low two bits choose the texture: 0 keeps the raw bytes alone, 1 extends them with random
  // bytes, 2 mostly with zeros and 3 mostly with 0xff.
  const std::uint8_t shape = in.ConsumeIntegral<std::uint8_t>();
  const std::size_t raw_len = in.ConsumeIntegralInRange<std::size_t>(0, 4 * divide_words);
  std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(raw_len);
  if ((shape & 3) == 0) return bytes;
  const std::size_t words = in.ConsumeIntegralInRange<std::size_t>(60, max_extended_words);
  // The generator depends only on the shape and the raw bytes, so the same input rebuilds the same
  // operand and a finding can be replayed.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL ^ shape;
  for (const std::uint8_t b : bytes)
    state = (state ^ b) * 0x100000001b3ULL;
  // The length is a minimum and nothing is cut: 256 raw bytes with a choice of 60 words, or 240
  // bytes, stay 256 bytes.
  while (bytes.size() < 4 * words) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::uint8_t b = static_cast<std::uint8_t>(state >> 24);
    // Three bits of the state are tested, so about one byte in eight stays random and breaks up
    // the runs.
    if ((shape & 3) == 2 && (state & 0x700) != 0) b = 0;
    if ((shape & 3) == 3 && (state & 0x700) != 0) b = 0xff;
    bytes.push_back(b);
  }
  return bytes;
}

// The divisor must not be zero, because mpz_tdiv_qr stops the process on one; the caller tests
// this.
void check_division(const Integer& a, const Integer& b) {
  const mpz_class ma = to_mpz(a);
  const mpz_class mb = to_mpz(b);
  const auto [q, r] = brak::bigint::div_mod(a, b);
  check(brak::fuzz::normal(q) && brak::fuzz::normal(r), "div_mod: result not in normal form");
  const mpz_class mq = to_mpz(q);
  const mpz_class mr = to_mpz(r);
  check(mq * mb + mr == ma, "div_mod: q * b + r != a");
  check(abs(mr) < abs(mb), "div_mod: |r| >= |b|");
  // Division truncates towards zero, so the remainder follows the dividend: -7 by 2 gives q = -3
  // and r = -1.
  check(mr == 0 || sgn(mr) == sgn(ma), "div_mod: remainder has not the sign of a");
  mpz_class gq;
  mpz_class gr;
  mpz_tdiv_qr(gq.get_mpz_t(), gr.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());
  check(mq == gq && mr == gr, "div_mod: differs from mpz_tdiv_qr");
  same(a % b, gr, "%");
  // The Euclidean remainder is never negative, whatever the signs: -7 modulo 2 gives 1 here, where
  // % gives -1.
  const Integer e = brak::bigint::mod_euclid(a, b);
  mpz_class ge;
  mpz_mod(ge.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());
  same(e, ge, "mod_euclid");
  check(to_mpz(e) >= 0 && to_mpz(e) < abs(mb), "mod_euclid: outside [0, |b|)");
}

void check_inverse(const Integer& a, const Integer& n) {
  const mpz_class ma = to_mpz(a);
  const mpz_class mn = to_mpz(n);
  const auto got = brak::bigint::mod_inverse(a, n);
  // This case comes first so that GMP is never asked for an inverse modulo zero. The modulus
  // message is also expected when no inverse exists for another reason.
  if (abs(mn) <= 1) {
    check(!got && got.error().message == "math.big: Modulus `n` must be greater than 1",
          "mod_inverse: a modulus of magnitude 1 or less is not refused with the modulus message");
    return;
  }
  mpz_class g;
  mpz_gcd(g.get_mpz_t(), ma.get_mpz_t(), mn.get_mpz_t());
  mpz_class inverse;
  const bool exists = mpz_invert(inverse.get_mpz_t(), ma.get_mpz_t(), mn.get_mpz_t()) != 0;
  // This checks the reference itself: an inverse exists exactly when the greatest common divisor
  // is 1.
  check(exists == (g == 1), "reference: mpz_invert and mpz_gcd disagree");
  if (!exists) {
    check(!got && got.error().message == "math.big: No multiplicative inverse",
          "mod_inverse: no inverse exists but the result is not the no-inverse error");
    return;
  }
  // The message is built even when the check passes, so the error is read only if there is one.
  check(got.has_value(),
        "mod_inverse: refused although the inverse exists: " + (got ? std::string() : got.error().message));
  const mpz_class r = to_mpz(*got);
  check(brak::fuzz::normal(*got), "mod_inverse: result not in normal form");
  if (mn > 0) {
    check(r >= 1 && r < mn, "mod_inverse: result outside [1, n - 1]");
  } else {
    // For a negative modulus either representative is accepted: the inverse of 3 modulo -7 may be
    // 5 or -2, as 15 and -6 both leave 1 modulo 7.
    check(r != 0 && abs(r) < abs(mn),
          "mod_inverse: result for a negative modulus outside (-|n|, |n|) or zero");
  }
  mpz_class product = r * ma;
  mpz_class reduced;
  mpz_mod(reduced.get_mpz_t(), product.get_mpz_t(), mn.get_mpz_t());
  check(reduced == 1, "mod_inverse: inverse times a is not one modulo |n|");
}

// The three functions must give the same non-negative divisor, whatever the signs of the operands,
// and 0 when both are zero.
void check_gcd(const Integer& a, const Integer& b) {
  mpz_class g;
  const mpz_class ma = to_mpz(a);
  const mpz_class mb = to_mpz(b);
  mpz_gcd(g.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());
  same(brak::bigint::gcd(a, b), g, "gcd");
  same(brak::bigint::gcd_euclid(a, b), g, "gcd_euclid");
  same(brak::bigint::gcd_binary(a, b), g, "gcd_binary");
}

}  // namespace

// The sign, shift and exponent are drawn before the operands, so long operand bytes cannot use up
// the input first. Cheap operations run on operands of any size; power, division, inverse and gcd
// run only below their size limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint8_t signs = in.ConsumeIntegral<std::uint8_t>();
  const std::uint32_t shift = in.ConsumeIntegralInRange<std::uint32_t>(0, 4100);
  const std::uint32_t exponent = in.ConsumeIntegralInRange<std::uint32_t>(0, 9);
  const std::vector<std::uint8_t> a_bytes = operand(in);
  const std::vector<std::uint8_t> b_bytes = operand(in);
  const Integer a = brak::bigint::integer_from_bytes(a_bytes, (signs & 1) != 0 ? -1 : 1);
  const Integer b = brak::bigint::integer_from_bytes(b_bytes, (signs & 2) != 0 ? -1 : 1);
  const mpz_class ma = to_mpz(a);
  const mpz_class mb = to_mpz(b);
  check(brak::fuzz::normal(a) && brak::fuzz::normal(b), "integer_from_bytes: not in normal form");
  mpz_class from_bytes;
  // An empty operand leaves the GMP value at its initial 0. Otherwise the bytes are read with the
  // most significant first.
  if (!a_bytes.empty()) mpz_import(from_bytes.get_mpz_t(), a_bytes.size(), 1, 1, 0, 0, a_bytes.data());
  check((signs & 1 ? -from_bytes : from_bytes) == ma, "integer_from_bytes: wrong value");

  same(a + b, ma + mb, "+");
  same(a - b, ma - mb, "-");
  same(a * b, ma * mb, "*");
  same(brak::bigint::neg(a), -ma, "neg");
  same(brak::bigint::abs(a), abs(ma), "abs");
  check((a == b) == (ma == mb), "== differs from GMP");
  check((a < b) == (ma < mb), "< differs from GMP");
  const int magnitude_order = mpz_cmpabs(ma.get_mpz_t(), mb.get_mpz_t());
  // mpz_cmpabs promises only the sign of its result, so it is brought to -1, 0 or 1 before the
  // comparison.
  check(brak::bigint::abs_cmp(a, b) == (magnitude_order > 0) - (magnitude_order < 0),
        "abs_cmp differs from GMP");
  const std::int32_t bits = brak::bigint::bit_len(a);
  // Zero is handled apart because mpz_sizeinbase returns 1 for it, while bit_len must return 0.
  check(bits == (ma == 0 ? 0 : static_cast<std::int32_t>(mpz_sizeinbase(ma.get_mpz_t(), 2))),
        "bit_len wrong");

  mpz_class shifted;
  mpz_mul_2exp(shifted.get_mpz_t(), ma.get_mpz_t(), shift);
  same(brak::bigint::left_shift(a, shift), shifted, "left_shift");
  // The right shift drops bits of the magnitude and so rounds towards zero: -5 shifted by 1 gives
  // -2, not -3.
  mpz_tdiv_q_2exp(shifted.get_mpz_t(), ma.get_mpz_t(), shift);
  same(brak::bigint::right_shift(a, shift), shifted, "right_shift");
  Integer counter = a;
  brak::bigint::inc(counter);
  same(counter, ma + 1, "inc");
  brak::bigint::dec(counter);
  // The counter stands at a + 1 after the increment, so the first decrement returns to a and the
  // second reaches a - 1.
  brak::bigint::dec(counter);
  same(counter, ma - 1, "dec");

  // The exponent is at most 9, so the limit of 16 words keeps a power within 144 words.
  if (a.digits.size() <= 16) {
    mpz_class power;
    mpz_pow_ui(power.get_mpz_t(), ma.get_mpz_t(), exponent);
    same(brak::bigint::pow(a, exponent), power, "pow");
  }
  // The limit looks at the finished numbers, so an extended operand of 60 to 64 words still takes
  // part.
  if (a.digits.size() <= divide_words && b.digits.size() <= divide_words) {
    if (b.signum != 0) check_division(a, b);  // a zero divisor is a fatal fault by design
    // The swapped call also covers a dividend smaller than its divisor, where the quotient is
    // zero.
    if (a.signum != 0) check_division(b, a);
    check_inverse(a, b);
    check_gcd(a, b);
  }
  return 0;
}
