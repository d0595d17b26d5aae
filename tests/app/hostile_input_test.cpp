// The built program on hostile input: arguments at the kernel's limit of 128 KiB, every byte value in
// secrets and share lines, fields above the prime, shares from another prime or of another secret, a
// repeated share, and prime values that are huge, negative, zero or no number. Each run ends with the
// result the program defines for it or with one error line and status 1; never with a signal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run_brak.hpp"

namespace brak::app::testing {
namespace {

// The longest single argument that execve accepts: 128 KiB including its terminating NUL.
constexpr std::size_t max_argument = 128 * 1024 - 1;

// 2^255 - 19, a prime below the default one.
const std::string other_prime =
    "57896044618658097711785492504343953926634992332820282019728792003956564819949";

// Fields of the default prime p = 2^256 - 189: p itself, p + 1, 2^256 - 1 and, without "=", 2^264 - 1.
const std::string field_of_prime = std::string(41, '_') + "0M=";
const std::string field_above_prime = std::string(41, '_') + "0Q=";
const std::string field_of_all_ones = std::string(43, '_') + "=";
const std::string field_of_33_bytes = std::string(44, '_');

std::string describe(const std::vector<std::string>& args) {
  std::string text = "brak";
  for (const std::string& a : args)
    text +=
        " '" + (a.size() > 60 ? a.substr(0, 40) + "...(" + std::to_string(a.size()) + " bytes)" : a) + "'";
  return text;
}

bool one_line(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

// What a row allows.
enum class Outcome {
  answer,           // status 0, nothing on standard error, standard output is `text` when given
  refusal,          // status 1, nothing on standard output, standard error is exactly `text` and a line feed
  refusal_prefix,   // the same with one line that begins with `text`
  answer_or_error,  // either an answer or one handler error line
};

struct Row {
  std::string name;
  std::vector<std::string> args;
  Outcome outcome;
  std::optional<std::string> text{};
  std::optional<std::string> input{};
};

void check(const Row& row) {
  SCOPED_TRACE(row.name + ": " + describe(row.args));
  const RunResult run = run_brak(row.args, {.input = row.input});
  ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << ", stderr " << run.err;
  switch (row.outcome) {
    case Outcome::answer:
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      if (row.text) {
        EXPECT_EQ(run.out, *row.text);
      }
      break;
    case Outcome::refusal:
      EXPECT_EQ(run, (RunResult{.out = "", .err = *row.text + "\n", .status = 1}));
      break;
    case Outcome::refusal_prefix:
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(one_line(run.err) && run.err.starts_with(*row.text)) << run.err;
      break;
    case Outcome::answer_or_error:
      if (run.status == 0) {
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(one_line(run.err) && run.err.starts_with("cli execution error: ")) << run.err;
      }
      break;
  }
}

std::vector<std::string> gen(const std::vector<std::string>& args) {
  const RunResult run = run_brak(args);
  EXPECT_EQ(run.status, 0) << run.err;
  return lines_of(run.out);
}

// Every byte value from 1 to 255 once, in ascending or descending order.
std::string all_bytes(bool ascending) {
  std::string bytes;
  for (int b = 1; b <= 255; ++b)
    bytes += static_cast<char>(ascending ? b : 256 - b);
  return bytes;
}

class HostileInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    a_lines = new std::vector<std::string>(gen({"gen", "2", "3", secret_a}));
    b_lines = new std::vector<std::string>(gen({"gen", "2", "3", secret_b}));
    other_prime_lines = new std::vector<std::string>(gen({"-p", other_prime, "gen", "2", "3", secret_a}));
  }
  static void TearDownTestSuite() {
    delete a_lines;
    delete b_lines;
    delete other_prime_lines;
  }
  void SetUp() override {
    ASSERT_EQ(a_lines->size(), 3u);
    ASSERT_EQ(b_lines->size(), 3u);
    ASSERT_EQ(other_prime_lines->size(), 3u);
  }
  // A share line that does not begin with "-", which comb would take for a flag when it comes first.
  static const std::string& plain(const std::vector<std::string>& lines, std::size_t after = 0) {
    for (std::size_t i = after; i < lines.size(); ++i) {
      if (!lines[i].starts_with('-')) return lines[i];
    }
    return lines[after];
  }

  static inline const std::string secret_a = "the first secret";
  static inline const std::string secret_b = "another secret, not the first";
  static inline std::vector<std::string>* a_lines = nullptr;
  static inline std::vector<std::string>* b_lines = nullptr;
  static inline std::vector<std::string>* other_prime_lines = nullptr;
};

TEST_F(HostileInput, ArgumentsAtTheLengthLimit) {
  std::string secret;
  for (std::size_t i = 0; i < max_argument; ++i)
    secret += static_cast<char>(1 + i % 255);
  const std::vector<std::string> lines = gen({"gen", "2", "3", secret});
  ASSERT_EQ(lines.size(), 3u);
  // Lines this long exceed what one argument may hold, so they go through standard input.
  check({"a 128 KiB secret comes back",
         {"comb"},
         Outcome::answer,
         secret + "\n",
         lines[0] + "\n" + lines[2] + "\n"});

  const std::string digits(max_argument, '9');
  const std::string long_flag = std::string("-").append(max_argument - 1, 'x');
  const std::string zero_line(max_argument / 88 * 88, 'A');
  const std::string zero_padded_prime = std::string(max_argument - 3, '0').append("251");
  const std::vector<Row> rows = {
      {"a share of 128 KiB that is no multiple of 88",
       {"comb", std::string(max_argument, 'A')},
       Outcome::refusal,
       "cli execution error: invalid share"},
      {"a share of zero fields as long as allowed: an x of 0 is refused",
       {"comb", zero_line},
       Outcome::refusal,
       "cli execution error: invalid share"},
      {"a 128 KiB threshold",
       {"gen", digits, "3"},
       Outcome::refusal,
       "cli execution error: strconv.atoi: parsing \"" + digits + "\": integer overflow"},
      {"a 128 KiB flag", {long_flag}, Outcome::refusal, "Command `brak` has no flag `" + long_flag + "`"},
      {"a 128 KiB prime for gen",
       {"-p", digits, "gen", "2", "3", "s"},
       Outcome::refusal_prefix,
       "cli execution error: "},
      {"a 128 KiB prime for comb",
       {"-p", digits, "comb", plain(*a_lines), (*a_lines)[1]},
       Outcome::answer_or_error},
      {"a 128 KiB prime text of a small value for comb",
       {"-p", zero_padded_prime, "comb", plain(*a_lines)},
       Outcome::answer_or_error},
      {"a 128 KiB prime that is no number",
       {"-p", std::string(max_argument, 'z'), "comb", plain(*a_lines)},
       Outcome::refusal,
       "cli execution error: bad prime value " + std::string(max_argument, 'z')},
  };
  for (const Row& row : rows)
    check(row);
}

TEST_F(HostileInput, EveryByteValueInASecretComesBack) {
  for (const bool ascending : {true, false}) {
    const std::string secret = all_bytes(ascending);
    const std::vector<std::string> lines = gen({"gen", "2", "3", secret});
    ASSERT_EQ(lines.size(), 3u);
    check({ascending ? "bytes 1 to 255" : "bytes 255 to 1",
           {"comb"},
           Outcome::answer,
           secret + "\n",
           lines[1] + "\n" + lines[2] + "\n"});
  }
}

TEST_F(HostileInput, EveryByteValueInAShareLine) {
  const std::string& second = plain(*a_lines, 1) == plain(*a_lines) ? (*a_lines)[2] : plain(*a_lines, 1);
  for (int b = 1; b <= 255; ++b) {
    std::string line = plain(*a_lines);
    line[10] = static_cast<char>(b);
    const std::string name = "byte " + std::to_string(b) + " in an x field";
    // Codes of 123 and above lie outside the decoding table and make the line not valid.
    if (b >= 123) {
      check({name, {"comb", line, second}, Outcome::refusal, "cli execution error: invalid share"});
    } else {
      check({name, {"comb", line, second}, Outcome::answer_or_error});
    }
  }
}

TEST_F(HostileInput, ShareLineThatBeginsWithADash) {
  std::string line = plain(*a_lines);
  line[0] = '-';
  const std::string& other = plain(*a_lines, 1) == plain(*a_lines) ? (*a_lines)[2] : plain(*a_lines, 1);
  // Flags are read only at the front of comb's arguments.
  check({"first", {"comb", line, other}, Outcome::refusal, "Command `comb` has no flag `" + line + "`"});
  check({"after another line", {"comb", other, line}, Outcome::answer_or_error});
}

TEST_F(HostileInput, FieldsAtAndAboveThePrime) {
  const std::string& line = plain(*a_lines);
  const std::string y = line.substr(44, 44);
  const std::vector<Row> rows = {
      {"an x field equal to the prime",
       {"comb", field_of_prime + y, line},
       Outcome::refusal,
       "cli execution error: invalid share"},
      {"a y field equal to the prime",
       {"comb", line.substr(0, 44) + field_of_prime},
       Outcome::refusal,
       "cli execution error: invalid share"},
      {"an x field one above the prime", {"comb", field_above_prime + y, line}, Outcome::answer},
      {"an x field of 2^256 - 1", {"comb", field_of_all_ones + y, line}, Outcome::answer},
      {"fields of 33 bytes", {"comb", field_of_33_bytes + field_of_33_bytes, line}, Outcome::answer},
  };
  for (const Row& row : rows)
    check(row);
}

TEST_F(HostileInput, SharesThatDoNotBelongTogether) {
  const std::vector<std::string>& a = *a_lines;
  const std::vector<std::string>& b = *b_lines;
  const std::vector<std::string>& other = *other_prime_lines;
  check({"the same share twice",
         {"comb", plain(a), plain(a)},
         Outcome::refusal,
         "cli execution error: math.big: No multiplicative inverse"});
  check({"shares of the other prime read with the default one",
         {"comb", plain(other), other[1] == plain(other) ? other[2] : other[1]},
         Outcome::answer});
  check({"shares of the default prime read with another",
         {"-p", other_prime, "comb", plain(a), a[1] == plain(a) ? a[2] : a[1]},
         Outcome::answer});
  check({"shares of two secrets", {"comb", plain(a), b[1] == plain(b) ? b[2] : b[1]}, Outcome::answer});
  // None of them may rebuild either secret.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"comb", plain(other), other[1] == plain(other) ? other[2] : other[1]},
           {"-p", other_prime, "comb", plain(a), a[1] == plain(a) ? a[2] : a[1]},
           {"comb", plain(a), b[1] == plain(b) ? b[2] : b[1]}}) {
    SCOPED_TRACE(describe(args));
    const RunResult run = run_brak(args);
    EXPECT_NE(run.out, secret_a + "\n");
    EXPECT_NE(run.out, secret_b + "\n");
  }
}

TEST_F(HostileInput, PrimeValuesThatAreNoUsablePrime) {
  const std::string huge = std::string("1").append(9998, '0').append("7");
  const std::string& line = plain(*a_lines);
  const std::string& second = (*a_lines)[1] == line ? (*a_lines)[2] : (*a_lines)[1];
  const std::vector<Row> rows = {
      {"10 000 digits for gen",
       {"-p", huge, "gen", "2", "3", "s"},
       Outcome::refusal_prefix,
       "cli execution error: "},
      {"10 000 digits for comb", {"-p", huge, "comb", line, second}, Outcome::answer_or_error},
      {"negative for gen",
       {"-p", "-7", "gen", "2", "3", "s"},
       Outcome::refusal_prefix,
       "cli execution error: "},
      {"negative for comb", {"-p", "-7", "comb", line, second}, Outcome::answer_or_error},
      {"zero for gen", {"-p", "0", "gen", "2", "3", "s"}, Outcome::refusal_prefix, "cli execution error: "},
      {"zero for comb, two lines",
       {"-p", "0", "comb", line, second},
       Outcome::refusal,
       "cli execution error: math.big: Cannot divide by zero"},
      {"zero for comb, one line",
       {"-p", "0", "comb", line},
       Outcome::refusal,
       "cli execution error: math.big: Modulus `n` must be greater than 1"},
      {"one for comb",
       {"-p", "1", "comb", line, second},
       Outcome::refusal_prefix,
       "cli execution error: math.big: "},
      {"no number for gen",
       {"-p", "abc", "gen", "2", "3", "s"},
       Outcome::refusal,
       "cli execution error: bad prime value abc"},
      {"no number for comb",
       {"-prime=12x", "comb", line},
       Outcome::refusal,
       "cli execution error: bad prime value 12x"},
      {"empty is the default prime", {"-p", "", "comb", line, second}, Outcome::answer, secret_a + "\n"},
  };
  for (const Row& row : rows)
    check(row);
}

}  // namespace
}  // namespace brak::app::testing
