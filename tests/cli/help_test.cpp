/*
 * Pins the exact text of the help output: how descriptions wrap, how the usage line and the flag
 * and command columns are laid out, and which command's page the help command prints. The width is
 * passed as an argument to the layout functions, so those expected strings do not depend on a
 * terminal. A page lists what the command holds at the moment of the call, so built-ins appear
 * just where parse_defaults was run on that command.
 */
#include "cli/help.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cli/command.hpp"
#include "support/captured_run.hpp"

namespace brak::cli {
namespace {

TEST(PrettyDescription, WrapsWholeWordsWithoutRepeatingText) {
  const std::string comb = "regenerate key from secrets (specify as arguments)";
  const std::string indent(22, ' ');
  struct Case {
    std::string text;
    std::int32_t indent;
    std::int32_t width;
    std::string expected;
  };
  // A piece may hold width - indent - 2 characters. The first text has 50, so at width 74 it fits
  // (74 - 22 - 2 = 50) and at 73 it has to break. Line breaks in the input are kept, its lines are
  // trimmed, and lines after the first get the indent.
  const Case cases[] = {
      {comb, 22, 80, comb},
      {comb, 22, 74, comb},
      {comb, 22, 73, "regenerate key from secrets (specify as\n" + indent + "arguments)"},
      {comb, 22, 60, "regenerate key from secrets (specify\n" + indent + "as arguments)"},
      {comb, 22, 40,
       "regenerate key\n" + indent + "from secrets\n" + indent + "(specify as\n" + indent + "arguments)"},
      {"  padded  ", 22, 80, "padded"},
      {"one\n  two  \nthree", 4, 80, "one\n    two\n    three"},
      {"abcdefghij", 2, 10, "abcdef\n  ghij"},  // a word longer than a piece is cut hard
      {"ab  cd\tef", 0, 8, "ab  cd\nef"},       // text between the words of a piece is kept
      {"a few words", 30, 20, "a few words"},   // the indent exceeds the width
      {"a few words", 18, 20, "a few words"},   // fewer than 3 columns left
      {"a few words", 22, 0, "a few words"},    // a failed size request
      {"", 22, 40, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
    EXPECT_EQ(pretty_description(c.text, c.indent, c.width), c.expected);
  }
}

TEST(HelpMessage, LaysOutUsageFlagsAndCommands) {
  Command root{
      .name = "brak",
      .commands = {{.name = "gen", .required_args = 2},
                   {.name = "comb", .description = "regenerate key from secrets (specify as arguments)"}},
      .flags = {{.flag = FlagType::string, .name = "prime", .abbrev = "p", .global = true}}};
  setup(root);
  parse_defaults(root);
  // Entries start after two spaces and the name column is 20 wide, so descriptions start after 22
  // characters. A flag without an abbreviation gets four spaces in place of `-p` and its gap, and
  // an empty description still leaves the padding.
  EXPECT_EQ(help_message(root, 80),
            "Usage: brak [flags] [commands]\n"
            "\n"
            "Flags:\n"
            "  -p  -prime          \n"
            "      -help           Prints help information.\n"
            "      -man            Prints the auto-generated manpage.\n"
            "\n"
            "Commands:\n"
            "  gen                 \n"
            "  comb                regenerate key from secrets (specify as arguments)\n"
            "  help                Prints help information.\n"
            "  man                 Prints the auto-generated manpage.\n");
  // required_args = 2 gives two numbered placeholders. parse_defaults was run on the root alone,
  // so this page has no flags, and the root's global flag is not listed either.
  EXPECT_EQ(help_message(root.commands[0], 80), "Usage: brak gen <arg0> <arg1>\n");
  EXPECT_EQ(help_message(root.commands[1], 80),
            "Usage: brak comb\n\nregenerate key from secrets (specify as arguments)\n");
}

TEST(HelpMessage, PosixUsageRequiredAndWideColumns) {
  // An explicit usage text replaces the placeholders that required_args would give.
  Command command{.name = "t",
                  .usage = "<file>...",
                  .commands = {{.name = "a-rather-long-subcommand-name", .description = "d"}},
                  .flags = {{.flag = FlagType::string, .name = "prime", .abbrev = "p"},
                            {.name = "must", .required = true},
                            {.name = "quiet", .description = "Be quiet.", .required = true}},
                  .required_args = 3,
                  .posix_mode = true};
  const auto pad = [](std::size_t n) { return std::string(n, ' '); };
  // Name column: 29 + 2 = 31 from the subcommand; descriptions start in column 33.
  EXPECT_EQ(help_message(command, 80),
            "Usage: t [flags] [commands] <file>...\n"
            "\n"
            "Flags:\n"
            "  -p  --prime" +
                pad(31 - 11) +
                "\n"
                "      --must" +
                pad(31 - 10) +
                "(required)\n"
                "      --quiet" +
                pad(31 - 11) +
                "Be quiet. (required)\n"
                "\n"
                "Commands:\n"
                "  a-rather-long-subcommand-name  d\n");

  // The name column grows with the abbreviation width known at each flag, while the entries use its
  // final value (7): the first entry's column of 25 outgrows the name column of 20.
  const Command grown{.name = "t",
                      .flags = {{.name = "abcdefghijklmnopq", .description = "x"},
                                {.name = "b", .abbrev = "long", .description = "y"}}};
  // The first flag sets the name column to 18 + 2 = 20, and `-long` sets the abbreviation part to
  // 5 + 2 = 7. The first entry is then 7 + 18 = 25 long, so its description follows without a gap;
  // `-long  -b` is 9 long and gets 11 spaces.
  EXPECT_EQ(help_message(grown, 80),
            "Usage: t [flags]\n"
            "\n"
            "Flags:\n"
            "  " +
                pad(7) +
                "-abcdefghijklmnopqx\n"
                "  -long  -b" +
                pad(20 - 9) + "y\n");
}

TEST(PrintHelpForCommand, NamesASubcommandOrTheOwner) {
  Command root{.name = "brak", .commands = {{.name = "gen", .required_args = 2}}};
  setup(root);
  parse_defaults(root);
  // The copy keeps its link to root, where the names are looked up, so root has to stay alive.
  Command help = root.commands[1];
  ASSERT_EQ(help.name, "help");
  const auto printed = [](Command h) {
    ::testing::internal::CaptureStdout();
    static_cast<void>(print_help_for_command(std::move(h)));
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  };
  // The first word picks the command and further words are ignored; an unknown first word is
  // reported with all of them, and no word at all prints the owner's page.
  help.args = {"gen", "ignored"};
  EXPECT_EQ(printed(help), "Usage: brak gen <arg0> <arg1>\n");
  help.args = {"x", "y"};
  EXPECT_EQ(printed(help), "Invalid command: x y");
  help.args = {};
  EXPECT_EQ(printed(help), help_message(root, 80));
  // Without an owner there is nothing to look in, and nothing is printed.
  help.parent = nullptr;
  EXPECT_EQ(printed(help), "");
}

}  // namespace
}  // namespace brak::cli
