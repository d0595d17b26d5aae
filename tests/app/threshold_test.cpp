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
      {"an x of 0 among three of a 2-of-n split: too many",
       {"-t", "2"},
       {five[0], five[1], std::string(43, 'A') + "=" + five[2].substr(44)},
       refused("shares disagree: too many of them are wrong to tell which")},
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
      // The count of lines comes first and counts every line, readable or not.
      {"the count before an invalid line",
       {"-t", "9"},
       {five[0], "not a share"},
       refused("need at least 9 shares, got 2")},
      {"the count before lengths",
       {"-t", "9"},
       {five[0], five[1].substr(0, 88)},
       refused("need at least 9 shares, got 2")},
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
    EXPECT_EQ(run_brak(args, {.input = input}), row.expected) << "on standard input";
    if (row.lines.empty()) continue;
    args.insert(args.end(), row.lines.begin(), row.lines.end());
    EXPECT_EQ(run_brak(args), row.expected) << "as arguments";
  }
}

// Under the check a line that cannot be read, or that has another number of chunks than most lines,
// is one of the wrong lines: named and left out while few enough lines are wrong, at any place.
TEST(Threshold, CombLeavesOutLinesThatCannotBeRead) {
  const std::string secret = "forty bytes: two pieces of the secret !!";
  const std::vector<std::string> five = split(3, 5, secret);
  const std::vector<std::string> seven = split(3, 7, secret);
  ASSERT_EQ(five.size(), 5u);
  ASSERT_EQ(seven.size(), 7u);
  const auto rebuilt_naming = [&](const std::vector<int>& lines) {
    return RunResult{.out = secret + "\n", .err = warned(lines), .status = 0};
  };
  const RunResult too_many = refused("shares disagree: too many of them are wrong to tell which");
  // What a line becomes; none begins with "-", so that it can be an argument.
  struct Bad {
    const char* what;
    std::string (*make)(const std::string& line);
  };
  const Bad bads[] = {
      {"one chunk of two", [](const std::string& line) { return line.substr(0, 88); }},
      {"three chunks", [](const std::string& line) { return line + line.substr(0, 88); }},
      {"cut inside a chunk", [](const std::string& line) { return line.substr(0, 150); }},
      {"an x of 0", [](const std::string& line) { return std::string(43, 'A') + "=" + line.substr(44); }},
      {"a text line", [](const std::string&) { return std::string("not a share"); }},
      {"a y field equal to the prime",
       [](const std::string& line) {
         return line.substr(0, 44) + std::string(41, '_') + "0M=" + line.substr(88);
       }},
      // The first chunk was read and kept before the second was refused: it must go with its line.
      {"the second chunk's y field equal to the prime",
       [](const std::string& line) { return line.substr(0, 88 + 44) + std::string(41, '_') + "0M="; }},
  };
  struct Row {
    std::string what;
    std::vector<std::string> lines;
    RunResult expected;
  };
  std::vector<Row> rows;
  for (const Bad& bad : bads) {
    for (std::size_t at = 0; at < five.size(); ++at) {
      std::vector<std::string> lines = five;
      lines[at] = bad.make(five[at]);
      rows.push_back({std::string(bad.what) + " at line " + std::to_string(at + 1), lines,
                      rebuilt_naming({static_cast<int>(at) + 1})});
    }
  }
  std::vector<std::string> two = seven;
  two[1] = "not a share";
  two[6] = seven[6].substr(0, 100);
  rows.push_back({"two unreadable among seven", two, rebuilt_naming({2, 7})});
  std::vector<std::string> mixed = seven;
  mixed[0] = seven[0].substr(0, 88);
  mixed[4] = wrong(seven[4], 1);
  rows.push_back({"one of another length and one off the polynomial", mixed, rebuilt_naming({1, 5})});
  std::vector<std::string> three = two;
  three[3] = "still not a share";
  rows.push_back({"three unreadable among seven", three, too_many});
  std::vector<std::string> three_mixed = two;
  three_mixed[3] = wrong(seven[3], 0);
  rows.push_back({"two unreadable and one off among seven", three_mixed, too_many});
  rows.push_back(
      {"as many lines as the threshold, one unreadable", {five[0], five[1], "not a share"}, too_many});
  rows.push_back({"nothing readable", {"not a share", "nor this", "nor that"}, too_many});
  // Two chunk counts, each on two lines: the earliest line's count is the one whose lines are fitted,
  // so a line given twice among the other count's lines is not seen (and too many are wrong either way).
  const std::vector<std::string> short_lines = split(3, 5, "one piece");
  rows.push_back({"a tie of counts, the earlier one fitted",
                  {five[0], short_lines[0], short_lines[0], five[1]},
                  too_many});
  rows.push_back({"a tie of counts, the earlier one with a line twice",
                  {short_lines[0], five[0], five[1], short_lines[0]},
                  refused("math.big: No multiplicative inverse")});
  // A repeated x among the readable lines keeps its error, even beside an unreadable line.
  rows.push_back({"a line given twice beside an unreadable one",
                  {seven[0], seven[1], seven[2], seven[1], "not a share", seven[3], seven[4]},
                  refused("math.big: No multiplicative inverse")});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string input;
    for (const std::string& line : row.lines)
      input += line + "\n";
    EXPECT_EQ(run_brak({"comb", "-t", "3"}, {.input = input}), row.expected) << "on standard input";
    std::vector<std::string> args{"comb", "-t", "3"};
    args.insert(args.end(), row.lines.begin(), row.lines.end());
    EXPECT_EQ(run_brak(args), row.expected) << "as arguments";
  }
  // A line longer than any share, whose chunks all decode: refused by its length as it arrives, and
  // passed over to its end, so that the lines after it are read.
  const std::string too_long(46137344 + 88,
                             'B');  // the longest line a split makes, 16 MiB of secret, and a chunk
  EXPECT_EQ(run_brak({"comb", "-t", "3"}, {.input = five[0] + "\n" + too_long + "\n" + five[2] + "\n" +
                                                    five[3] + "\n" + five[4] + "\n"}),
            rebuilt_naming({2}));
  // Without the check nothing changes: the first refusal of plain comb.
  EXPECT_EQ(run_brak({"comb", five[0], five[1], "not a share"}), refused("invalid share"));
  EXPECT_EQ(run_brak({"comb", five[0], five[1].substr(0, 88), five[2]}), refused("share lengths differ"));
}

}  // namespace
}  // namespace brak::app::testing
