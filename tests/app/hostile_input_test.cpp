// The built program on hostile input: arguments at the kernel's limit of 128 KiB, every byte value in
// secrets and share lines, fields above the prime, shares from another prime or of another secret, a
// repeated share, and prime values that are huge, negative, zero or no number. Each run ends with exactly
// the result the program defines for it, an answer or one error line and status 1; never with a signal.
// Where that result depends on the share lines, it is what the recovery library gives for the same lines
// in this process. The lines come from a scripted random source of fixed bytes, the same on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/generate.hpp"
#include "engine/prime.hpp"
#include "engine/recover.hpp"
#include "platform/scripted_source.hpp"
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

// What a row expects.
enum class Outcome {
  answer,   // status 0, nothing on standard error, standard output is exactly `text`
  refusal,  // status 1, nothing on standard output, standard error is exactly `text` and a line feed
  library,  // what combine of the library gives for the row's prime text and share arguments
};

// The run that comb must give for `brak [-p P] comb share...`: the secret that the library's combine
// rebuilds, or its error after the framework's label.
RunResult library_result(const std::vector<std::string>& args) {
  const bool flag = args.size() >= 2 && args[0] == "-p";
  const std::size_t first_share = flag ? 3 : 1;
  const std::vector<std::string> shares(args.begin() + static_cast<std::ptrdiff_t>(first_share), args.end());
  const engine::PrimeConfig config{.prime_text = flag ? args[1] : "", .prime = engine::default_prime()};
  const auto secret = engine::combine(shares, config);
  if (!secret)
    return RunResult{
        .out = "", .err = "cli execution error: " + error_text(secret.error()) + "\n", .status = 1};
  return RunResult{.out = std::string(*secret) + "\n", .err = "", .status = 0};
}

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
      EXPECT_EQ(run, (RunResult{.out = *row.text, .err = "", .status = 0}));
      break;
    case Outcome::refusal:
      EXPECT_EQ(run, (RunResult{.out = "", .err = *row.text + "\n", .status = 1}));
      break;
    case Outcome::library:
      EXPECT_EQ(run, library_result(row.args));
      break;
  }
}

std::vector<std::string> gen(const std::vector<std::string>& args) {
  const RunResult run = run_brak(args);
  EXPECT_EQ(run.status, 0) << run.err;
  return lines_of(run.out);
}

// Three share lines (2 of 3) of secret at the prime text, drawn from a scripted source of fixed bytes, so
// that every run of the test sees the same lines and the rows that need a line not beginning with "-"
// can name it by its index.
std::vector<std::string> fixed_shares(const std::string& secret, const std::string& prime_text,
                                      std::uint64_t seed) {
  std::mt19937_64 stream(seed);
  std::vector<std::uint8_t> bytes(1 << 14);
  for (std::uint8_t& b : bytes)
    b = static_cast<std::uint8_t>(stream());
  test::ScriptedSource source(std::move(bytes));
  const engine::PrimeConfig config{.prime_text = prime_text, .prime = engine::default_prime()};
  auto lines = engine::new_(2, 3, secret, config, source, true);
  EXPECT_TRUE(lines.has_value()) << (lines ? "" : error_text(lines.error()));
  return lines ? *lines : std::vector<std::string>{};
}

// The six bits that url_decode gives a character of code below 123: the base64url alphabet, the standard
// one's "+" and "/", "." and ",", and 0 for every other character.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-' || c == '+' || c == '.') return 62;
  if (c == '_' || c == '/' || c == ',') return 63;
  return 0;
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
    a_lines = new std::vector<std::string>(fixed_shares(secret_a, "", 10));
    b_lines = new std::vector<std::string>(fixed_shares(secret_b, "", 11));
    other_prime_lines = new std::vector<std::string>(fixed_shares(secret_a, other_prime, 12));
  }
  static void TearDownTestSuite() {
    delete a_lines;
    delete b_lines;
    delete other_prime_lines;
  }
  void SetUp() override {
    // The rows put these lines first, where a line beginning with "-" would be read as a flag.
    for (const std::vector<std::string>* lines : {a_lines, b_lines, other_prime_lines}) {
      ASSERT_EQ(lines->size(), 3u);
      for (const std::size_t i : {first_plain, second_plain})
        ASSERT_FALSE((*lines)[i].starts_with('-'))
            << "fixture line " << i << " begins with '-': " << (*lines)[i];
    }
  }

  // Two different lines of one set, neither beginning with "-".
  static constexpr std::size_t first_plain = 0;
  static constexpr std::size_t second_plain = 1;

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
  // Every chunk the point (1, 0): an x of 0 would be refused.
  std::string zero_line;
  while (zero_line.size() + 88 <= max_argument)
    zero_line += std::string(42, 'A') + "E=" + std::string(43, 'A') + "=";
  const std::string zero_padded_prime = std::string(max_argument - 3, '0').append("251");
  const std::vector<Row> rows = {
      {"a share of 128 KiB that is no multiple of 88",
       {"comb", std::string(max_argument, 'A')},
       Outcome::refusal,
       "cli execution error: invalid share"},
      {"a share of zero y fields as long as allowed",
       {"comb", zero_line},
       Outcome::answer,
       std::string(1, '\0') + "\n"},
      {"a 128 KiB threshold",
       {"gen", digits, "3"},
       Outcome::refusal,
       "cli execution error: strconv.atoi: parsing \"" + digits + "\": integer overflow"},
      {"a 128 KiB flag", {long_flag}, Outcome::refusal, "Command `brak` has no flag `" + long_flag + "`"},
      {"a 128 KiB prime for gen",
       {"-p", digits, "gen", "2", "3", "s"},
       Outcome::refusal,
       "cli execution error: prime too large for the share format"},
      {"a 128 KiB prime for comb",
       {"-p", digits, "comb", (*a_lines)[first_plain], (*a_lines)[second_plain]},
       Outcome::library},
      {"a 128 KiB prime text of a small value for comb",
       {"-p", zero_padded_prime, "comb", (*a_lines)[first_plain]},
       Outcome::library},
      {"a 128 KiB prime that is no number",
       {"-p", std::string(max_argument, 'z'), "comb", (*a_lines)[first_plain]},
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
  const std::string& second = (*a_lines)[second_plain];
  for (int b = 1; b <= 255; ++b) {
    std::string line = (*a_lines)[first_plain];
    line[10] = static_cast<char>(b);
    const std::string name = "byte " + std::to_string(b) + " in an x field";
    // Codes of 123 and above lie outside the decoding table and make the line not valid.
    if (b >= 123) {
      check({name, {"comb", line, second}, Outcome::refusal, "cli execution error: invalid share"});
    } else if (sextet(static_cast<char>(b)) == sextet((*a_lines)[first_plain][10])) {
      // Another spelling of the same six bits: the same point, the same secret.
      check({name, {"comb", line, second}, Outcome::answer, secret_a + "\n"});
    } else {
      check({name, {"comb", line, second}, Outcome::library});
    }
  }
}

TEST_F(HostileInput, ShareLineThatBeginsWithADash) {
  std::string line = (*a_lines)[first_plain];
  line[0] = '-';
  const std::string& other = (*a_lines)[second_plain];
  // Flags are read only at the front of comb's arguments.
  check({"first", {"comb", line, other}, Outcome::refusal, "Command `comb` has no flag `" + line + "`"});
  check({"after another line", {"comb", other, line}, Outcome::library});
}

TEST_F(HostileInput, FieldsAtAndAboveThePrime) {
  const std::string& line = (*a_lines)[first_plain];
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
      {"an x field one above the prime", {"comb", field_above_prime + y, line}, Outcome::library},
      {"an x field of 2^256 - 1", {"comb", field_of_all_ones + y, line}, Outcome::library},
      {"fields of 33 bytes", {"comb", field_of_33_bytes + field_of_33_bytes, line}, Outcome::library},
  };
  for (const Row& row : rows)
    check(row);
}

TEST_F(HostileInput, ForgedShareOfXZeroIsRefused) {
  // The point (0, chosen y) would have weight 1 at zero and every genuine point weight 0.
  const std::vector<std::string> lines = gen({"gen", "2", "3", "correct horse battery staple"});
  ASSERT_EQ(lines.size(), 3u);
  const std::string forged =
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=YXR0YWNrZXItY2hvc2VuIHNlY3JldAAAAAAAAAAAAAA=";
  // 2p, the largest multiple of the prime that a field holds, without "=".
  const std::string forged_two_primes = "Af" + std::string(40, '_') + "6G" + forged.substr(44);
  const std::string refused = "cli execution error: invalid share";
  const std::vector<Row> rows = {
      {"x = 0 after two genuine lines",
       {"comb"},
       Outcome::refusal,
       refused,
       lines[0] + "\n" + lines[1] + "\n" + forged + "\n"},
      {"x = 0 alone", {"comb", forged}, Outcome::refusal, refused},
      {"x = 2p", {"comb"}, Outcome::refusal, refused, lines[0] + "\n" + forged_two_primes + "\n"},
      {"the genuine lines",
       {"comb"},
       Outcome::answer,
       "correct horse battery staple\n",
       lines[0] + "\n" + lines[1] + "\n"},
  };
  for (const Row& row : rows)
    check(row);
}

TEST_F(HostileInput, SharesThatDoNotBelongTogether) {
  const std::vector<std::string>& a = *a_lines;
  const std::vector<std::string>& b = *b_lines;
  const std::vector<std::string>& other = *other_prime_lines;
  check({"the same share twice",
         {"comb", a[first_plain], a[first_plain]},
         Outcome::refusal,
         "cli execution error: math.big: No multiplicative inverse"});
  check({"shares of the other prime read with the default one",
         {"comb", other[first_plain], other[second_plain]},
         Outcome::library});
  check({"shares of the default prime read with another",
         {"-p", other_prime, "comb", a[first_plain], a[second_plain]},
         Outcome::library});
  check({"shares of two secrets", {"comb", a[first_plain], b[second_plain]}, Outcome::library});
  // None of them may rebuild either secret.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"comb", other[first_plain], other[second_plain]},
                                             {"-p", other_prime, "comb", a[first_plain], a[second_plain]},
                                             {"comb", a[first_plain], b[second_plain]}}) {
    SCOPED_TRACE(describe(args));
    const RunResult run = run_brak(args);
    EXPECT_NE(run.out, secret_a + "\n");
    EXPECT_NE(run.out, secret_b + "\n");
  }
}

TEST_F(HostileInput, PrimeValuesThatAreNoUsablePrime) {
  const std::string huge = std::string("1").append(9998, '0').append("7");
  const std::string& line = (*a_lines)[first_plain];
  const std::string& second = (*a_lines)[second_plain];
  const std::vector<Row> rows = {
      {"10 000 digits for gen",
       {"-p", huge, "gen", "2", "3", "s"},
       Outcome::refusal,
       "cli execution error: prime too large for the share format"},
      {"10 000 digits for comb", {"-p", huge, "comb", line, second}, Outcome::library},
      // A prime of 1 or less skips the field checks; the first draw refuses it.
      {"negative for gen",
       {"-p", "-7", "gen", "2", "3", "s"},
       Outcome::refusal,
       "cli execution error: `n` cannot be 0 or negative."},
      {"negative for comb", {"-p", "-7", "comb", line, second}, Outcome::library},
      {"zero for gen",
       {"-p", "0", "gen", "2", "3", "s"},
       Outcome::refusal,
       "cli execution error: `n` cannot be 0 or negative."},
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
       Outcome::refusal,
       "cli execution error: math.big: Modulus `n` must be greater than 1"},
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
