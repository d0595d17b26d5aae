/*
 * Checks the four-limb arithmetic modulo the default prime, 2^256 - 189, against GMP, with the
 * Integer code as a second reference for arithmetic and inverses. Results go from FieldElement to
 * Integer to mpz_class for the GMP comparison, so a mistake in those conversions would show up
 * here as an arithmetic failure. operand_pairs supplies both the arithmetic test and the one that
 * runs each product by itself. The remaining tests cover inversion singly and in batches, loading
 * bytes with reduction, and clearing.
 */
#include "engine/field_element.hpp"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <random>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "bigint/mod_inverse.hpp"
#include "engine/field_invert.hpp"
#include "engine/field_values.hpp"
#include "engine/prime.hpp"
#include "support/gmp_reference.hpp"
#include "support/integer_print.hpp"

namespace brak::engine {
namespace {

using bigint::Integer;
using test::from_mpz;
using test::to_field;
using test::to_integer;
using test::to_mpz;

mpz_class gmp_prime() {
  return to_mpz(default_prime());
}

// mpz_mod gives a remainder in [0, p) even for a negative input, where the % of mpz_class would
// keep the sign. The sub and neg rows need that: 0 - 1 must become p - 1, not -1.
mpz_class gmp_mod(const mpz_class& a) {
  mpz_class r;
  mpz_mod(r.get_mpz_t(), a.get_mpz_t(), gmp_prime().get_mpz_t());
  return r;
}

// Every pair of edge elements, then pairs of random ones.
std::vector<std::pair<FieldElement, FieldElement>> operand_pairs() {
  std::vector<std::pair<FieldElement, FieldElement>> pairs;
  const auto edges = test::edge_elements();
  for (const FieldElement& a : edges) {
    for (const FieldElement& b : edges)
      pairs.emplace_back(a, b);
  }
  const auto randoms = test::random_elements(2000, 11);
  for (std::size_t i = 0; i + 1 < randoms.size(); i += 2)
    pairs.emplace_back(randoms[i], randoms[i + 1]);
  // Random against every edge.
  for (std::size_t i = 0; i < 50; ++i) {
    for (const FieldElement& e : edges)
      pairs.emplace_back(randoms[i], e);
  }
  return pairs;
}

// Four limbs also have room for p up to 2^256 - 1, second spellings of the elements 0 to 188.
// Results must use the spelling below p.
bool canonical(const FieldElement& a) {
  return to_mpz(to_integer(a)) < gmp_prime();
}

TEST(FieldElement, ArithmeticMatchesGmpAndTheIntegerPath) {
  const Integer& p = default_prime();
  for (const auto& [a, b] : operand_pairs()) {
    const Integer ia = to_integer(a);
    const Integer ib = to_integer(b);
    const mpz_class ga = to_mpz(ia);
    const mpz_class gb = to_mpz(ib);
    SCOPED_TRACE(testing::Message() << "a = 0x" << bigint::hex(ia) << ", b = 0x" << bigint::hex(ib));
    struct Row {
      const char* name;
      FieldElement got;
      mpz_class gmp;
      Integer integer;
    };
    const Row rows[] = {
        {"add", field_add(a, b), gmp_mod(ga + gb), bigint::mod_euclid(ia + ib, p)},
        {"sub", field_sub(a, b), gmp_mod(ga - gb), bigint::mod_euclid(ia - ib, p)},
        {"neg", field_neg(a), gmp_mod(-ga), bigint::mod_euclid(bigint::neg(ia), p)},
        {"mul", field_mul(a, b), gmp_mod(ga * gb), bigint::mod_euclid(ia * ib, p)},
        {"square", field_square(a), gmp_mod(ga * ga), bigint::mod_euclid(ia * ia, p)},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_TRUE(canonical(row.got));
      EXPECT_EQ(to_mpz(to_integer(row.got)), row.gmp);
      EXPECT_EQ(to_integer(row.got), row.integer);
    }
    // The predicates return the integers 1 and 0, so they are compared with 1u and 0u.
    EXPECT_EQ(field_equal(a, b), ga == gb ? 1u : 0u);
    EXPECT_EQ(field_is_zero(a), ga == 0 ? 1u : 0u);
  }
}

// field_mul takes one of two products, chosen by the processor: each one against GMP on the same
// operands, so that the one the processor does not choose is tested too where it can run.
TEST(FieldElement, BothProductsMatchGmp) {
  struct Product {
    const char* name;
    FieldElement (*mul)(const FieldElement&, const FieldElement&);
    bool available;
  };
  // The flag has to be checked before the pointer is called: the mulx product uses instructions
  // that some processors lack.
  const Product products[] = {{"portable", detail::field_mul_portable, true},
                              {"mulx", detail::field_mul_mulx, detail::field_mulx_available()}};
  auto pairs = operand_pairs();
  // Operands whose rows carry in every word: all limbs at their largest, and p - 1 against values just
  // below powers of 2^64.
  const FieldElement p_minus_1{
      {field_prime.limbs[0] - 1, field_prime.limbs[1], field_prime.limbs[2], field_prime.limbs[3]}};
  for (const std::uint64_t low : {~0ULL, 1ULL << 63, 1ULL}) {
    for (std::size_t limb = 0; limb < 4; ++limb) {
      FieldElement v{};
      // Fills the limbs from the lowest up to this one and leaves the rest 0: with all bits set
      // and limb = 1, v is 2^128 - 1.
      for (std::size_t i = 0; i <= limb; ++i)
        v.limbs[i] = low;
      // Four full limbs would be 2^256 - 1, which is above p and so no canonical operand; p - 1
      // takes its place.
      if (limb == 3 && low == ~0ULL) v = p_minus_1;
      pairs.emplace_back(v, p_minus_1);
      pairs.emplace_back(v, v);
    }
  }
  for (const Product& product : products) {
    if (!product.available) {
      std::cout << "this processor has no BMI2 and ADX: the " << product.name << " product is not tested\n";
      continue;
    }
    SCOPED_TRACE(product.name);
    for (const auto& [a, b] : pairs) {
      const FieldElement got = product.mul(a, b);
      // An ASSERT leaves the whole test, so a failure in the portable product also keeps the mulx
      // one from running.
      ASSERT_TRUE(canonical(got));
      ASSERT_EQ(to_mpz(to_integer(got)), gmp_mod(to_mpz(to_integer(a)) * to_mpz(to_integer(b))))
          << "a = 0x" << bigint::hex(to_integer(a)) << ", b = 0x" << bigint::hex(to_integer(b));
    }
  }
}

TEST(FieldElement, InversesMatchGmpAndModInverse) {
  auto values = test::random_elements(3000, 12);
  const auto edges = test::edge_elements();
  // Relies on edge_elements putting 0 first. If 0 stood elsewhere, mpz_invert would find no
  // inverse and the ASSERT_NE below would stop the test.
  values.insert(values.end(), edges.begin() + 1, edges.end());  // every edge but 0
  for (const FieldElement& a : values) {
    const Integer ia = to_integer(a);
    SCOPED_TRACE(testing::Message() << "a = 0x" << bigint::hex(ia));
    const FieldElement inverse = field_invert(a);
    mpz_class expected;
    ASSERT_NE(mpz_invert(expected.get_mpz_t(), to_mpz(ia).get_mpz_t(), gmp_prime().get_mpz_t()), 0);
    EXPECT_EQ(to_mpz(to_integer(inverse)), expected);
    const auto reference = bigint::mod_inverse(ia, default_prime());
    ASSERT_TRUE(reference.has_value());
    EXPECT_EQ(to_integer(inverse), *reference);
    // Needs neither reference: the product with the inverse must be exactly one.
    EXPECT_EQ(field_equal(field_mul(a, inverse), field_one), 1u);
    EXPECT_EQ(to_integer(field_invert_public(a)), to_integer(inverse));
  }
  // Both give 0 for 0, which has no inverse.
  EXPECT_EQ(field_is_zero(field_invert(field_zero)), 1u);
  EXPECT_EQ(field_is_zero(field_invert_public(field_zero)), 1u);
}

TEST(FieldElement, BatchInverseGivesEveryInverseOrRefusesAZero) {
  for (const std::size_t size : {1u, 2u, 3u, 100u, 257u}) {
    SCOPED_TRACE(size);
    const auto originals = test::random_elements(size, 13 + size);
    // The batch inverts in place, so the inputs are kept apart to compute the expected inverses
    // one by one.
    auto values = originals;
    std::vector<FieldElement> scratch(size);
    ASSERT_TRUE(field_batch_invert(values, scratch));
    for (std::size_t i = 0; i < size; ++i)
      EXPECT_EQ(to_integer(values[i]), to_integer(field_invert(originals[i])));

    // A zero anywhere refuses the whole batch and changes nothing.
    values = originals;
    // The zero is the only element for size 1, the last for size 2 and an inner one for the larger
    // sizes.
    values[size / 2] = field_zero;
    const auto with_zero = values;
    EXPECT_FALSE(field_batch_invert(values, scratch));
    for (std::size_t i = 0; i < size; ++i)
      EXPECT_EQ(field_equal(values[i], with_zero[i]), 1u);
  }
  std::vector<FieldElement> none;
  EXPECT_TRUE(field_batch_invert(none, none));
}

TEST(FieldElement, LoadsAndReducesValuesUpTo2To264) {
  const mpz_class two_256 = mpz_class(1) << 256;
  std::mt19937_64 random(14);
  // The fixed values sit around 189, which is 2^256 mod p, and around p itself: two_256 - 190 is p
  // - 1, two_256 - 189 is p and two_256 - 188 is p + 1.
  std::vector<mpz_class> values = {
      0, 1, 188, 189, 190, two_256 - 1, two_256 - 188, two_256 - 189, two_256 - 190, two_256 - 191};
  for (int i = 0; i < 200; ++i) {
    mpz_class v = 0;
    // Each word passes through decimal text, so that its 64 bits arrive whatever the width of
    // unsigned long.
    for (int w = 0; w < 4; ++w)
      v = (v << 64) + mpz_class(std::to_string(random()));
    values.push_back(v);
  }
  for (const mpz_class& v : values) {
    SCOPED_TRACE(v.get_str(16));
    // Big-endian and right-aligned. The export writes no leading zeros, so the start is moved by
    // the length: 189 takes one byte and lands in bytes[31]. For 0 nothing is written and the
    // array stays zero.
    std::array<std::uint8_t, 32> bytes{};
    std::size_t written = 0;
    mpz_export(bytes.data() + 32 - (mpz_sizeinbase(v.get_mpz_t(), 256)), &written, 1, 1, 1, 0, v.get_mpz_t());
    // Neither 0 nor 1, so the check below also shows that the call wrote its answer.
    std::uint64_t above = 7;
    const FieldElement a = field_from_bytes(bytes, &above);
    EXPECT_EQ(above, v >= gmp_prime() ? 1u : 0u);
    EXPECT_EQ(to_mpz(to_integer(a)), gmp_mod(v));
    std::array<std::uint8_t, 32> back{};
    field_to_bytes(a, back);
    // Only a value below p survives the round trip; p + 1, for example, comes back as 1.
    if (v < gmp_prime()) {
      EXPECT_EQ(back, bytes);
    }
    // And with every top word that a 33-byte field can carry, and a full one.
    for (const std::uint64_t top : {std::uint64_t{1}, std::uint64_t{255}, ~std::uint64_t{0}}) {
      // Since 2^256 is 189 mod p, the top word adds 189 * top: with a = 0, top 1 gives 189 and top
      // 255 gives 48195. For the full word that product no longer fits in 64 bits and reaches the
      // second limb.
      const FieldElement wide = field_reduce_wide(a, top);
      EXPECT_EQ(to_mpz(to_integer(wide)), gmp_mod(v + (mpz_class(std::to_string(top)) << 256)));
    }
  }
}

TEST(FieldElement, ClearsElements) {
  // No limb starts at 0, so one left uncleared would fail the check.
  std::array<FieldElement, 2> secrets = {test::limbs(1, 2, 3, 4), test::limbs(5, 6, 7, 8)};
  clear_field(secrets);
  for (const FieldElement& s : secrets)
    EXPECT_EQ(field_is_zero(s), 1u);
}

}  // namespace
}  // namespace brak::engine
