/*
 * Pins the text an error prints as, the fields of an error made by fail(), and how a fatal fault
 * ends the process.
 */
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
  // A kind goes before the message and a positive code after it: 7 adds "; code: 7", while -2 and
  // 0 add nothing.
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

// fail() makes a plain message error, without code or kind, so that it prints as the message alone.
TEST(Fail, MakesAPlainMessageError) {
  const Status failed = fail("no share given");
  // Must stop the test on success, since the lines below read an error that only a failed Status
  // holds.
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "no share given");
  EXPECT_EQ(failed.error().code, 0);
  EXPECT_EQ(failed.error().kind, "");
  EXPECT_EQ(error_text(failed.error()), "no share given");
}

TEST(FatalFault, PrintsOneLineAndExitsWithOne) {
  // Runs in a child process, so the exit does not end the test program.
  EXPECT_EXIT(fatal_fault("math.big: Cannot divide by zero"), testing::ExitedWithCode(1),
              "^math.big: Cannot divide by zero\n$");
}

}  // namespace
}  // namespace brak
