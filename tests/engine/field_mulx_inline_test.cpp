#include "engine/field_mulx_inline.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

#include "engine/field_values.hpp"
#include "support/gmp_reference.hpp"

namespace brak::engine {
namespace {

using test::limbs;

mpz_class gmp_prime() {
  return (mpz_class(1) << 256) - 189;
}

// The value of any four limbs, canonical or not: read straight from them, since the conversions to
// Integer take canonical elements only (a checked build holds them to that).
mpz_class value_of(const FieldElement& a) {
  mpz_class value = 0;
  for (std::size_t i = 4; i-- > 0;)
    value = (value << 64) + mpz_class(static_cast<unsigned long>(a.limbs[i]));
  return value;
}

mpz_class gmp_mod(const mpz_class& a) {
  mpz_class r;
  mpz_mod(r.get_mpz_t(), a.get_mpz_t(), gmp_prime().get_mpz_t());
  return r;
}

// Operands below 2^256 that are not canonical, as Horner's rule carries them between its steps: p, p + 1,
// the values just below 2^256 (whose product folds carry furthest), and random values from p up.
std::vector<FieldElement> above_prime() {
  constexpr std::uint64_t ones = ~std::uint64_t{0};
  std::vector<FieldElement> values = {
      limbs(ones, ones, ones, 0xffffffffffffff43ULL),  // p
      limbs(ones, ones, ones, 0xffffffffffffff44ULL),  // p + 1
      limbs(ones, ones, ones, 0xfffffffffffffffeULL),
      limbs(ones, ones, ones, ones),  // 2^256 - 1
  };
  std::mt19937_64 random(5);
  for (int i = 0; i < 40; ++i)
    values.push_back(limbs(ones, ones, ones, 0xffffffffffffff43ULL + random() % 189));
  return values;
}

// Left operands of every kind (canonical edges and random values, and values from p up to 2^256 - 1)
// against canonical right operands.
std::vector<std::pair<FieldElement, FieldElement>> operand_pairs() {
  std::vector<FieldElement> lefts = test::edge_elements();
  const auto randoms = test::random_elements(400, 17);
  lefts.insert(lefts.end(), randoms.begin(), randoms.begin() + 200);
  const auto high = above_prime();
  lefts.insert(lefts.end(), high.begin(), high.end());
  std::vector<FieldElement> rights = test::edge_elements();
  rights.insert(rights.end(), randoms.begin() + 200, randoms.begin() + 230);
  std::vector<std::pair<FieldElement, FieldElement>> pairs;
  for (const FieldElement& a : lefts) {
    for (const FieldElement& b : rights)
      pairs.emplace_back(a, b);
  }
  return pairs;
}

// The products, fully reduced and not, and add_partly, against GMP: a result that is not made canonical
// must still be congruent, and a reduced one canonical, whatever the left operand below 2^256.
template <bool mulx>
void check_products() {
  for (const auto& [a, b] : operand_pairs()) {
    SCOPED_TRACE(testing::Message() << "a = 0x" << value_of(a).get_str(16) << ", b = 0x"
                                    << value_of(b).get_str(16));
    const mpz_class product = gmp_mod(value_of(a) * value_of(b));
    const FieldElement reduced = field_inline::mul<mulx>(a, b);
    ASSERT_EQ(value_of(reduced), product);
    ASSERT_EQ(gmp_mod(value_of(field_inline::mul<mulx, false>(a, b))), product);
    ASSERT_EQ(gmp_mod(value_of(field_inline::add_partly(a, b))), gmp_mod(value_of(a) + value_of(b)));
  }
}

TEST(FieldInline, ProductsAndPartialSumsMatchGmpForOperandsUpTo2To256) {
  check_products<false>();
  if (!detail::field_mulx_available()) {
    std::cout << "this processor has no BMI2 and ADX: the mulx product is not tested\n";
    return;
  }
  check_products<true>();
}

}  // namespace
}  // namespace brak::engine
