/*
 * Pins the mdoc source of the generated manual pages and the date they carry. manpage takes the
 * date as text, so whole pages can be compared with fixed strings; print_manpage reads the clock,
 * so its test checks the date line alone. The trees with subcommands get setup first, because page
 * names such as BRAK-GEN are built from the links to the parents.
 */
#include "cli/manual.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "cli/command.hpp"

namespace brak::cli {
namespace {

Command this_programs_root() {
  Command root{
      .name = "brak",
      .commands = {{.name = "gen", .required_args = 2},
                   {.name = "comb", .description = "regenerate key from secrets (specify as arguments)"}},
      .flags = {{.flag = FlagType::string, .name = "prime", .abbrev = "p", .global = true}}};
  setup(root);
  parse_defaults(root);
  return root;
}

TEST(Manpage, RootPageWithSortedSeeAlso) {
  const Command root = this_programs_root();
  // The subcommand list keeps the tree's order (gen, comb, help, man), while SEE ALSO is sorted.
  // In the synopsis a flag with an abbreviation shows that alone; the options list shows both
  // forms.
  EXPECT_EQ(manpage(root, "December 19, 2026"),
            ".Dd December 19, 2026\n.Dt BRAK 1\n.Os\n.Sh NAME\n.Nm brak\n.Nd \n.Sh SYNOPSIS\n.Nm brak\n"
            ".Op Fl p Ar string\n.Op Fl help\n.Op Fl man\n.Nm brak\n.Ar subcommand\n.Sh DESCRIPTION\n"
            ".Pp\nThe options are as follows:\n.Bl -tag -width indent\n.It Fl p Fl prime\n.It Fl help\n"
            "Prints help information.\n.It Fl man\nPrints the auto-generated manpage.\n.El\n"
            ".Pp\nThe subcommands are as follows:\n.Bl -tag -width indent\n.It Cm gen\n.It Cm comb\n"
            "regenerate key from secrets (specify as arguments)\n.It Cm help\nPrints help information.\n"
            ".It Cm man\nPrints the auto-generated manpage.\n.El\n"
            ".Sh SEE ALSO\n.Xr brak-comb 1 ,\n.Xr brak-gen 1 ,\n.Xr brak-help 1 ,\n.Xr brak-man 1\n");
  // With no flags and no subcommands the option, subcommand and SEE ALSO parts are left out, and
  // an empty description leaves `.Nd` and DESCRIPTION bare.
  EXPECT_EQ(manpage(root.commands[0], "December 19, 2026"),
            ".Dd December 19, 2026\n.Dt BRAK-GEN 1\n.Os\n.Sh NAME\n.Nm brak-gen\n.Nd \n.Sh SYNOPSIS\n"
            ".Nm brak\n.Ar gen\n.Ar arg0\n.Ar arg1\n.Sh DESCRIPTION\n");
}

TEST(Manpage, NestedPosixKindsAndManDescription) {
  Command root{
      .name = "tool",
      .commands =
          {{.name = "mid",
            .description = "middle",
            .man_description = "The long story.",
            .commands = {{.name = "leaf"}, {.name = "alpha", .description = "first"}},
            .flags = {{.flag = FlagType::int_, .name = "count", .abbrev = "c", .description = "How many."},
                      {.flag = FlagType::float_array, .name = "ratio"},
                      {.flag = FlagType::string_array, .name = "tag"},
                      {.name = "quiet"}},
            .required_args = 1}},
      .posix_mode = true};
  setup(root);
  // Fl prints one dash itself, so the long posix form is written `Fl -count`; posix mode reached
  // `mid` through setup. Integer and float kinds show `num`, string kinds `string`, and a bool no
  // argument. man_description fills DESCRIPTION while the short description stays in `.Nd`. No
  // built-ins show, as parse_defaults was not run.
  EXPECT_EQ(
      manpage(root.commands[0], "March 05, 2027"),
      ".Dd March 05, 2027\n.Dt TOOL-MID 1\n.Os\n.Sh NAME\n.Nm tool-mid\n.Nd middle\n.Sh SYNOPSIS\n"
      ".Nm tool\n.Ar mid\n.Op Fl c Ar num\n.Op Fl -ratio Ar num\n.Op Fl -tag Ar string\n.Op Fl -quiet\n"
      ".Ar arg0\n.Nm tool\n.Ar mid\n.Ar subcommand\n.Sh DESCRIPTION\nThe long story.\n"
      ".Pp\nThe options are as follows:\n.Bl -tag -width indent\n.It Fl c Fl -count\nHow many.\n"
      ".It Fl -ratio\n.It Fl -tag\n.It Fl -quiet\n.El\n"
      ".Pp\nThe subcommands are as follows:\n.Bl -tag -width indent\n.It Cm leaf\n.It Cm alpha\nfirst\n.El\n"
      ".Sh SEE ALSO\n.Xr tool 1 ,\n.Xr tool-mid-alpha 1 ,\n.Xr tool-mid-leaf 1\n");
  // Three levels: every ancestor below the root is named, outermost first.
  const std::string leaf = manpage(root.commands[0].commands[0], "D");
  EXPECT_NE(leaf.find(".Dt TOOL-MID-LEAF 1\n"), std::string::npos) << leaf;
  EXPECT_NE(leaf.find(".Nm tool\n.Ar mid\n.Ar leaf\n.Sh DESCRIPTION\n"), std::string::npos) << leaf;
}

TEST(ManualDate, WritesWhatStrftimeWritesInTheCLocale) {
  // Day 31 is used in every month, February too: the fields are formatted as given, without a
  // calendar check. Days 1 and 9 need a leading zero, and the year 10000 a fifth digit.
  for (int month = 0; month < 12; ++month) {
    for (const int day : {1, 9, 10, 31}) {
      for (const int year : {1970, 2026, 10000}) {
        std::tm date{};
        date.tm_mday = day;
        date.tm_mon = month;
        date.tm_year = year - 1900;
        char expected[64];
        std::strftime(expected, sizeof expected, "%B %d, %Y", &date);
        SCOPED_TRACE(expected);
        EXPECT_EQ(manual_date(date), expected);
      }
    }
  }
}

TEST(PrintManpage, DatesThePageToday) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  const std::string date = manual_date(local);
  ::testing::internal::CaptureStdout();
  print_manpage(Command{.name = "x"});
  std::fflush(stdout);
  const std::string page = ::testing::internal::GetCapturedStdout();
  // Two reads straddling midnight could differ; the day is checked again then.
  if (manual_date() != date) GTEST_SKIP() << "the date changed during the test";
  // Four characters for `.Dd ` and one for the line end make the 5.
  EXPECT_EQ(page.substr(0, date.size() + 5), ".Dd " + date + "\n");
}

}  // namespace
}  // namespace brak::cli
