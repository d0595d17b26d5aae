/*
 * Checks the escape codes put around text, the decision whether to use them, and the fallback
 * terminal size. The decision depends on environment variables, so EnvScope sets them for each
 * case and puts the old values back afterwards.
 */
#include "cli/terminal.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace brak::cli {
namespace {

// Sets or unsets an environment variable for one scope.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv or unsetenv may invalidate the pointer that getenv
    // returned. An empty optional means the variable was unset, which differs from set but empty.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~EnvScope() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Format, WrapsTextInSelectGraphicRendition) {
  EXPECT_EQ(format("x", "1", "22"), "\x1b[1mx\x1b[22m");
  EXPECT_EQ(bright_red("cli execution error:"), "\x1b[91mcli execution error:\x1b[39m");
}

TEST(SupportsEscapeSequences, VcolorsThenTermThenTerminal) {
  // A pipe is never a terminal; the pseudo-terminal cases run against the built program.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  struct Case {
    const char* vcolors;
    const char* term;
    bool expected;
  };
  // "always" wins even with TERM dumb or unset. An unknown word such as "sometimes" gives the same
  // result as no VCOLORS: false on a pipe, even with TERM xterm.
  const Case cases[] = {{"always", "dumb", true},
                        {"never", "xterm", false},
                        {nullptr, "xterm", false},
                        {"sometimes", "xterm", false},
                        {"always", nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vcolors ? c.vcolors : "(unset)") + " " + (c.term ? c.term : "(unset)"));
    EnvScope vcolors("VCOLORS", c.vcolors);
    EnvScope term("TERM", c.term);
    EXPECT_EQ(supports_escape_sequences(fds[1]), c.expected);
  }
  close(fds[0]);
  close(fds[1]);
}

TEST(GetTerminalSize, DefaultsWhenOutputIsNoTerminal) {
  // The expected 80 by 25 holds only without a terminal, whose real size could differ.
  if (isatty(1) == 1) GTEST_SKIP() << "standard output is a terminal";
  const TerminalSize size = get_terminal_size();
  EXPECT_EQ(size.columns, 80);
  EXPECT_EQ(size.rows, 25);
}

}  // namespace
}  // namespace brak::cli
