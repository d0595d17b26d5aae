#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_brak.hpp"

namespace brak::app::testing {
namespace {

std::vector<std::string> gen(const std::vector<std::string>& args) {
  const RunResult run = run_brak(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return lines_of(run.out);
}

// Every choice of `k` indices out of `n`, in increasing order.
std::vector<std::vector<std::size_t>> subsets(std::size_t n, std::size_t k) {
  std::vector<std::vector<std::size_t>> out;
  std::vector<bool> pick(n, false);
  std::fill(pick.begin(), pick.begin() + static_cast<std::ptrdiff_t>(k), true);
  do {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < n; ++i) {
      if (pick[i]) chosen.push_back(i);
    }
    out.push_back(chosen);
  } while (std::prev_permutation(pick.begin(), pick.end()));
  return out;
}

// `comb` with the lines as arguments, led by one that does not begin with "-" (a leading dash would be
// read as a flag; the order of the lines does not matter); through standard input when all of them do.
RunResult comb(std::vector<std::string> lines, const std::vector<std::string>& flags = {},
               const std::optional<std::string>& unread_input = std::nullopt) {
  std::vector<std::string> args = flags;
  args.push_back("comb");
  const auto plain = std::ranges::find_if(lines, [](const std::string& l) { return !l.starts_with('-'); });
  if (plain == lines.end()) {
    std::string input;
    for (const std::string& l : lines)
      input += l + "\n";
    return run_brak(args, {.input = input});
  }
  std::rotate(lines.begin(), plain, lines.end());
  args.insert(args.end(), lines.begin(), lines.end());
  return run_brak(args, {.input = unread_input});
}

// 2^255 - 19: a prime below the default one and above the piece of a one-byte secret "s".
const std::string other_prime =
    "57896044618658097711785492504343953926634992332820282019728792003956564819949";

bool is_identifier(const std::string& text) {
  return text.size() == 26 && text.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ") == std::string::npos;
}

TEST(RoundTrip, AnyThresholdOfTheLinesRebuildsTheSecret) {
  struct Case {
    int minimum;
    int count;
    std::string secret;
  };
  const Case cases[] = {
      {1, 1, "s"},
      {2, 3, "correct horse battery staple"},
      {3, 5, std::string(32, 'x')},              // exactly one piece
      {2, 4, std::string(33, 'y') + " end"},     // a second piece
      {4, 4, "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},  // UTF-8 bytes
      {2, 2, "-starts with a dash"},
      {3, 4, std::string(100, 'z') + "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secret + " " + std::to_string(c.minimum) + "/" + std::to_string(c.count));
    const auto lines = gen({"gen", std::to_string(c.minimum), std::to_string(c.count), c.secret});
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.count));
    for (const auto& chosen : subsets(lines.size(), static_cast<std::size_t>(c.minimum))) {
      std::vector<std::string> picked;
      for (std::size_t i : chosen)
        picked.push_back(lines[i]);
      EXPECT_EQ(comb(picked), (RunResult{.out = c.secret + "\n", .err = "", .status = 0}));
    }
  }
}

TEST(RoundTrip, MadeUpIdentifierComesBack) {
  struct Case {
    std::vector<std::string> args;
  };
  // Two arguments, and four or more (the later ones ignored, a trailing flag included).
  const Case cases[] = {{{"gen", "2", "3"}}, {{"gen", "2", "3", "s", "t"}}, {{"gen", "2", "3", "-p", "257"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    const auto lines = gen(c.args);
    ASSERT_EQ(lines.size(), 3U);
    const RunResult first = comb({lines[0], lines[2]});
    EXPECT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(first.out.ends_with("\n"));
    const std::string secret = first.out.substr(0, first.out.size() - 1);
    EXPECT_TRUE(is_identifier(secret)) << secret;
    EXPECT_EQ(comb({lines[1], lines[0]}).out, first.out);
  }
}

TEST(RoundTrip, FlagsAfterTheNumbersAreArguments) {
  const auto lines = gen({"gen", "2", "3", "-help"});
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(comb({lines[0], lines[1]}).out, "-help\n");
}

TEST(RoundTrip, PrimeFlagAnywhereBeforeTheArguments) {
  const std::vector<std::vector<std::string>> forms = {{"-p", other_prime, "gen", "2", "3", "s"},
                                                       {"gen", "-p", other_prime, "2", "3", "s"},
                                                       {"gen", "-prime=" + other_prime, "2", "3", "s"},
                                                       {"-prime", other_prime, "gen", "2", "3", "s"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form[0] + " " + form[1]);
    const auto lines = gen(form);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(comb({lines[2], lines[0]}, {"-p", other_prime}).out, "s\n");
    EXPECT_EQ(comb({lines[2], lines[0]}, {"-p=" + other_prime}).out, "s\n");
    // Over the default prime the same points describe another polynomial.
    EXPECT_NE(comb({lines[2], lines[0]}).out, "s\n");
  }
  // The empty text is no flag: the default prime.
  const auto lines = gen({"-p", "", "gen", "2", "3", "s"});
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(comb({lines[1], lines[2]}).out, "s\n");
}

TEST(RoundTrip, ShareLineBeginningWithADash) {
  // About one x field in 64 begins with "-"; among 300 one-chunk lines one almost surely does.
  std::string dashed;
  std::string plain;
  for (int attempt = 0; attempt < 5 && dashed.empty(); ++attempt) {
    for (const std::string& line : gen({"gen", "1", "300", "dash"})) {
      (line.starts_with('-') ? dashed : plain) = line;
    }
  }
  ASSERT_FALSE(dashed.empty());
  EXPECT_EQ(run_brak({"comb", dashed}),
            (RunResult{.out = "", .err = "Command `comb` has no flag `" + dashed + "`\n", .status = 1}));
  EXPECT_EQ(run_brak({"comb", plain, dashed}).out, "dash\n");
  EXPECT_EQ(run_brak({"comb"}, {.input = dashed + "\n"}),
            (RunResult{.out = "dash\n", .err = "", .status = 0}));
}

TEST(RoundTrip, SharesOnStandardInput) {
  const auto lines = gen({"gen", "3", "5", "read from standard input"});
  ASSERT_EQ(lines.size(), 5U);
  const RunResult expected{.out = "read from standard input\n", .err = "", .status = 0};
  // Surrounding white space, carriage returns and empty lines do not matter; no final line feed needed.
  EXPECT_EQ(run_brak({"comb"}, {.input = lines[4] + "\n" + lines[1] + "\n" + lines[3] + "\n"}), expected);
  EXPECT_EQ(run_brak({"comb"}, {.input = "\n  " + lines[0] + "\r\n\t\n" + lines[2] + " \v\f\n\n" + lines[3]}),
            expected);
  // With an argument standard input is never read.
  if (lines[0].starts_with('-') && lines[1].starts_with('-') && lines[2].starts_with('-')) GTEST_SKIP();
  EXPECT_EQ(comb({lines[0], lines[1], lines[2]}, {}, "garbage\n"), expected);
}

TEST(RoundTrip, LongSecretRecombinesThroughStandardInput) {
  // Each line of a 60 000-byte secret is longer than the kernel's limit for one argument.
  std::string secret;
  for (int i = 0; secret.size() < 60000; ++i)
    secret += "word" + std::to_string(i) + " ";
  const auto lines = gen({"gen", "2", "2", secret});
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_GT(lines[0].size(), 131072U);
  EXPECT_EQ(run_brak({"comb"}, {.input = lines[1] + "\n" + lines[0] + "\n"}),
            (RunResult{.out = secret + "\n", .err = "", .status = 0}));
}

}  // namespace
}  // namespace brak::app::testing

namespace brak::app::testing {
namespace {

// Three of five lines of `gen -r 3 5 -` on `file`, one per line, as comb reads them from standard input.
std::string raw_split(const std::string& file) {
  const RunResult made = run_brak({"gen", "-r", "3", "5", "-"}, {.input = file});
  EXPECT_EQ(made.status, 0) << made.err;
  const std::vector<std::string> lines = lines_of(made.out);
  if (lines.size() != 5) return "";
  return lines[4] + "\n" + lines[0] + "\n" + lines[2] + "\n";
}

// With -r on both sides a file comes back byte for byte, its final line feed included or not.
TEST(RawFlags, AFileComesBackByteForByte) {
  std::string binary;
  for (int i = 0; i < 300; ++i)
    binary += static_cast<char>((i * 167 + 13) % 256);
  binary.back() = 'k';
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"a text with a final line feed", "key = value\n"},
      {"a text without one", "key = value"},
      {"two final line feeds", "two\n\n"},
      {"a line feed alone", "\n"},
      {"inner zero bytes", std::string("a\0b\0\0c\n", 7)},
      {"binary bytes", binary},
      {"binary bytes and a line feed", binary + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lines = raw_split(c.file);
    EXPECT_EQ(run_brak({"comb", "-r"}, {.input = lines}), (RunResult{.out = c.file, .err = "", .status = 0}));
    EXPECT_EQ(run_brak({"comb", "-raw"}, {.input = lines}),
              (RunResult{.out = c.file, .err = "", .status = 0}));
  }
}

// Without -r, gen drops one final line feed and comb adds one: the old behaviour, unchanged.
TEST(RawFlags, EachSideAloneChangesOnlyItsOwnEnd) {
  const std::string with_feed = raw_split("secret\n");
  EXPECT_EQ(run_brak({"comb"}, {.input = with_feed}).out, "secret\n\n");
  const RunResult plain_gen = run_brak({"gen", "3", "5", "-"}, {.input = std::string("secret\n")});
  const std::vector<std::string> lines = lines_of(plain_gen.out);
  ASSERT_EQ(lines.size(), 5u);
  const std::string three = lines[1] + "\n" + lines[3] + "\n" + lines[4] + "\n";
  EXPECT_EQ(run_brak({"comb", "-r"}, {.input = three}).out, "secret");
  EXPECT_EQ(run_brak({"comb"}, {.input = three}).out, "secret\n");
  // With a secret argument gen's -r changes nothing.
  const RunResult argument = run_brak({"gen", "-r", "2", "3", "as an argument\n"});
  const std::vector<std::string> argument_lines = lines_of(argument.out);
  ASSERT_EQ(argument_lines.size(), 3u);
  EXPECT_EQ(run_brak({"comb", "-r"}, {.input = argument_lines[0] + "\n" + argument_lines[1] + "\n"}).out,
            "as an argument\n");
  // The limits hold as before: a final zero byte is refused, and 16 MiB counts the line feed with -r.
  EXPECT_EQ(run_brak({"gen", "-r", "2", "3", "-"}, {.input = std::string("zero\0", 5)}),
            (RunResult{.out = "",
                       .err = "cli execution error: secret ends in a zero byte, which shares cannot keep\n",
                       .status = 1}));
  EXPECT_EQ(
      run_brak({"gen", "-r", "2", "3", "-"}, {.input = std::string(16 * 1024 * 1024, 'x') + "\n"}),
      (RunResult{
          .out = "", .err = "cli execution error: secret is longer than 16777216 bytes\n", .status = 1}));
}

}  // namespace
}  // namespace brak::app::testing
