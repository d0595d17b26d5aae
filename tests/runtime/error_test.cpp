#include "runtime/error.hpp"

#include <gtest/gtest.h>

#include "runtime/fatal_fault.hpp"

namespace brak {
namespace {

TEST(ErrorText, ChoosesKindThenCodeThenMessage) {
  struct Case {
    Error error;
    const char* text;
  };
  const Case cases[] = {
      {{.message = "invalid share"}, "invalid share"},
      {{.message = "bad", .code = 7}, "bad; code: 7"},
      {{.message = "bad", .code = -2}, "bad"},
      {{.message = "crypto.rand.read() error reading random bytes", .kind = "crypto.rand.ReadError"},
       "crypto.rand.ReadError: crypto.rand.read() error reading random bytes"},
      {{.message = "", .code = 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_text(c.error), c.text);
  }
}

TEST(ErrorResult, CarriesValueOrError) {
  const Result<int> good = 3;
  const Result<int> bad = fail("no share given");
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, 3);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "no share given");
}

TEST(FatalFault, PrintsOneLineAndExitsWithOne) {
  EXPECT_EXIT(fatal_fault("math.big: Cannot divide by zero"), testing::ExitedWithCode(1),
              "^math.big: Cannot divide by zero\n$");
}

}  // namespace
}  // namespace brak
