// comb's threshold check on the built program: which lines it names, what it prints and refuses, with the
// lines on standard input and as arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_brak.hpp"

namespace brak::app::testing {
namespace {

// 2^256 + 297, a little above the default prime 2^256 - 189. Lines made with it are combined with
// the same -p.
const std::string other_prime =
    "115792089237316195423570985008687907853269984665640564039457584007913129640233";

// The lines of a `minimum`-of-`count` split, made again until none begins with "-", so that the same
// lines in any order can be passed as arguments (a first argument that begins with "-" is read as a flag).
std::vector<std::string> split(int minimum, int count, const std::string& secret,
                               const std::string& prime = "") {
  // Each run of gen draws new lines for the same secret, so a split with a leading "-" is simply
  // thrown away and drawn again.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::vector<std::string> args{"gen", std::to_string(minimum), std::to_string(count), secret};
    if (!prime.empty()) args.insert(args.begin(), {"-p", prime});
    const RunResult made = run_brak(args);
    EXPECT_EQ(made.status, 0) << made.err;
    std::vector<std::string> lines = lines_of(made.out);
    if (!lines.empty() &&
        std::ranges::none_of(lines, [](const std::string& line) { return line.starts_with('-'); }))
      return lines;
  }
  // The failure is recorded without ending the test; the empty result then stops it at the size
  // assertions, before any line is indexed.
  ADD_FAILURE() << "no split without a line that begins with -";
  return {};
}

// The line with one character of the y field of piece `piece` changed: still a share, but a wrong one.
std::string wrong(std::string line, std::size_t piece) {
  // A piece takes 88 characters, 44 for x and 44 for y, so piece 0 is changed at character 64 and
  // piece 1 at 152. The spot lies inside the y field, clear of its "=", and the line must be long
  // enough to hold that piece.
  char& c = line[88 * piece + 44 + 20];
  // An "A" becomes "B" and anything else becomes "A", so the character always differs and stays in
  // the alphabet of the field.
  c = c == 'A' ? 'B' : 'A';
  return line;
}

// Indices count from 0, and their order and repeats are kept: {0, 1, 2, 1} gives the second line
// twice.
std::vector<std::string> pick(const std::vector<std::string>& lines, const std::vector<std::size_t>& which) {
  std::vector<std::string> picked;
  for (const std::size_t i : which)
    picked.push_back(lines[i]);
  return picked;
}

// Numbers count from 1 by position in the input, unlike the indices of pick: a change to five[1]
// is reported as share 2.
std::string warned(const std::vector<int>& lines) {
  std::string text;
  for (const int n : lines)
    text += "share " + std::to_string(n) + " does not fit the others and was left out\n";
  return text;
}

RunResult refused(const std::string& error) {
  return RunResult{.out = "", .err = "cli execution error: " + error + "\n", .status = 1};
}

TEST(Threshold, CombChecksTheLinesAgainstTheThreshold) {
  const std::string secret = "forty bytes: two pieces of the secret !!";
  // A line must have a second piece, since wrong(line, 1) writes at character 152 and a one-piece
  // line has only 88.
  ASSERT_EQ(secret.size(), 40u);
  const std::vector<std::string> five = split(3, 5, secret);
  const std::vector<std::string> seven = split(3, 7, secret);
  const std::vector<std::string> other = split(3, 5, secret, other_prime);
  ASSERT_EQ(five.size(), 5u);
  ASSERT_EQ(seven.size(), 7u);
  ASSERT_EQ(other.size(), 5u);
  const RunResult rebuilt{.out = secret + "\n", .err = "", .status = 0};
  const auto rebuilt_naming = [&](const std::vector<int>& lines) {
    return RunResult{.out = secret + "\n", .err = warned(lines), .status = 0};
  };
  std::vector<std::string> one_wrong = five;
  one_wrong[1] = wrong(five[1], 0);
  // The two wrong lines are damaged in different pieces, yet both must be named, in input order.
  std::vector<std::string> two_wrong = seven;
  two_wrong[2] = wrong(seven[2], 1);
  two_wrong[5] = wrong(seven[5], 0);
  std::vector<std::string> second_piece = five;
  second_piece[3] = wrong(five[3], 1);
  std::vector<std::string> other_wrong = other;
  other_wrong[4] = wrong(other[4], 0);
  struct Row {
    const char* what;
    std::vector<std::string> flags;
    std::vector<std::string> lines;
    RunResult expected;
  };
  // Lines beyond the threshold are what expose a wrong one: with threshold 3, seven lines pin down
  // two wrong ones and five pin down one, while four only show a disagreement. Exactly three leave
  // nothing to compare, so that row expects whatever plain comb prints for the same lines. The
  // rows with a threshold of 9 fix the order of the checks: a bad line or differing lengths are
  // reported before the count.
  const Row rows[] = {
      {"fewer lines than the threshold",
       {"-t", "3"},
       pick(five, {0, 1}),
       refused("need at least 3 shares, got 2")},
      {"no line at all", {"-t", "2"}, {}, refused("need at least 2 shares, got 0")},
      {"as many lines as the threshold", {"-t", "3"}, pick(five, {4, 0, 2}), rebuilt},
      {"as many, one of them wrong: not seen",
       {"-t", "3"},
       pick(one_wrong, {0, 1, 2}),
       run_brak({"comb"}, {.input = one_wrong[0] + "\n" + one_wrong[1] + "\n" + one_wrong[2] + "\n"})},
      {"every line fits", {"-t", "3"}, five, rebuilt},
      {"the long flag", {"-threshold", "3"}, five, rebuilt},
      {"one wrong among five", {"-t", "3"}, one_wrong, rebuilt_naming({2})},
      {"one wrong among four: too many",
       {"-t", "3"},
       pick(one_wrong, {0, 1, 2, 3}),
       refused("shares disagree: too many of them are wrong to tell which")},
      {"two wrong among seven", {"-t", "3"}, two_wrong, rebuilt_naming({3, 6})},
      {"wrong in its second piece only", {"-t", "3"}, second_piece, rebuilt_naming({4})},
      {"a threshold of 1 with two equal lines",
       {"-t", "1"},
       pick(five, {0, 0}),
       refused("math.big: No multiplicative inverse")},
      {"a line given twice",
       {"-t", "3"},
       pick(five, {0, 1, 2, 1}),
       refused("math.big: No multiplicative inverse")},
      {"an x of 0",
       {"-t", "2"},
       {five[0], five[1], std::string(43, 'A') + "=" + five[2].substr(44)},
       refused("invalid share")},
      {"a threshold of 0", {"-t", "0"}, five, refused("threshold must be at least 1")},
      {"a negative threshold", {"-t", "-2"}, five, refused("threshold must be at least 1")},
      {"a threshold that is no number",
       {"-t", "x"},
       five,
       refused("strconv.atoi: parsing \"x\": invalid radix 10 character")},
      {"an empty threshold", {"-threshold="}, five, refused("strconv.atoi: parsing \"\": empty string")},
      // The threshold is read before the prime and before any line.
      {"a bad threshold and a bad prime",
       {"-t", "x", "-p", "y"},
       {"not a share"},
       refused("strconv.atoi: parsing \"x\": invalid radix 10 character")},
      {"a bad prime", {"-t", "3", "-p", "y"}, five, refused("bad prime value y")},
      {"an invalid line before the count", {"-t", "9"}, {five[0], "not a share"}, refused("invalid share")},
      {"lengths before the count",
       {"-t", "9"},
       {five[0], five[1].substr(0, 88)},
       refused("share lengths differ")},
      {"another prime, one wrong", {"-t", "3", "-p", other_prime}, other_wrong, rebuilt_naming({5})},
      {"another prime, every line fits", {"-t", "3", "-p", other_prime}, other, rebuilt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string input;
    for (const std::string& line : row.lines)
      input += line + "\n";
    std::vector<std::string> args{"comb"};
    args.insert(args.end(), row.flags.begin(), row.flags.end());
    // This run comes first because args holds only the command and flags here; the lines are
    // appended to the same vector below.
    EXPECT_EQ(run_brak(args, {.input = input}), row.expected) << "on standard input";
    // Without lines the second command would be the same as the first, with nothing to pass as
    // arguments.
    if (row.lines.empty()) continue;
    // The flags stay ahead of the lines, and the first line must not begin with "-"; split sees to
    // that, and wrong leaves the first character alone.
    args.insert(args.end(), row.lines.begin(), row.lines.end());
    EXPECT_EQ(run_brak(args), row.expected) << "as arguments";
  }
}

}  // namespace
}  // namespace brak::app::testing
