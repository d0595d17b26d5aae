// The built program given the same share lines as arguments and on standard input: both runs end with
// the same standard output, standard error and status, at the default prime (whose lines go through the
// fixed-width field either way) and at another prime (the general integers), for good sets and for every
// kind of bad one, wherever the bad line stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "run_brak.hpp"

namespace brak::app::testing {
namespace {

// 2^255 - 19, a prime below the default one.
const std::string other_prime =
    "57896044618658097711785492504343953926634992332820282019728792003956564819949";

// Fields of the default prime p = 2^256 - 189: p, p - 1, p + 1, 2p (33 bytes, no "="); and of
// q = 2^255 - 19: q and 2q. Zero, one, and a field holding a character of code 123.
const std::string field_p = std::string(41, '_') + "0M=";
const std::string field_p_minus_1 = std::string(41, '_') + "0I=";
const std::string field_p_plus_1 = std::string(41, '_') + "0Q=";
const std::string field_2p = "Af" + std::string(40, '_') + "6G";
const std::string field_q = "f" + std::string(40, '_') + "-0=";
const std::string field_2q = std::string(41, '_') + "9o=";
const std::string field_zero = std::string(43, 'A') + "=";
const std::string field_brace = std::string(20, 'A') + "{" + std::string(22, 'A') + "=";
const std::string field_one = std::string(42, 'A') + "E=";

std::vector<std::string> gen(const std::vector<std::string>& args) {
  const RunResult run = run_brak(args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = lines_of(run.out);
  // A first argument that begins with "-" would be read as a flag: one that does not leads.
  const auto plain = std::ranges::find_if(lines, [](const std::string& l) { return !l.starts_with('-'); });
  if (plain != lines.end()) std::iter_swap(lines.begin(), plain);
  return lines;
}

struct Row {
  std::string name;
  std::vector<std::string> lines;
  // The error that both runs give; nothing for a row whose runs both print a secret.
  std::optional<std::string> error{};
};

// The rows for the lines of one prime: `one` are lines of a one-piece secret, `two` of a two-piece one
// and `many` of a secret of many blocks of pieces, each four lines of a 3-of-4 set; `bad_x` and `zero_x`
// are x fields that the prime refuses (equal to it, and a multiple of it).
std::vector<Row> rows(const std::vector<std::string>& one, const std::vector<std::string>& two,
                      const std::vector<std::string>& many, const std::string& bad_x,
                      const std::string& zero_x) {
  const std::string invalid = "invalid share";
  const std::string lengths = "share lengths differ";
  const std::string no_inverse = "math.big: No multiplicative inverse";
  const std::string good_chunk = field_one + field_one;
  const std::vector<std::string> bad_lines = {
      std::string(87, 'A'),
      std::string(89, 'A'),
      two[0] + "A",  // lines made from two[0], which does not begin with "-", can lead
      field_zero + field_one,
      zero_x + field_one,
      bad_x + field_one,
      field_one + bad_x,
      field_brace + field_one,
      field_one + field_brace,
      two[0].substr(0, 88) + field_zero + field_one,  // its second chunk is bad
  };
  std::vector<Row> out = {
      {"threshold", {two[0], two[1], two[2]}},
      {"all four", {two[0], two[3], two[1], two[2]}},
      {"below threshold", {two[0], two[1]}},
      {"one line", {two[0]}},
      {"one piece", {one[0], one[2], one[3]}},
      {"many blocks", {many[0], many[1], many[3]}},
      {"longer later line", {one[0], one[1] + two[0], one[2]}, lengths},
      // The chunks beyond the first line's are checked too, before the lengths are compared.
      {"longer later line, extra chunk of x 0", {one[0], one[1] + field_zero + field_one, one[2]}, invalid},
      {"longer later line, extra chunk above p", {one[0], one[1] + field_p_minus_1 + field_2p, one[2]}, lengths},
      {"longer line, then a bad line", {one[0], one[1] + two[0], std::string(87, 'A')}, invalid},
      {"longer line, then a repeated line", {one[0], one[1] + two[0], one[0]}, lengths},
      {"fields above the prime", {two[0], field_p_plus_1 + field_2p + good_chunk, two[2]}},
      {"shorter later line", {two[0], one[1], two[2]}, lengths},
      {"shorter last line", {two[0], two[1], two[2].substr(0, 88)}, lengths},
      {"shorter line, then a bad line", {two[0], one[1], std::string(87, 'A')}, invalid},
      {"shorter line, then a repeated line", {two[0], one[1], two[0]}, lengths},
      {"repeated line", {two[0], two[1], two[0]}, no_inverse},
      {"repeated line of many blocks", {many[0], many[1], many[2], many[1]}, no_inverse},
      {"repeated second chunk", {two[0], two[0].substr(0, 88) + two[1].substr(88), two[1]}, no_inverse},
      {"repeated line, then a bad line", {two[0], two[0], field_zero + field_one}, invalid},
      {"forged x of 0", {two[0], two[1], field_zero + field_one + good_chunk}, invalid},
  };
  for (std::size_t b = 0; b < bad_lines.size(); ++b) {
    const std::string& bad = bad_lines[b];
    const std::string label = " (bad line " + std::to_string(b) + ")";
    out.push_back({"bad first line" + label, {bad, two[0], two[1]}, invalid});
    out.push_back({"bad middle line" + label, {two[0], bad, two[1]}, invalid});
    out.push_back({"bad last line" + label, {two[0], two[1], two[2], bad}, invalid});
  }
  return out;
}

void expect_same_through_both_paths(const std::vector<std::string>& flags, const std::vector<Row>& table) {
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = flags;
    args.push_back("comb");
    args.insert(args.end(), row.lines.begin(), row.lines.end());
    std::string input;
    for (const std::string& line : row.lines)
      input += line + "\n";
    std::vector<std::string> stdin_args = flags;
    stdin_args.push_back("comb");
    const RunResult through_arguments = run_brak(args);
    const RunResult through_input = run_brak(stdin_args, {.input = input});
    EXPECT_EQ(through_input, through_arguments);
    if (row.error) {
      EXPECT_EQ(through_arguments,
                (RunResult{.out = "", .err = "cli execution error: " + *row.error + "\n", .status = 1}));
    } else {
      EXPECT_EQ(through_arguments.status, 0);
      EXPECT_EQ(through_arguments.err, "");
    }
  }
}

// A secret of 40 000 bytes: 1 250 pieces, several blocks of the field path's batched inversion, and a
// line short enough to be one argument.
std::string many_pieces() {
  std::string secret;
  for (int i = 0; secret.size() < 40000; ++i)
    secret += "piece" + std::to_string(i) + " ";
  return secret.substr(0, 40000);
}

TEST(SharePaths, ArgumentsAndStandardInputAgreeAtTheDefaultPrime) {
  const auto one = gen({"gen", "3", "4", "s"});
  const auto two = gen({"gen", "3", "4", "a secret of two pieces, forty bytes long"});
  const auto many = gen({"gen", "3", "4", many_pieces()});
  ASSERT_EQ(one.size(), 4U);
  ASSERT_EQ(two.size(), 4U);
  ASSERT_EQ(many.size(), 4U);
  const auto table = rows(one, two, many, field_p, field_2p);
  expect_same_through_both_paths({}, table);
  // The secret itself comes back either way.
  EXPECT_EQ(run_brak({"comb"}, {.input = two[3] + "\n" + two[1] + "\n" + two[0] + "\n"}).out,
            "a secret of two pieces, forty bytes long\n");
}

TEST(SharePaths, ArgumentsAndStandardInputAgreeAtAnotherPrime) {
  const auto one = gen({"-p", other_prime, "gen", "3", "4", "s"});
  const auto two = gen({"-p", other_prime, "gen", "3", "4", "a secret of two pieces, forty bytes long"});
  const auto many = gen({"-p", other_prime, "gen", "3", "4", many_pieces()});
  ASSERT_EQ(one.size(), 4U);
  ASSERT_EQ(two.size(), 4U);
  ASSERT_EQ(many.size(), 4U);
  auto table = rows(one, two, many, field_q, field_2q);
  // The default prime's own field is above q, so it is accepted and reduced here.
  table.push_back({"x of the default prime", {two[0], field_p + field_one + two[1].substr(88), two[2]}});
  expect_same_through_both_paths({"-p", other_prime}, table);
}

}  // namespace
}  // namespace brak::app::testing
