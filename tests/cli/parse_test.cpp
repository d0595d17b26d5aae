/*
 * Feeds whole argument vectors to the parser and compares standard output, standard error and exit
 * status with the expected text. A test builds a constant command tree, often with handlers that
 * print what they receive, and testing::run plays one command line against it. Some tests also run
 * parse in a forked child that really exits, and the outcome has to be the same. The matching and
 * lookup helpers and the fatal exit are tested directly. The first element of a vector stands for
 * the program path and is not parsed.
 */
#include "cli/parse.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cli/fatal.hpp"
#include "cli/help.hpp"
#include "cli/lookup.hpp"
#include "support/captured_run.hpp"

namespace brak::cli {
namespace {

using testing::Outcome;

// A handler that prints what it received: its full name, its arguments and every flag's values.
Status report(Command c) {
  // A flag without values is left out, so `mode=` in the output means the flag was given an empty
  // value. Arguments {z} and mode {a} print `tool run: [z] mode=a`; several values are joined with
  // commas.
  std::string line = full_name(c) + ":";
  for (const std::string& a : c.args)
    line += " [" + a + "]";
  for (const Flag& f : c.flags) {
    if (f.value.empty()) continue;
    line += " " + f.name + "=";
    for (std::size_t i = 0; i < f.value.size(); ++i)
      line += (i > 0 ? "," : "") + f.value[i];
  }
  std::fputs((line + "\n").c_str(), stdout);
  return {};
}

// Fails with a code: the message then ends in `; code: 3`, while the process status is still 1.
Status refuse(Command) {
  return std::unexpected(Error{.message = "no good", .code = 3});
}

// args starts with the program path. Fields left out of expected stay empty or zero, so a case
// with just `.out` also demands an empty standard error and status 0.
struct Case {
  std::vector<std::string> args;
  Outcome expected;
};

// The tree is constant, so flag values parsed in one case cannot reach the next.
void check(const Command& tree, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args)
      line += "'" + a + "' ";
    SCOPED_TRACE(line);
    EXPECT_EQ(testing::run(tree, c.args), c.expected);
  }
}

// A test whose expected text holds a callback error label belongs to this fixture: SetUpTestSuite
// runs once, before the suite's first test.
class Parse : public ::testing::Test {
 protected:
  // The label of a callback error is coloured only when standard error may show colour; the decision is
  // cached by the first query, here made with colour off.
  static void SetUpTestSuite() { setenv("VCOLORS", "never", 1); }
};

// mode and tag are global, so they may stand before or after `run` and reach its handler either
// way. A string flag takes one value over the whole line, so `-m 1 run -mode=2` fails, while the
// array flag collects 1, 2 and 3 in order. For the bool flag a later setting replaces the earlier
// one.
TEST_F(Parse, SingleDashFlagsAndTheirValues) {
  const Command tree{.name = "tool",
                     .commands = {Command{.name = "run", .execute = report, .flags = {{.name = "fast"}}},
                                  Command{.name = "bad", .execute = refuse}},
                     .flags = {{.flag = FlagType::string, .name = "mode", .abbrev = "m", .global = true},
                               {.flag = FlagType::string_array, .name = "tag", .abbrev = "t", .global = true},
                               {.flag = FlagType::int_, .name = "level"}}};
  // After the first positional argument of `run` the rest is positional too, so `a -m x` gives
  // three arguments. `-mode=a=b` keeps `a`, the text up to the next equals sign. A string flag
  // takes the following word even if it starts with a dash, but the bool flag takes `false` and
  // leaves `yes` as an argument. A lone dash counts as an unknown flag, and `x` ahead of `run` is
  // dropped.
  check(tree, {
                  {{"tool", "run", "a"}, {.out = "tool run: [a]\n"}},
                  {{"tool", "-m", "x", "run"}, {.out = "tool run: mode=x\n"}},
                  {{"tool", "run", "-mode=a=b", "z"}, {.out = "tool run: [z] mode=a\n"}},
                  {{"tool", "run", "-m=xyz"}, {.out = "tool run: mode=xyz\n"}},
                  {{"tool", "run", "-m", "-x"}, {.out = "tool run: mode=-x\n"}},
                  {{"tool", "run", "-mode="}, {.out = "tool run: mode=\n"}},
                  {{"tool", "-t", "1", "run", "-t", "2", "-tag=3"}, {.out = "tool run: tag=1,2,3\n"}},
                  {{"tool", "run", "-fast", "false", "x"}, {.out = "tool run: [x] fast=false\n"}},
                  {{"tool", "run", "-fast", "yes"}, {.out = "tool run: [yes] fast=true\n"}},
                  {{"tool", "run", "-fast=no", "-fast"}, {.out = "tool run: fast=true\n"}},
                  {{"tool", "run", "a", "-m", "x"}, {.out = "tool run: [a] [-m] [x]\n"}},
                  {{"tool", "x", "run", "y"}, {.out = "tool run: [y]\n"}},
                  {{"tool", "--mode", "x"}, {.err = "Command `tool` has no flag `--mode`\n", .status = 1}},
                  {{"tool", "run", "-"}, {.err = "Command `run` has no flag `-`\n", .status = 1}},
                  {{"tool", "-m"},
                   {.err = "Failed to parse flag `-m`: Missing argument for `mode`\n", .status = 1}},
                  {{"tool", "-m", "1", "run", "-mode=2"},
                   {.err = "Failed to parse flag `-mode=2`: The argument `mode` accept only one value!\n",
                    .status = 1}},
                  {{"tool", "-level", "1", "-level", "2"},
                   {.err = "Failed to parse flag `-level`: The argument `level` accept only one value!\n",
                    .status = 1}},
                  {{"tool", "bad"}, {.err = "cli execution error: no good; code: 3\n", .status = 1}},
              });
}

TEST_F(Parse, PosixModeUsesDoubleDashesAndAbbreviatesBuiltIns) {
  const Command tree{.name = "tool",
                     .version = "1.2",
                     .commands = {Command{.name = "run", .execute = report}},
                     .flags = {{.flag = FlagType::string, .name = "mode", .abbrev = "m", .global = true}},
                     .posix_mode = true};
  // The expected help page is built from a copy, because parse_defaults adds the built-ins to the
  // command it is given and tree is constant.
  const std::string help = help_message(
      [&] {
        Command root = tree;
        parse_defaults(root);
        return root;
      }(),
      80);
  ASSERT_NE(help.find("  -m  --mode"), std::string::npos) << help;
  ASSERT_NE(help.find("  -h  --help"), std::string::npos) << help;
  // In posix mode the long name needs two dashes and the abbreviation one, so `-mode` is unknown
  // here though it works in the test above.
  check(tree, {
                  {{"tool", "--mode", "x", "run"}, {.out = "tool run: mode=x\n"}},
                  {{"tool", "run", "--mode=y"}, {.out = "tool run: mode=y\n"}},
                  {{"tool", "-m", "x", "run", "a"}, {.out = "tool run: [a] mode=x\n"}},
                  {{"tool", "-mode", "x"}, {.err = "Command `tool` has no flag `-mode`\n", .status = 1}},
                  {{"tool", "-h"}, {.out = help}},
                  {{"tool", "--help"}, {.out = help}},
                  {{"tool", "-v"}, {.out = "tool version 1.2\n"}},
                  {{"tool", "--version"}, {.out = "tool version 1.2\n"}},
              });
}

TEST_F(Parse, VersionFlagAndCommand) {
  const Command tree{.name = "tool",
                     .version = "1.2",
                     .commands = {Command{.name = "sub", .version = "3.4", .execute = report},
                                  Command{.name = "plain", .execute = report}}};
  // The flag followed by a command name prints that command's version, without a line end; the
  // version command rejects `sub` instead. `plain` has no version text, so it gets neither
  // built-in: `-version` is an unknown flag and `version` an ordinary argument.
  check(tree,
        {
            {{"tool", "-version"}, {.out = "tool version 1.2\n"}},
            {{"tool", "version"}, {.out = "tool version 1.2\n"}},
            {{"tool", "-version", "sub"}, {.out = "sub version 3.4"}},
            {{"tool", "-version", "nope", "x"}, {.out = "Invalid command: nope x\n"}},
            {{"tool", "version", "sub"}, {.out = "Invalid command: sub\n"}},
            // Inside `sub` the version command belongs to `sub`; the flag prints the parent's line.
            {{"tool", "sub", "version"}, {.out = "sub version 3.4\n"}},
            {{"tool", "sub", "-version"}, {.out = "tool version 1.2\n"}},
            {{"tool", "plain", "-version"}, {.err = "Command `plain` has no flag `-version`\n", .status = 1}},
            {{"tool", "plain", "version"}, {.out = "tool plain: [version]\n"}},
        });
}

TEST_F(Parse, RequiredArgumentsAndFlags) {
  const Command tree{
      .name = "tool",
      .commands = {
          Command{.name = "one", .execute = report, .required_args = 1},
          Command{
              .name = "two",
              .execute = report,
              .flags = {{.flag = FlagType::string, .name = "key", .required = true},
                        {.flag = FlagType::string, .name = "dflt", .required = true, .default_value = {"d"}}},
              .required_args = 2}}};
  // The argument count is checked before required flags, so `two a` reports the count although key
  // is missing too. A default value does not satisfy a required flag: dflt has one and must still
  // be given. With both flags missing, key is named, the first in the list.
  check(tree, {
                  {{"tool", "one"}, {.err = "Command `one` needs at least 1 argument\n", .status = 1}},
                  {{"tool", "one", "a"}, {.out = "tool one: [a]\n"}},
                  {{"tool", "two", "a"}, {.err = "Command `two` needs at least 2 arguments\n", .status = 1}},
                  {{"tool", "two", "a", "b"}, {.err = "Flag `key` is required by `tool two`\n", .status = 1}},
                  {{"tool", "two", "-key", "k", "a", "b"},
                   {.err = "Flag `dflt` is required by `tool two`\n", .status = 1}},
                  {{"tool", "two", "-key", "k", "-dflt", "v", "a", "b"},
                   {.out = "tool two: [a] [b] key=k dflt=v\n"}},
              });
}

TEST_F(Parse, DisabledFlagsLeaveEveryArgumentPositional) {
  const Command tree{.name = "tool",
                     .commands = {Command{.name = "raw", .execute = report, .disable_flags = true}},
                     .flags = {{.flag = FlagType::string, .name = "mode", .global = true}}};
  // `raw` takes its words as they are, even `-help` and the global `-mode`. A global value parsed
  // before `raw` is still handed to its handler.
  check(tree, {
                  {{"tool", "raw", "-x", "--y", "-help"}, {.out = "tool raw: [-x] [--y] [-help]\n"}},
                  {{"tool", "-mode", "m", "raw", "-mode", "n"}, {.out = "tool raw: [-mode] [n] mode=m\n"}},
              });
}

TEST_F(Parse, CallbacksRunInOrderAndStopAtTheFirstError) {
  // Builds a callback that prints its text and then succeeds or fails. text and ok are captured by
  // copy, because the callback is called after say has returned.
  const auto say = [](std::string text, bool ok) {
    return [text, ok](Command) -> Status {
      std::fputs(text.c_str(), stdout);
      if (!ok) return std::unexpected(Error{.message = "m", .kind = "some.Kind"});
      return {};
    };
  };
  const Command good{.name = "t",
                     .pre_execute = say("pre ", true),
                     .execute = say("run ", true),
                     .post_execute = say("post", true)};
  const Command bad_pre{.name = "t", .pre_execute = say("pre ", false), .execute = say("run ", true)};
  const Command bad_post{.name = "t", .execute = say("run ", true), .post_execute = say("post", false)};
  EXPECT_EQ(testing::run(good, {"t"}), (Outcome{.out = "pre run post"}));
  // The printed text shows how far the sequence got: a failing pre step keeps `run` from
  // appearing, a failing post step comes after it. With no code set the message has no code
  // suffix, and the kind stands before the message.
  EXPECT_EQ(testing::run(bad_pre, {"t"}),
            (Outcome{.out = "pre ", .err = "cli preexecution error: some.Kind: m\n", .status = 1}));
  EXPECT_EQ(testing::run(bad_post, {"t"}),
            (Outcome{.out = "run post", .err = "cli postexecution error: some.Kind: m\n", .status = 1}));
}

TEST_F(Parse, GlobalFlagClashAndEmptyArgumentVector) {
  // The root's global g joins the flags of the chosen subcommand, where it is refused if `g` is
  // already a name (`other`) or an abbreviation (`sub`).
  const Command clash{
      .name = "tool",
      .commands = {Command{.name = "sub", .execute = report, .flags = {{.name = "x", .abbrev = "g"}}},
                   Command{.name = "other", .execute = report, .flags = {{.name = "g"}}}},
      .flags = {{.flag = FlagType::string, .name = "g", .global = true}}};
  EXPECT_EQ(testing::run(clash, {"tool", "sub"}),
            (Outcome{.err = "Flag with the name `g` already exists\n", .status = 1}));
  EXPECT_EQ(testing::run(clash, {"tool", "other"}),
            (Outcome{.err = "Flag with the name `g` already exists\n", .status = 1}));

  // No element at all: as if only the program path had been given.
  const Command runs{.name = "tool", .execute = report};
  EXPECT_EQ(testing::run(runs, {}), (Outcome{.out = "tool:\n"}));
  EXPECT_EQ(testing::run(runs, {"anything"}), (Outcome{.out = "tool:\n"}));
}

TEST(Matches, PrefixesAndInlineForms) {
  const Flag flag{.flag = FlagType::string, .name = "prime", .abbrev = "p"};
  struct Row {
    const char* argument;
    bool posix;
    bool matches;
  };
  // The name has to stop at the end of the argument or at an equals sign, so `-primex` and `-pr`
  // do not match.
  const Row rows[] = {{"-prime", false, true}, {"-prime=1", false, true}, {"-p", false, true},
                      {"-p=1", false, true},   {"--prime", false, false}, {"-primex", false, false},
                      {"-pr", false, false},   {"--prime", true, true},   {"--prime=", true, true},
                      {"-prime", true, false}, {"-p", true, true},        {"--p", true, false},
                      {"-", false, false},     {"p", false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    EXPECT_EQ(detail::matches(flag, r.argument, r.posix), r.matches);
  }
  // An empty name would otherwise make a lone dash look like a complete flag.
  EXPECT_FALSE(detail::matches(Flag{.name = ""}, "-", false));
}

TEST(Lookup, ValuesKindsAndNotFound) {
  const std::vector<Flag> flags{
      {.flag = FlagType::string, .name = "prime", .abbrev = "p"},
      {.flag = FlagType::bool_, .name = "help", .default_value = {"true"}},
      {.flag = FlagType::string, .name = "mode", .default_value = {"d"}, .value = {"v", "w"}},
      {.flag = FlagType::int_array, .name = "n"}};
  // A value wins over the default, and get_string returns the first one (`v` of v, w). prime has
  // neither, which gives an empty string and not an error.
  EXPECT_EQ(*get_string(flags, "prime"), "");
  EXPECT_EQ(*get_string(flags, "mode"), "v");
  EXPECT_TRUE(*get_bool(flags, "help"));
  EXPECT_EQ(get_bool(flags, "mode").error().message, "mode: Invalid flag type `string`, expected `bool`");
  EXPECT_EQ(get_string(flags, "n").error().message, "n: Invalid flag type `int_array`, expected `string`");
  // get_string goes by name alone, so `p` is not found here, although contains below accepts the
  // abbreviation.
  EXPECT_EQ(get_string(flags, "p").error().message, "Flag `p` not found in [`prime`, `help`, `mode`, `n`]");
  EXPECT_EQ(get(std::vector<Command>{{.name = "a"}, {.name = "b"}}, "c").error().message,
            "Command `c` not found in [`a`, `b`]");
  EXPECT_EQ(get(std::vector<Flag>{}, "c").error().message, "Flag `c` not found in []");
  EXPECT_TRUE(contains(flags, "p"));
  EXPECT_FALSE(contains(flags, "pr"));
}

// parse carries out its decision through the one fatal path: the real process ending, in a forked
// child, is what the in-process harness reports.
TEST_F(Parse, EndsTheProcessAsItsDecisionSays) {
  const Command tree{.name = "tool",
                     .commands = {Command{.name = "run", .execute = report},
                                  Command{.name = "bad", .execute = refuse, .required_args = 1}},
                     .flags = {{.flag = FlagType::string, .name = "mode", .global = true}}};
  const std::vector<std::vector<std::string>> lines = {{"tool"},
                                                       {"tool", "run", "a"},
                                                       {"tool", "-help"},
                                                       {"tool", "run", "-man"},
                                                       {"tool", "-nope"},
                                                       {"tool", "-mode"},
                                                       {"tool", "bad"},
                                                       {"tool", "bad", "x"},
                                                       {"tool", "help", "run"},
                                                       {"tool", "-mode", "1", "run", "-mode", "2"}};
  for (const auto& line : lines) {
    SCOPED_TRACE(::testing::PrintToString(line));
    // The child works on its own copy and leaves through std::exit, which flushes standard output,
    // so its text is complete when it is compared with the in-process run.
    const Outcome ended = testing::run_in_child([&] {
      Command root = tree;
      setup(root);
      std::exit(parse(root, line));
    });
    EXPECT_EQ(ended, testing::run(tree, line));
  }
  // An answer whose output is lost does not end as a success.
  const Outcome lost = testing::run_in_child([&] {
    // Writes to /dev/full fail with ENOSPC. Descriptor 1 is replaced before parse runs, so the
    // help text cannot be written and the status must be 1.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ::dup2(full, 1);
    Command root = tree;
    setup(root);
    std::exit(parse(root, {"tool", "-help"}));
  });
  EXPECT_EQ(lost, (Outcome{.err = "error writing standard output: No space left on device\n", .status = 1}));
}

TEST_F(Parse, AllocationFailureInAHandlerIsOutOfMemory) {
  // Turns a plain function into a callback, so the commands below differ in what is thrown and in
  // which step. Lambdas without captures convert to the function pointer.
  const auto failing = [](void (*fault)()) -> FnCommandCallback {
    return [fault](Command) -> Status {
      fault();
      return {};
    };
  };
  // One fault per step: length_error before execute, bad_alloc in it, and bad_array_new_length,
  // which derives from bad_alloc, after it. length_error does not derive from bad_alloc, so
  // catching bad_alloc alone would miss it.
  const Command tree{
      .name = "tool",
      .commands = {Command{.name = "alloc", .execute = failing([] { throw std::bad_alloc(); })},
                   Command{.name = "size", .pre_execute = failing([] {
                                             std::vector<std::uint64_t> words;
                                             words.reserve(words.max_size() + 1);  // std::length_error
                                           })},
                   Command{.name = "array", .execute = report, .post_execute = failing([] {
                                                                 throw std::bad_array_new_length();
                                                               })}}};
  const Case cases[] = {
      {{"tool", "alloc"}, {.err = "cli execution error: out of memory\n", .status = 1}},
      {{"tool", "size"}, {.err = "cli preexecution error: out of memory\n", .status = 1}},
      {{"tool", "array", "x"},
       {.out = "tool array: [x]\n", .err = "cli postexecution error: out of memory\n", .status = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(testing::run(tree, c.args), c.expected);
    EXPECT_EQ(testing::run_in_child([&] {
                Command root = tree;
                setup(root);
                std::exit(parse(root, c.args));
              }),
              c.expected);
  }
}

// A real allocation failure, under an address-space limit (which the sanitizers' shadow memory cannot
// live with).
TEST_F(Parse, AllocationRefusedByTheSystemIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit and AddressSanitizer do not mix";
#endif
  const Command tree{.name = "tool", .execute = [](Command) -> Status {
                       // 4 GiB is asked for under the 2 GiB limit set in the child, so the request
                       // cannot be met. If it ever were, the next line would print `allocated` and
                       // the comparison would fail.
                       std::vector<char> big(std::size_t{1} << 32);
                       std::fputs(big.empty() ? "" : "allocated\n", stdout);
                       return {};
                     }};
  const Outcome ended = testing::run_in_child([&] {
    // The limit is set in the child, because it would otherwise bind the test process and the
    // tests after it.
    const rlimit limit{.rlim_cur = std::size_t{1} << 31, .rlim_max = std::size_t{1} << 31};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::abort();
    Command root = tree;
    setup(root);
    std::exit(parse(root, {"tool"}));
  });
  EXPECT_EQ(ended, (Outcome{.err = "cli execution error: out of memory\n", .status = 1}));
}

TEST(EprintlnExit, FlushesOutputThenWritesOneLine) {
  // The message has no line end of its own, so the expected one comes from eprintln_exit.
  EXPECT_EXIT(
      {
        std::fputs("pending", stdout);
        eprintln_exit("the message");
      },
      ::testing::ExitedWithCode(1), ::testing::Eq("the message\n"));
}

}  // namespace
}  // namespace brak::cli
