#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
      {{"5", "7"}, {}, refused("Command `brak` has no subcommand `5`")},
      {{"-help"}, {}, out(root_help)},
      {{"help"}, {}, out(root_help)},
      {{"-help", "gen"}, {}, out(root_help)},
      {{"--help"}, {}, refused("Command `brak` has no flag `--help`")},
      {{"-h"}, {}, refused("Command `brak` has no flag `-h`")},
      {{"-version"}, {}, refused("Command `brak` has no flag `-version`")},
      {{"version"}, {}, refused("Command `brak` has no subcommand `version`")},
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
      // The short form takes the next word as its value ("-p=7" is not split), so "gen" is the prime.
      {{"-p=7", "gen", "2", "3"}, {}, refused("Command `brak` has no subcommand `2`")},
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

// A word that names no command is refused, so a mistyped command never looks like a success; the root's
// help stays the answer to no word at all.
TEST(CommandLine, WordsThatNameNoCommandAreRefused) {
  check({
      {{"gne", "2", "3", "a secret"}, {}, refused("Command `brak` has no subcommand `gne`")},
      {{"-p", "gen", "2", "3", "x"}, {}, refused("Command `brak` has no subcommand `2`")},
      {{"Gen", "2", "3"}, {}, refused("Command `brak` has no subcommand `Gen`")},
      {{"-p", "7"}, {}, out(root_help)},
      {{"-prime=7"}, {}, out(root_help)},
      // A later word that names a command still wins.
      {{"x", "comb", "s1"}, {}, handler_error("invalid share")},
      {{"help", "x"}, {}, out("Invalid command: x")},
      {{"man", "x"}, {}, out("Invalid command: x")},
      {{"\x1b[2J\x1b]52;c;aGk=\x07"},
       {},
       refused("Command `brak` has no subcommand `\\x1b[2J\\x1b]52;c;aGk=\\x07`")},
  });
}

// Text from the command line is shown escaped in every message: a control byte, a C1 control and a byte
// outside UTF-8 cannot move the cursor, retitle the window or write the clipboard.
TEST(CommandLine, EchoedTextShowsControlBytesEscaped) {
  const std::string overwrite = "-\r\x1b[2KShares verified OK\x1b]0;title\x07";
  const std::string overwrite_shown = "-\\x0d\\x1b[2KShares verified OK\\x1b]0;title\\x07";
  const std::string utf8 = "cl\xc3\xa9 \xe9\x8d\xb5 \xf0\x9f\x94\x91 \xc2\xa0\\x41";
  check({
      {{"comb", overwrite}, {}, refused("Command `comb` has no flag `" + overwrite_shown + "`")},
      {{"-p\x1b", "gen"}, {}, refused("Command `brak` has no flag `-p\\x1b`")},
      {{"gen", "2\x7f", "3", "s"},
       {},
       handler_error("strconv.atoi: parsing \"2\\x7f\": invalid radix 10 character")},
      {{"gen", "2",
        "\xc2\x9b"
        "31m",
        "s"},
       {},
       handler_error("strconv.atoi: parsing \"\\xc2\\x9b31m\": invalid radix 10 character")},
      {{"-p", "7\r\n", "gen", "2", "3", "s"}, {}, handler_error("bad prime value 7\\x0d\\x0a")},
      {{"-p", "\xff\xfe\xc0\xaf\xe2\x82", "comb", "s"},
       {},
       handler_error("bad prime value \\xff\\xfe\\xc0\\xaf\\xe2\\x82")},
      {{"-p", "\xed\xa0\x80\xf4\x90\x80\x80", "comb", "s"},
       {},
       handler_error("bad prime value \\xed\\xa0\\x80\\xf4\\x90\\x80\\x80")},
      {{"-p", utf8, "comb", "s"}, {}, handler_error("bad prime value " + utf8)},
      {{"help", "\x1b]52;c;aGk=\x07", "\x01"}, {}, out("Invalid command: \\x1b]52;c;aGk=\\x07 \\x01")},
      {{"man", "\xc2\x85", utf8}, {}, out("Invalid command: \\xc2\\x85 " + utf8)},
  });
}

// Past a file-size limit the write fails, and the run says so, rather than being killed by SIGXFSZ with
// part of a share line in the file.
TEST(CommandLine, AFileSizeLimitIsAnOutputError) {
  const std::string path = ::testing::TempDir() + "brak_file_size_" + std::to_string(::getpid());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"gen", "2", "3", "a secret"}, std::vector<std::string>{"-man"}}) {
    SCOPED_TRACE(describe(args));
    std::ofstream(path, std::ios::trunc).close();
    EXPECT_EQ(run_brak(args, {.file_size = 100, .output_path = path}),
              (RunResult{.out = "", .err = "error writing standard output: File too large\n", .status = 1}));
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
  }
  std::filesystem::remove(path);
}

TEST(CommandLine, HelpTexts) {
  check({
      {{"comb", "-help"}, {}, out(comb_help)},
      {{"gen", "-help"}, {}, out(gen_help)},
      {{"help", "gen"}, {}, out(stored_gen_help)},
      {{"help", "comb"}, {}, out(stored_comb_help)},
      {{"help", "gen", "comb"}, {}, out(stored_gen_help)},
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
      {{"man", "comb"}, {}, out(dd + stored_comb_page)},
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

// A later line with more chunks than the first is refused like one with fewer, as arguments and on
// standard input.
TEST(CommandLine, ALongerLaterLineIsRefused) {
  const std::vector<std::string> one_piece = lines_of(run_brak({"gen", "2", "3", "short"}).out);
  const std::vector<std::string> two_pieces = lines_of(run_brak({"gen", "2", "3", std::string(40, 'k')}).out);
  ASSERT_EQ(one_piece.size(), 3u);
  ASSERT_EQ(two_pieces.size(), 3u);
  check({{{"comb"}, {.input = one_piece[0] + "\n" + two_pieces[1] + "\n"}, handler_error("share lengths differ")}});
  // As the first argument, a line that begins with "-" would be read as a flag: lead with one that does not.
  for (const std::string& first : one_piece) {
    if (first.starts_with('-')) continue;
    check({{{"comb", first, two_pieces[1]}, {}, handler_error("share lengths differ")}});
    break;
  }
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
