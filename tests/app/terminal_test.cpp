#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_text.hpp"
#include "run_brak.hpp"

namespace brak::app::testing {
namespace {

const std::string pad(22, ' ');

std::string root_help_with(const std::string& help, const std::string& man, const std::string& comb) {
  return "Usage: brak [flags] [commands]\n\nFlags:\n  -p  -prime          \n      -help           " + help +
         "\n      -man            " + man + "\n\nCommands:\n  gen                 \n  comb                " +
         comb + "\n  help                " + help + "\n  man                 " + man + "\n";
}

TEST(Terminal, HelpIsLaidOutForTheWidthOfStandardOutput) {
  const std::string at_60 = root_help_with("Prints help information.", "Prints the auto-generated manpage.",
                                           "regenerate key from secrets (specify\n" + pad + "as arguments)");
  const std::string at_40 = root_help_with(
      "Prints help\n" + pad + "information.", "Prints the\n" + pad + "auto-generated\n" + pad + "manpage.",
      "regenerate key\n" + pad + "from secrets\n" + pad + "(specify as\n" + pad + "arguments)");
  struct Case {
    const char* what;
    Options options;
    std::string out;
  };
  const auto on_out = [](int columns, std::optional<std::string> term) {
    return Options{.env = {{"TERM", term}}, .terminal = Terminal{.stream = Stream::out, .columns = columns}};
  };
  const Case cases[] = {
      {"80 columns", on_out(80, "xterm"), root_help},
      {"74 columns", on_out(74, "xterm"), root_help},
      {"60 columns", on_out(60, "xterm"), at_60},
      {"40 columns", on_out(40, "xterm"), at_40},
      {"40 columns, TERM unset", on_out(40, std::nullopt), at_40},
      {"40 columns, TERM=dumb", on_out(40, "dumb"), root_help},
      {"20 columns: narrower than the name column", on_out(20, "xterm"), root_help},
      {"only standard error on a 40-column terminal",
       Options{.env = {{"TERM", "xterm"}}, .terminal = Terminal{.stream = Stream::err, .columns = 40}},
       root_help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_brak({"-help"}, c.options), (RunResult{.out = c.out, .err = "", .status = 0}));
  }
}

TEST(Terminal, LabelIsColouredOnATerminalStandardError) {
  const std::string coloured = "\x1b[91mcli execution error:\x1b[39m bad prime value abc\n";
  const std::string plain = "cli execution error: bad prime value abc\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    Stream terminal;
    std::string err;
  };
  const Case cases[] = {
      {"VCOLORS unset", {{"TERM", "xterm"}}, Stream::err, coloured},
      {"VCOLORS and TERM unset", {}, Stream::err, coloured},
      {"VCOLORS other text", {{"VCOLORS", "auto"}, {"TERM", "xterm"}}, Stream::err, coloured},
      {"TERM=dumb", {{"TERM", "dumb"}}, Stream::err, plain},
      {"VCOLORS=never", {{"VCOLORS", "never"}, {"TERM", "xterm"}}, Stream::err, plain},
      {"VCOLORS=always", {{"VCOLORS", "always"}, {"TERM", "dumb"}}, Stream::err, coloured},
      {"only standard output a terminal", {{"TERM", "xterm"}}, Stream::out, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = run_brak({"-p", "abc", "gen", "2", "3", "s"},
                                   {.env = c.env, .terminal = Terminal{.stream = c.terminal, .columns = 80}});
    EXPECT_EQ(run, (RunResult{.out = "", .err = c.err, .status = 1}));
  }
}

TEST(Terminal, CombReadsNothingFromATerminal) {
  // The run would hang if standard input were read.
  const RunResult run = run_brak({"comb"}, {.terminal = Terminal{.stream = Stream::in}});
  EXPECT_EQ(run, (RunResult{.out = "", .err = "cli execution error: no share given\n", .status = 1}));
}

}  // namespace
}  // namespace brak::app::testing
