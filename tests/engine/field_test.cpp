/*
 * Checks the field functions that work on Integer values under a PrimeConfig: choosing the prime,
 * drawing a random element and evaluating a polynomial. A configuration carries the prime as text
 * or as a number, and several tests use both forms. A scripted byte source shows which bytes a
 * draw consumes and that failed draws request none, while GMP is the reference for polynomials
 * over the default prime.
 */
#include "engine/field.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/prime.hpp"
#include "engine/test_values.hpp"
#include "platform/scripted_source.hpp"
#include "support/gmp_reference.hpp"
#include "support/integer_print.hpp"

namespace brak::engine {
namespace {

using bigint::Integer;
using test::from_hex;
using test::small;
using test::with_prime;

TEST(DefaultPrime, Is2To256Minus189) {
  // 2^256 - 189 is about 1.16 * 10^77, which takes 78 decimal digits.
  EXPECT_EQ(prime_str.size(), 78u);
  // 64 hex digits ending in 0x43 = 67, which is 256 - 189.
  EXPECT_EQ(default_prime(), from_hex(std::string(62, 'f') + "43"));
  // Repeated calls must return a reference to the same object.
  EXPECT_EQ(&default_prime(), &default_prime());
}

TEST(ResolvePrime, ParsesTheTextOnceGivenElseTakesThePrime) {
  struct Case {
    std::string text;
    Integer prime;
    Integer expected;
  };
  // Non-empty text wins over the number. Neither primality nor sign is checked at this stage, so
  // 4, 0 and -7 come back as they are.
  const Case cases[] = {
      {"", default_prime(), default_prime()}, {"", small(11), small(11)},
      {"251", default_prime(), small(251)},   {"4", default_prime(), small(4)},
      {"0", default_prime(), small(0)},       {"-7", default_prime(), small(-7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto prime = resolve_prime(PrimeConfig{.prime_text = c.text, .prime = c.prime});
    ASSERT_TRUE(prime.has_value());
    EXPECT_EQ(*prime, c.expected);
  }
  // The whole text must be a decimal number: a leading space, trailing letters or a hex prefix is
  // refused, and the error repeats the text.
  for (const std::string text : {"abc", "12x", " 7", "0x10"}) {
    SCOPED_TRACE(text);
    const auto prime = resolve_prime(PrimeConfig{.prime_text = text, .prime = default_prime()});
    ASSERT_FALSE(prime.has_value());
    EXPECT_EQ(prime.error().message, "bad prime value " + text);
  }
}

TEST(Random, DrawsBelowPMinusOne) {
  {
    // The bound 1 needs no random byte.
    test::ScriptedSource source;
    const auto value = random(with_prime(small(2)), source);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, small(0));
    EXPECT_TRUE(source.requests().empty());
  }
  {
    // p = 251: one byte, 250 and above rejected.
    test::ScriptedSource source({250, 255, 249});
    const auto value = random(PrimeConfig{.prime_text = "251", .prime = default_prime()}, source);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, small(249));
    // Both rejected bytes were consumed: a draw that reduced them instead would have stopped at
    // 250 with the value 0.
    EXPECT_EQ(source.remaining(), 0u);
  }
  // Neither a bound error nor a bad prime text may reach the random source.
  test::ScriptedSource untouched;
  // The bound is p - 1, so these give 0, -1 and -8.
  for (const std::int32_t p : {1, 0, -7}) {
    SCOPED_TRACE(p);
    const auto value = random(with_prime(small(p)), untouched);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message, "`n` cannot be 0 or negative.");
  }
  const auto bad = random(PrimeConfig{.prime_text = "x", .prime = default_prime()}, untouched);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "bad prime value x");
  EXPECT_TRUE(untouched.requests().empty());
}

TEST(EvaluatePolynomial, ReducesAfterEveryHornerStep) {
  struct Case {
    std::vector<std::int32_t> poly;
    std::int32_t x, p, value;
  };
  // Coefficients run from the constant term up, and Horner's rule starts at the last one. With a
  // single coefficient no step runs, hence no reduction: 9 stays 9 modulo 7. In the last row 1 * 1
  // - 3 = -2 becomes 5.
  const Case cases[] = {
      {{5, 3}, 2, 7, 4},     // 3 * 2 + 5 = 11
      {{9, 0, 1}, 3, 7, 4},  // 1, then 3, then 3 * 3 + 9 = 18
      {{9}, 3, 7, 9},        // one coefficient comes back unreduced
      {{-3, 1}, 1, 7, 5},    // a negative total still lands in [0, p)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.poly.size() << " coefficients at " << c.x);
    std::vector<Integer> poly;
    for (const std::int32_t k : c.poly)
      poly.push_back(small(k));
    const auto value = evaluate_polynomial(poly, small(c.x), with_prime(small(c.p)));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, small(c.value));
    // The same modulus given as text, with no number set beside it, so the answer has to come from
    // the parsed text.
    const auto by_text =
        evaluate_polynomial(poly, small(c.x), PrimeConfig{.prime_text = std::to_string(c.p), .prime = {}});
    ASSERT_TRUE(by_text.has_value());
    EXPECT_EQ(*by_text, small(c.value));
  }
}

TEST(EvaluatePolynomial, AgreesWithGmpOverTheDefaultPrime) {
  std::mt19937_64 random_words(42);
  const auto random_value = [&] {
    std::string digits;
    // The shift clears the top bit, which keeps the signed value non-negative and the joined hex
    // digits free of a minus sign.
    for (int i = 0; i < 4; ++i)
      digits += bigint::hex(bigint::integer_from_i64(static_cast<std::int64_t>(random_words() >> 1)));
    return from_hex(digits);
  };
  const mpz_class p = test::to_mpz(default_prime());
  for (const std::size_t degree : {1u, 2u, 6u, 20u}) {
    SCOPED_TRACE(degree);
    std::vector<Integer> poly;
    for (std::size_t k = 0; k <= degree; ++k)
      poly.push_back(random_value());
    const Integer x = random_value();
    mpz_class expected = 0;
    // The unsigned index is tested before it is decremented, so the loop ends after k = 0 without
    // wrapping. The % is enough here because no operand is negative.
    for (std::size_t k = poly.size(); k-- > 0;)
      expected = (expected * test::to_mpz(x) + test::to_mpz(poly[k])) % p;
    const auto value = evaluate_polynomial(poly, x, test::default_config());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(test::to_mpz(*value), expected);
  }
}

}  // namespace
}  // namespace brak::engine
