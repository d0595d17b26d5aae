#include "engine/field_many.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/field_values.hpp"
#include "engine/prime.hpp"
#include "support/gmp_reference.hpp"
#include "support/integer_print.hpp"

namespace brak::engine {
namespace {

using detail::form_name;
using detail::ManyForm;

struct Pairs {
  std::vector<FieldElement> a;
  std::vector<FieldElement> b;
};

// Every pair of edge elements; products that land just at or above p (2 * (p + d) / 2 for odd d, so that
// the last comparison with p decides) and at 2^256; then random pairs.
Pairs operand_pairs() {
  Pairs pairs;
  const auto edges = test::edge_elements();
  for (const FieldElement& x : edges) {
    for (const FieldElement& y : edges) {
      pairs.a.push_back(x);
      pairs.b.push_back(y);
    }
  }
  const mpz_class p = test::to_mpz(default_prime());
  for (unsigned d = 1; d <= 189; d += 2) {
    pairs.a.push_back(test::to_field(test::from_mpz(mpz_class(2))));
    pairs.b.push_back(test::to_field(test::from_mpz((p + d) / 2)));
  }
  pairs.a.push_back(test::limbs(0, 0, 1, 0));  // 2^128 * 2^128 = 2^256
  pairs.b.push_back(test::limbs(0, 0, 1, 0));
  const auto randoms = test::random_elements(4000, 23);
  for (std::size_t i = 0; i + 1 < randoms.size(); i += 2) {
    pairs.a.push_back(randoms[i]);
    pairs.b.push_back(randoms[i + 1]);
  }
  return pairs;
}

std::vector<ManyForm> available_forms() {
  std::vector<ManyForm> forms;
  for (ManyForm form : {ManyForm::portable, ManyForm::mulx, ManyForm::ifma}) {
    if (detail::field_many_form_available(form)) forms.push_back(form);
  }
  return forms;
}

// Each form against GMP product by product, over the whole list at once (blocks of eight and a tail).
TEST(FieldMulMany, EveryFormMatchesGmp) {
  const Pairs pairs = operand_pairs();
  const mpz_class p = test::to_mpz(default_prime());
  for (ManyForm form : available_forms()) {
    SCOPED_TRACE(form_name(form));
    std::vector<FieldElement> out(pairs.a.size());
    detail::field_mul_many_in(form, pairs.a, pairs.b, out);
    for (std::size_t t = 0; t < out.size(); ++t) {
      const mpz_class want = test::to_mpz(test::to_integer(pairs.a[t])) *
                             test::to_mpz(test::to_integer(pairs.b[t])) % p;
      ASSERT_EQ(test::to_mpz(test::to_integer(out[t])), want)
          << "product " << t << ": a = 0x" << bigint::hex(test::to_integer(pairs.a[t])) << ", b = 0x"
          << bigint::hex(test::to_integer(pairs.b[t]));
    }
  }
}

// Every length from 0 to 40 at every offset into the list, the result written over a as callers do: each
// form gives field_mul's limbs, and nothing past the count is written.
TEST(FieldMulMany, EveryLengthAndTheResultOverAnOperandMatchFieldMul) {
  const Pairs pairs = operand_pairs();
  const FieldElement guard = test::limbs(0x0123456789abcdefULL, 1, 2, 3);
  for (ManyForm form : available_forms()) {
    SCOPED_TRACE(form_name(form));
    for (std::size_t count = 0; count <= 40; ++count) {
      for (std::size_t first = 0; first + count + 1 <= pairs.a.size(); first += 97) {
        std::vector<FieldElement> in_place(pairs.a.begin() + first, pairs.a.begin() + first + count);
        in_place.push_back(guard);
        const std::span<FieldElement> values = std::span(in_place).first(count);
        detail::field_mul_many_in(form, values, std::span(pairs.b).subspan(first, count), values);
        for (std::size_t t = 0; t < count; ++t)
          ASSERT_EQ(in_place[t].limbs, field_mul(pairs.a[first + t], pairs.b[first + t]).limbs)
              << "count " << count << ", first " << first << ", product " << t;
        ASSERT_EQ(in_place[count].limbs, guard.limbs) << "count " << count;
      }
    }
  }
}

// The lanes' batched inverse gives field_batch_invert's values at every length around the rows of eight,
// and refuses a zero anywhere (in the first row, a middle one, the last, short one) with the values left
// as they were.
TEST(FieldMulMany, BatchInverseInLanesMatchesTheChainAndRefusesAZero) {
  const auto randoms = test::random_elements(1100, 5);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 41; ++n)
    lengths.push_back(n);
  lengths.push_back(1021);
  for (std::size_t n : lengths) {
    std::vector<FieldElement> chain(randoms.begin(), randoms.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<FieldElement> lanes = chain;
    std::vector<FieldElement> scratch(n);
    ASSERT_TRUE(field_batch_invert(chain, scratch));
    ASSERT_TRUE(field_batch_invert_many(lanes, scratch));
    for (std::size_t t = 0; t < n; ++t)
      ASSERT_EQ(lanes[t].limbs, chain[t].limbs) << "length " << n << ", element " << t;
    for (std::size_t zero_at : {std::size_t{0}, n / 2, n - 1}) {
      if (n == 0) break;
      std::vector<FieldElement> with_zero(randoms.begin(), randoms.begin() + static_cast<std::ptrdiff_t>(n));
      with_zero[zero_at] = field_zero;
      const std::vector<FieldElement> before = with_zero;
      ASSERT_FALSE(field_batch_invert_many(with_zero, scratch)) << "length " << n << ", zero at " << zero_at;
      for (std::size_t t = 0; t < n; ++t)
        ASSERT_EQ(with_zero[t].limbs, before[t].limbs) << "length " << n << ", zero at " << zero_at;
    }
  }
}

// Horner's rule eight pieces at once against the same rule one product at a time, at the degrees that
// gen's minimums from 2 to 10 give, over four groups of eight pieces.
TEST(FieldMulMany, HornerInEightsMatchesHornerOnFieldMul) {
  if (detail::field_many_form() != ManyForm::ifma) GTEST_SKIP() << "no AVX-512 IFMA on this processor";
  constexpr std::size_t groups = 4;
  constexpr std::size_t pieces = 8 * groups;
  const auto randoms = test::random_elements(pieces * 11, 41);
  auto edges = test::edge_elements();
  for (std::size_t degree = 1; degree <= 9; ++degree) {
    std::vector<FieldElement> values(randoms.begin(), randoms.begin() + pieces);
    std::vector<FieldElement> xs(randoms.begin() + pieces, randoms.begin() + 2 * pieces);
    std::vector<FieldElement> coefficients(randoms.begin() + 2 * pieces,
                                           randoms.begin() + static_cast<std::ptrdiff_t>((2 + degree) * pieces));
    // Edge values among them: p - 1 and 0 as pieces, x values and coefficients.
    for (std::size_t t = 0; t < edges.size() && t < pieces; ++t) {
      values[t] = edges[t];
      xs[(t + 3) % pieces] = edges[t];
      coefficients[(t * 5) % coefficients.size()] = edges[t];
    }
    std::vector<FieldElement> got(pieces);
    field_horner_eights(values.data(), coefficients.data(), degree, xs.data(), got.data(), groups);
    for (std::size_t j = 0; j < pieces; ++j) {
      FieldElement y = coefficients[j * degree + degree - 1];
      for (std::size_t k = degree - 1; k-- > 0;)
        y = field_add(field_mul(y, xs[j]), coefficients[j * degree + k]);
      y = field_add(field_mul(y, xs[j]), values[j]);
      ASSERT_EQ(got[j].limbs, y.limbs) << "degree " << degree << ", piece " << j;
    }
  }
}

// The chosen form is the best one this processor has.
TEST(FieldMulMany, TheProbeChoosesTheWidestAvailableForm) {
  const std::vector<ManyForm> forms = available_forms();
  EXPECT_EQ(detail::field_many_form(), forms.back());
}

}  // namespace
}  // namespace brak::engine
