#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_text.hpp"
#include "run_brak.hpp"
#include "today.hpp"

namespace brak::app::testing {
namespace {

struct Row {
  std::vector<std::string> args;
  Options options;
  RunResult expected;
};

std::string describe(const std::vector<std::string>& args) {
  std::string text = "brak";
  for (const std::string& a : args)
    text += " '" + a + "'";
  return text;
}

void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(describe(row.args));
    EXPECT_EQ(run_brak(row.args, row.options), row.expected);
  }
}

RunResult out(std::string text) {
  return RunResult{.out = std::move(text), .err = "", .status = 0};
}
RunResult refused(std::string line) {
  return RunResult{.out = "", .err = std::move(line) + "\n", .status = 1};
}
RunResult handler_error(std::string text) {
  return refused("cli execution error: " + std::move(text));
}

TEST(CommandLine, ParsingAndDispatchOfTheProgramsTree) {
  check({
      {{}, {}, out(root_help)},
      {{"5", "7"}, {}, out(root_help)},
      {{"-help"}, {}, out(root_help)},
      {{"help"}, {}, out(root_help)},
      {{"-help", "gen"}, {}, out(root_help)},
      {{"--help"}, {}, refused("Command `brak` has no flag `--help`")},
      {{"-h"}, {}, refused("Command `brak` has no flag `-h`")},
      {{"-version"}, {}, refused("Command `brak` has no flag `-version`")},
      {{"version"}, {}, out(root_help)},
      {{"gen"}, {}, refused("Command `gen` needs at least 2 arguments")},
      {{"gen", "5"}, {}, refused("Command `gen` needs at least 2 arguments")},
      {{"gen", "-help"}, {}, out(gen_help)},
      {{"-p"}, {}, refused("Failed to parse flag `-p`: Missing argument for `prime`")},
      {{"-p", "7", "-p", "9", "gen", "2", "3"},
       {},
       refused("Failed to parse flag `-p`: The argument `prime` accept only one value!")},
      {{"-p", "7", "gen", "-p", "9", "2", "3"},
       {},
       refused("Failed to parse flag `-p`: The argument `prime` accept only one value!")},
      {{"-p=7", "gen", "2", "3"}, {}, out(root_help)},
      {{"-prime=a=b", "gen", "2", "3", "s"}, {}, handler_error("bad prime value a")},
      {{"gen", "-5", "3"}, {}, refused("Command `gen` has no flag `-5`")},
      {{"x", "comb", "s1", "s2"}, {}, handler_error("invalid share")},
      {{"comb", "gen"}, {}, handler_error("invalid share")},
      {{"-"}, {}, refused("Command `brak` has no flag `-`")},
      // Every place the prime flag may stand reaches the handler (an unusable text makes it visible).
      {{"-p", "x257", "gen", "2", "3", "s"}, {}, handler_error("bad prime value x257")},
      {{"gen", "-p", "x257", "2", "3", "s"}, {}, handler_error("bad prime value x257")},
      {{"gen", "-prime=x257", "2", "3", "s"}, {}, handler_error("bad prime value x257")},
      {{"-prime", "x257", "gen", "2", "3", "s"}, {}, handler_error("bad prime value x257")},
      {{"-p=12a4", "gen", "2", "3", "s"}, {}, handler_error("bad prime value 12a4")},
      {{"-p", "abc", "comb", "s1"}, {}, handler_error("bad prime value abc")},
  });
}

TEST(CommandLine, HelpTexts) {
  check({
      {{"comb", "-help"}, {}, out(comb_help)},
      {{"help", "gen"}, {}, out("Usage: brak gen <arg0> <arg1>\n")},
      {{"help", "comb"}, {}, out("Usage: brak comb\n\nregenerate key from secrets (specify as arguments)\n")},
      {{"help", "gen", "comb"}, {}, out("Usage: brak gen <arg0> <arg1>\n")},
      {{"help", "x"}, {}, out("Invalid command: x")},
      {{"help", "x", "y"}, {}, out("Invalid command: x y")},
      {{"help", "-help"}, {}, out(help_help)},
      {{"gen", "2", "3", "-p", "9", "-help"}, {.output_path = "/dev/null"}, out("")},
  });
}

TEST(CommandLine, ManualPages) {
  const std::string dd = dd_line();
  check({
      {{"man"}, {}, out(dd + root_page)},
      {{"-man"}, {}, out(dd + root_page)},
      {{"-man", "gen"}, {}, out(dd + root_page)},
      {{"gen", "-man"}, {}, out(dd + gen_page)},
      {{"man", "gen"}, {}, out(dd + stored_gen_page)},
      {{"comb", "-man"}, {}, out(dd + comb_page)},
      {{"man", "x"}, {}, out("Invalid command: x")},
      {{"man", "x", "y"}, {}, out("Invalid command: x y")},
  });
}

TEST(CommandLine, HandlerErrorsFromTheEngineAndTheNumberParser) {
  check({
      {{"gen", "x", "3", "s"}, {}, handler_error("strconv.atoi: parsing \"x\": invalid radix 10 character")},
      {{"gen", "x", "y", "s"}, {}, handler_error("strconv.atoi: parsing \"x\": invalid radix 10 character")},
      {{"gen", "2", "y", "s"}, {}, handler_error("strconv.atoi: parsing \"y\": invalid radix 10 character")},
      {{"gen", "", "3"}, {}, handler_error("strconv.atoi: parsing \"\": empty string")},
      {{"gen", "99999999999", "3", "s"},
       {},
       handler_error("strconv.atoi: parsing \"99999999999\": integer overflow")},
      {{"gen", "3", "2", "s"}, {}, handler_error("3 can't exceed 2")},
      {{"gen", "2", "3", ""}, {}, handler_error("invalid share ")},
      {{"-p", "abc", "gen", "2", "3", "s"}, {}, handler_error("bad prime value abc")},
      {{"comb"}, {}, handler_error("no share given")},
      {{"comb", "s1", "s2"}, {}, handler_error("invalid share")},
      // Standard input holds the lines, yet the bad prime text is reported first.
      {{"-p", "abc", "comb"}, {.input = "line one\nline two\n"}, handler_error("bad prime value abc")},
      {{"comb"}, {.input = "\n \t\r\n"}, handler_error("no share given")},
      {{"comb"}, {.input = "not a share\n"}, handler_error("invalid share")},
  });
}

TEST(CommandLine, ColourOfTheHandlerErrorLabel) {
  const std::string coloured = "\x1b[91mcli execution error:\x1b[39m bad prime value abc\n";
  const std::string plain = "cli execution error: bad prime value abc\n";
  const std::vector<std::string> args{"-p", "abc", "gen", "2", "3", "s"};
  check({
      {args, {.env = {{"VCOLORS", "always"}}}, {.err = coloured, .status = 1}},
      {args, {.env = {{"VCOLORS", "always"}, {"TERM", "dumb"}}}, {.err = coloured, .status = 1}},
      {args, {.env = {{"VCOLORS", "never"}}}, {.err = plain, .status = 1}},
      {args, {.env = {{"VCOLORS", "yes"}, {"TERM", "xterm"}}}, {.err = plain, .status = 1}},
      {args, {}, {.err = plain, .status = 1}},
      // Refusals carry no label and no colour.
      {{"-h"}, {.env = {{"VCOLORS", "always"}}}, refused("Command `brak` has no flag `-h`")},
  });
}

TEST(CommandLine, LostOutputIsAFailure) {
  const Options full{.output_path = "/dev/full"};
  const std::string lost = "error writing standard output: No space left on device\n";
  check({
      {{"gen", "2", "3", "secret"}, full, {.err = lost, .status = 1}},
      {{}, full, {.err = lost, .status = 1}},
      {{"-help"}, full, {.err = lost, .status = 1}},
      {{"man"}, full, {.err = lost, .status = 1}},
      {{"help", "x"}, full, {.err = lost, .status = 1}},
      // A refusal keeps its own line.
      {{"gen"}, full, refused("Command `gen` needs at least 2 arguments")},
  });
}

}  // namespace
}  // namespace brak::app::testing
