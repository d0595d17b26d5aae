/*
 * Tests how a command tree is put together: parent links and posix mode passed down by setup,
 * built-ins added by parse_defaults, refusal of duplicate names, and sorting. Subcommands are
 * stored by value in their parent's vector and point back to the parent, so growing or sorting a
 * list has to keep these pointers right. The tests check this through full names, which follow the
 * links up to the root. A tree needs setup before its links are used; testing::run is handed the
 * bare tree.
 */
#include "cli/command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/lookup.hpp"
#include "cli/parse.hpp"
#include "support/captured_run.hpp"

namespace brak::cli {
namespace {

std::vector<std::string> names(const std::vector<Command>& commands) {
  std::vector<std::string> out;
  for (const Command& c : commands)
    out.push_back(c.name);
  return out;
}

// The slash keeps an absent abbreviation visible: `help/` has none, `help/h` has h.
std::vector<std::string> names(const std::vector<Flag>& flags) {
  std::vector<std::string> out;
  for (const Flag& f : flags)
    out.push_back(f.name + "/" + f.abbrev);
  return out;
}

TEST(FlagType, TextFormsAreTheEnumeratorNames) {
  EXPECT_EQ(to_text(FlagType::bool_), "bool");
  EXPECT_EQ(to_text(FlagType::int_), "int");
  EXPECT_EQ(to_text(FlagType::float_), "float");
  EXPECT_EQ(to_text(FlagType::string), "string");
  EXPECT_EQ(to_text(FlagType::int_array), "int_array");
  EXPECT_EQ(to_text(FlagType::float_array), "float_array");
  EXPECT_EQ(to_text(FlagType::string_array), "string_array");
}

TEST(Setup, LinksParentsAndCopiesPosixModeDown) {
  Command root{.name = "tool",
               .commands = {Command{.name = "a", .commands = {Command{.name = "b"}}}},
               .posix_mode = true};
  setup(root);
  const Command& a = root.commands[0];
  const Command& b = a.commands[0];
  EXPECT_TRUE(is_root(root));
  EXPECT_FALSE(is_root(a));
  // Compares addresses, not names: the link has to point at the element inside root's vector, not
  // at a copy.
  EXPECT_EQ(b.parent, &a);
  EXPECT_EQ(&cli::root(b), &root);
  EXPECT_TRUE(b.posix_mode);
  EXPECT_EQ(full_name(root), "tool");
  EXPECT_EQ(full_name(b), "tool a b");
}

// Built-ins are appended to the lists that hold the children, which moves them; the grandchildren's
// links must follow (AddressSanitizer reports a stale one).
TEST(Setup, GrandchildLinksSurviveGrowthAndCopies) {
  Command root{.name = "tool", .commands = {Command{.name = "a", .commands = {Command{.name = "b"}}}}};
  setup(root);
  parse_defaults(root);
  ASSERT_EQ(names(root.commands), (std::vector<std::string>{"a", "help", "man"}));
  EXPECT_EQ(full_name(root.commands[0].commands[0]), "tool a b");
  // Twenty additions outgrow the vector's storage; b stays at index 0, so x19 ends up at index 20.
  for (int i = 0; i < 20; ++i) {
    Command extra{.name = "x"};
    extra.name += std::to_string(i);
    add_command(root.commands[0], extra);
  }
  EXPECT_EQ(full_name(root.commands[0].commands[0]), "tool a b");
  EXPECT_EQ(full_name(root.commands[0].commands[20]), "tool a x19");

  // Three levels deep through parse: the handler of `b` sees its whole chain.
  std::string seen;
  Command tree{.name = "tool",
               .commands = {Command{.name = "a",
                                    .commands = {Command{.name = "b", .execute = [&](Command c) -> Status {
                                                           seen = full_name(c) + "|" + full_name(*c.parent) +
                                                                  "|" + cli::root(c).name;
                                                           return {};
                                                         }}}}}};
  // The first element stands for the program path and is not compared with the tree, so `path`
  // works although the root is named `tool`.
  const auto outcome = testing::run(tree, {"path", "a", "b"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(seen, "tool a b|tool a|tool");
}

TEST(AddCommand, RefusesADuplicateName) {
  Command root{.name = "tool", .commands = {Command{.name = "gen"}}};
  setup(root);
  // The call ends the process, so it runs in a child; Eq compares the child's whole standard
  // error, and extra output would fail the test.
  EXPECT_EXIT(add_command(root, Command{.name = "gen"}), ::testing::ExitedWithCode(1),
              ::testing::Eq("Command with the name `gen` already exists\n"));
}

TEST(AddFlag, RefusesANameAlreadyUsedAsNameOrAbbreviation) {
  Command command{.name = "tool", .flags = {Flag{.name = "prime", .abbrev = "p"}}};
  EXPECT_EXIT(add_flag(command, Flag{.name = "prime"}), ::testing::ExitedWithCode(1),
              ::testing::Eq("Flag with the name `prime` already exists\n"));
  EXPECT_EXIT(add_flag(command, Flag{.name = "p"}), ::testing::ExitedWithCode(1),
              ::testing::Eq("Flag with the name `p` already exists\n"));
  // The new abbreviation is not compared.
  add_flag(command, Flag{.name = "other", .abbrev = "p"});
  // The refused flags were tried in child processes, so this command holds just the first flag and
  // `other`.
  EXPECT_EQ(command.flags.size(), 2U);
}

TEST(ParseDefaults, AddsBuiltInsByTheirSwitches) {
  // flags and commands are written as names() gives them, user entries first and built-ins after
  // them.
  struct Case {
    const char* what;
    Command command;
    std::vector<std::string> flags;
    std::vector<std::string> commands;
  };
  const Flag prime{.flag = FlagType::string, .name = "prime", .abbrev = "p", .global = true};
  // A built-in gives way to what the user defined. With posix on, `host/h` and a flag named `v`
  // take the letters, so help and version lose their abbreviations; a user flag or abbreviation
  // `help` stops the help flag but not the help command. version needs a version text, even when
  // its default is switched on.
  Case cases[] = {
      {"this program's root",
       Command{.name = "brak", .commands = {{.name = "gen"}, {.name = "comb"}}, .flags = {prime}},
       {"prime/p", "help/", "man/"},
       {"gen", "comb", "help", "man"}},
      {"posix gives h and v",
       Command{.name = "t", .version = "1.2", .posix_mode = true},
       {"help/h", "version/v", "man/"},
       {"help", "version", "man"}},
      {"posix, h and v taken",
       Command{.name = "t",
               .version = "1",
               .flags = {{.name = "host", .abbrev = "h"}, {.name = "v"}},
               .posix_mode = true},
       {"host/h", "v/", "help/", "version/", "man/"},
       {"help", "version", "man"}},
      {"user flag named help",
       Command{.name = "t", .flags = {{.flag = FlagType::string, .name = "help"}}},
       {"help/", "man/"},
       {"help", "man"}},
      {"user abbreviation help",
       Command{.name = "t", .flags = {{.name = "aid", .abbrev = "help"}}},
       {"aid/help", "man/"},
       {"help", "man"}},
      {"version flag only",
       Command{
           .name = "t", .version = "1", .defaults = {.version = CommandFlag{.command = false, .flag = true}}},
       {"help/", "version/", "man/"},
       {"help", "man"}},
      {"version command only",
       Command{
           .name = "t", .version = "1", .defaults = {.version = CommandFlag{.command = true, .flag = false}}},
       {"help/", "man/"},
       {"help", "version", "man"}},
      {"no version text, no version",
       Command{.name = "t", .defaults = {.version = true}},
       {"help/", "man/"},
       {"help", "man"}},
      {"flags disabled, commands kept",
       Command{.name = "t", .version = "1", .disable_flags = true},
       {},
       {"help", "version", "man"}},
      {"help and man off", Command{.name = "t", .defaults = {.help = false, .man = false}}, {}, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    parse_defaults(c.command);
    EXPECT_EQ(names(c.command.flags), c.flags);
    EXPECT_EQ(names(c.command.commands), c.commands);
  }

  // A subcommand gets the flags and a version command, never help or man commands.
  Command root{.name = "t", .commands = {Command{.name = "s", .version = "2"}}};
  // The link to a parent is what makes `s` a subcommand for parse_defaults; the cases above have
  // none and are treated as roots.
  setup(root);
  Command& sub = root.commands[0];
  parse_defaults(sub);
  EXPECT_EQ(names(sub.flags), (std::vector<std::string>{"help/", "version/", "man/"}));
  EXPECT_EQ(names(sub.commands), (std::vector<std::string>{"version"}));
  EXPECT_EQ(sub.commands[0].parent, &sub);
}

TEST(Sorting, OrdersByUnsignedBytesWithBuiltInsIncluded) {
  std::vector<std::string> flags;
  // The UTF-8 name starts with byte 0xC3. As a signed char that would be negative and sort first;
  // as an unsigned byte it comes after `z` (0x7A), while `B` (0x42) comes before the lower-case
  // names.
  Command tree{.name = "t",
               .execute = [&](Command c) -> Status {
                 flags = names(c.flags);
                 return {};
               },
               .sort_flags = true,
               .sort_commands = true,
               .commands = {{.name = "zeta"},
                            {.name = "\xc3\xa9t\xc3\xa9"},
                            {.name = "ab"},
                            {.name = "a"},
                            {.name = "B", .commands = {{.name = "inner"}}}},
               .flags = {{.name = "verbose"}, {.name = "all"}, {.name = "Zed"}}};
  // `x` names no subcommand, so the root's own handler runs and records the flags it was given.
  const auto outcome = testing::run(tree, {"t", "x"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(flags, (std::vector<std::string>{"Zed/", "all/", "help/", "man/", "verbose/"}));

  // The copy needs links of its own, hence setup first. Sorting comes after the defaults, so that
  // help and man are placed among the user's commands.
  Command root = tree;
  setup(root);
  parse_defaults(root);
  sort_commands(root);
  EXPECT_EQ(names(root.commands),
            (std::vector<std::string>{"B", "a", "ab", "help", "man", "zeta", "\xc3\xa9t\xc3\xa9"}));
  // Sorting moved `B` from index 4 to 0, and the link from `inner` has to follow it.
  EXPECT_EQ(full_name(root.commands[0].commands[0]), "t B inner");
}

}  // namespace
}  // namespace brak::cli
