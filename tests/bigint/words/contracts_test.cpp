// The word layer's contracts in a checked build (-DBRAK_VERIFY=ON): a call that breaks one ends the
// process with status 1 and names the broken condition, instead of computing on. Skipped in other builds,
// where the checks are compiled out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bigint/words/add_subtract.hpp"
#include "bigint/words/compare.hpp"
#include "bigint/words/divide.hpp"
#include "bigint/words/multiply.hpp"
#include "bigint/words/pseudo_mersenne.hpp"
#include "bigint/words/shift.hpp"
#include "runtime/verify.hpp"

namespace brak::bigint {
namespace {

// text as a POSIX extended regular expression matching itself.
std::string literally(const std::string& text) {
  std::string pattern;
  for (const char c : text) {
    if (std::string_view("()[]{}.*+?^$|\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

TEST(WordContracts, ABrokenContractEndsTheProcessNamingIt) {
  if (!verify_build) GTEST_SKIP() << "the contracts are checked only in a build with BRAK_VERIFY";
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const Digits two_words{5, 7};
  const Digits high_zero{5, 0};  // not in normal form
  // 2^256 - 189, the field's prime, and 2^256 - 1 (no pseudo-Mersenne modulus for c = 189)
  const Digits prime{0xFFFFFF43u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  struct Case {
    std::string what;
    std::function<void()> call;
    std::string condition;  // a part of the condition that the fault names
  };
  const std::vector<Case> cases = {
      {"comparing an array with a high zero word", [&] { (void)compare_digit_array(high_zero, two_words); },
       "is_normal"},
      {"adding into an output of the wrong length",
       [&] {
         Word out[3];
         (void)add_words(out, two_words, two_words);
       },
       "out.size() == std::max"},
      {"subtracting a longer span",
       [&] {
         Word out[1];
         (void)subtract_words(out, Digits{1}, two_words);
       },
       "x.size() >= y.size()"},
      {"adding a longer span into a shorter one",
       [&] {
         Word s[1] = {1};
         (void)add_into(s, two_words);
       },
       "t.size() <= s.size()"},
      {"multiplying into a span that overlaps an operand",
       [&] {
         Word both[4] = {1, 2, 3, 4};
         WordScratch scratch(multiply_scratch_words(2));
         (void)multiply_words(std::span<Word>(both, 4), WordSpan(both, 2), WordSpan(both + 2, 2), scratch);
       },
       "disjoint(out, x)"},
      {"multiplying into an output of the wrong length",
       [&] {
         Word out[3];
         WordScratch scratch(multiply_scratch_words(2));
         (void)multiply_words(out, two_words, two_words, scratch);
       },
       "out.size() == x.size() + y.size()"},
      {"a result array sharing storage with an operand",
       [&] {
         Digits s{1, 2, 3};
         add_in_place(s, WordSpan(s).first(2));
       },
       "apart(s, t)"},
      {"a long division of a smaller dividend",
       [&] {
         Digits q;
         Digits r;
         divide_array_by_array(two_words, Digits{1, 8}, q, r);
       },
       "compare_words(x, y) > 0"},
      {"a shift by a whole word",
       [&] {
         Word out[2];
         (void)shift_left_words(out, two_words, 32);
       },
       "bits < 32"},
      {"a pseudo-Mersenne reduction by a c that is not the modulus's",
       [&] {
         Digits r;
         reduce_pseudo_mersenne(two_words, prime, 188, r);
       },
       "pseudo_mersenne_c(m) == c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), "contract broken: .*" + literally(c.condition));
  }
}

}  // namespace
}  // namespace brak::bigint
