// The built program on standard input that is endless, random, huge or made of very many lines: every
// run ends within moments with one error line and status 1, or with the answer, never by a signal and
// never by reading everything first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fed_fifo.hpp"
#include "run_brak.hpp"

namespace brak::app::testing {
namespace {

RunResult refused(const std::string& message) {
  return RunResult{.out = "", .err = "cli execution error: " + message + "\n", .status = 1};
}

RunResult answer(const std::string& text) {
  return RunResult{.out = text + "\n", .err = "", .status = 0};
}

RunResult run_fed(const std::vector<std::string>& args, std::vector<FedFifo::Segment> segments) {
  const FedFifo fifo(std::move(segments));
  return run_brak(args, {.input_path = fifo.path()});
}

std::vector<std::string> gen(const std::vector<std::string>& args) {
  const RunResult run = run_brak(args);
  EXPECT_EQ(run.status, 0) << run.err;
  return lines_of(run.out);
}

// The longest share line that gen makes: 524 288 chunks, for a secret of 16 MiB.
constexpr std::size_t longest_line = 46137344;
constexpr std::size_t share_input_bound = std::size_t{1} << 30;

constexpr unsigned long two_gibibytes = 2UL << 30;

TEST(SizeBounds, WhatCannotBeDoneIsRefusedAtOnceInTwoGibibytes) {
  const Options limited{.address_space = two_gibibytes};
  const std::string too_much = "share text would be longer than 1073741824 bytes";
  struct Case {
    std::vector<std::string> args;
    RunResult expected;
  };
  const Case cases[] = {
      {{"gen", "2", "2147483647", "s"}, refused(too_much)},
      {{"gen", "1", "2000000000", "x"}, refused(too_much)},
      {{"gen", "2147483647", "2147483647", "s"}, refused(too_much)},
      // The bound is share_count x (88 x pieces + 1) <= 2^30: at most 12 064 514 lines of one chunk,
      // 6 066 337 of two.
      {{"gen", "1", "12064515", "x"}, refused(too_much)},
      {{"gen", "1", "6066338", std::string(33, 'x')}, refused(too_much)},
      // The older checks keep their place before it.
      {{"gen", "3", "2147483647", ""}, refused("invalid share ")},
      {{"-p", "7", "gen", "2", "2147483647", "s"}, refused("secret piece 0 is not below the prime")},
      {{"-p", "1", "gen", "2", "2147483647", "s"}, refused(too_much)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 3] + " " + c.args[c.args.size() - 2]);
    EXPECT_EQ(run_brak(c.args, limited), c.expected);
  }
  EXPECT_EQ(run_brak({"comb"}, {.input_path = "/dev/zero", .address_space = two_gibibytes}),
            refused("invalid share"));
  {
    const FedFifo fifo({{.text = "A\n", .times = 50000000}});
    EXPECT_EQ(run_brak({"comb"}, {.input_path = fifo.path(), .address_space = two_gibibytes}),
              refused("invalid share"));
  }
  {
    const FedFifo fifo({{.text = "B", .times = 1000000000}, {.text = "\n"}});
    EXPECT_EQ(run_brak({"comb"}, {.input_path = fifo.path(), .address_space = two_gibibytes}),
              refused("invalid share"));
  }
}

TEST(SizeBounds, OrdinaryLargeWorkFitsTwoGibibytes) {
  // A million shares of a made-up secret (a tenth of that under the sanitizers, for time).
  const std::string count = sanitized ? "100000" : "1000000";
  const RunResult run = run_brak({"gen", "2", count}, {.address_space = two_gibibytes});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(std::stoi(count)));
  EXPECT_EQ(run_brak(comb_arguments(lines, 2)).status, 0);
}

TEST(ShareInput, EndlessAndRandomInputIsRefusedAtTheFirstBadLine) {
  const std::string invalid = "invalid share";
  EXPECT_EQ(run_brak({"comb"}, {.input_path = "/dev/zero"}), refused(invalid));
  EXPECT_EQ(run_brak({"comb"}, {.input_path = "/dev/urandom"}), refused(invalid));
  // Over the prime 0 the zero field is the prime itself.
  EXPECT_EQ(run_brak({"-p", "0", "comb"}, {.input_path = "/dev/zero"}), refused(invalid));
  // The prime text is checked before anything is read.
  EXPECT_EQ(run_brak({"-p", "abc", "comb"}, {.input_path = "/dev/zero"}), refused("bad prime value abc"));
  // yes A | head -n 50000000
  EXPECT_EQ(run_fed({"comb"}, {{.text = "A\n", .times = 50000000}}), refused(invalid));
  // One line of 1 GB: of "A" its first x is 0; of "B" every chunk is well formed until the line grows
  // longer than any share line.
  EXPECT_EQ(run_fed({"comb"}, {{.text = "A", .times = 1000000000}, {.text = "\n"}}), refused(invalid));
  EXPECT_EQ(run_fed({"comb"}, {{.text = "B", .times = 1000000000}, {.text = "\n"}}), refused(invalid));
  EXPECT_EQ(run_fed({"comb"}, {{.text = "B", .times = longest_line + 88}, {.text = "\n"}}), refused(invalid));
}

TEST(ShareInput, MoreThanOneGibibyteIsRefused) {
  const std::vector<std::string> lines = gen({"gen", "2", "3", "a secret"});
  ASSERT_EQ(lines.size(), 3u);
  // Blank lines cost nothing to keep, so only the bound stops them.
  const std::string too_long = "share input is longer than 1073741824 bytes";
  EXPECT_EQ(run_fed({"comb"}, {{.text = " \n", .times = share_input_bound / 2}, {.text = "\n"}}),
            refused(too_long));
  // A bad line before the bound is reported as such.
  EXPECT_EQ(
      run_fed({"comb"}, {{.text = lines[0] + "\nx\n"}, {.text = " \n", .times = share_input_bound / 2 + 1}}),
      refused("invalid share"));
}

TEST(ShareInput, ErrorsKeepTheirOrder) {
  const std::vector<std::string> one_chunk = gen({"gen", "2", "3", "a secret"});
  const std::vector<std::string> two_chunks = gen({"gen", "2", "3", std::string(40, 's')});
  ASSERT_EQ(one_chunk.size(), 3u);
  ASSERT_EQ(two_chunks.size(), 3u);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    RunResult expected;
  };
  const std::string& short_line = one_chunk[0];
  const std::string& long_line = two_chunks[0];
  const Case cases[] = {
      {"a bad prime text before a bad line", {"-p", "abc", "comb"}, "x\n", refused("bad prime value abc")},
      {"no line", {"comb"}, " \t\n\r\n\n", refused("no share given")},
      {"a shorter line, then a bad one",
       {"comb"},
       long_line + "\n" + short_line + "\nx\n",
       refused("invalid share")},
      {"a shorter line", {"comb"}, long_line + "\n" + short_line + "\n", refused("share lengths differ")},
      {"a line twice",
       {"comb"},
       short_line + "\n" + short_line + "\n",
       refused("math.big: No multiplicative inverse")},
      {"a bad last line without a line feed",
       {"comb"},
       short_line + "\n" + short_line.substr(1),
       refused("invalid share")},
      {"blanks around and inside lines",
       {"comb"},
       "\t " + short_line + " \r\n\n  " + one_chunk[1] + "\f\v\n",
       answer("a secret")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_brak(c.args, {.input = c.input}), c.expected);
  }
}

TEST(ShareInput, LongBlankRunsAfterAndInsideALine) {
  const std::vector<std::string> lines = gen({"gen", "2", "3", "a secret"});
  ASSERT_EQ(lines.size(), 3u);
  // Blanks after a line's text are stripped however many they are; inside it they count as its text.
  EXPECT_EQ(run_fed({"comb"}, {{.text = lines[0]},
                               {.text = " ", .times = longest_line + 1},
                               {.text = "\n" + lines[1] + "\n"}}),
            answer("a secret"));
  EXPECT_EQ(run_fed({"comb"}, {{.text = lines[0].substr(0, 44)},
                               {.text = " ", .times = longest_line + 1},
                               {.text = lines[0].substr(44) + "\n" + lines[1] + "\n"}}),
            refused("invalid share"));
}

TEST(SecretInput, ALineFeedAfterSixteenMebibytesEndsTheSecretOnlyAtTheEnd) {
  // Only one trailing line feed is dropped, so whatever follows a line feed at the bound makes the secret
  // longer than the bound; reading must go on past that line feed to see it.
  constexpr std::size_t secret_bound = std::size_t{16} * 1024 * 1024;
  for (const std::string& tail : std::vector<std::string>{"\nx", "\n\n", "\n" + std::string(65536, 'y')}) {
    SCOPED_TRACE("16 MiB and " + std::to_string(tail.size()) + " bytes beginning with a line feed");
    const RunResult run =
        run_fed({"gen", "2", "2", "-"}, {{.text = "s", .times = secret_bound}, {.text = tail}});
    // Compared apart, so that a wrong answer does not print 92 MiB of share lines.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cli execution error: secret is longer than 16777216 bytes\n");
    EXPECT_TRUE(run.out.empty()) << run.out.size() << " bytes on standard output";
  }
}

}  // namespace
}  // namespace brak::app::testing
