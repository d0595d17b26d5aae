// `brak gen <min> <shares> -`: the secret from a pipe or a file, end to end. (The terminal prompt is in
// terminal_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "run_brak.hpp"

namespace brak::app::testing {
namespace {

constexpr std::size_t secret_bound = std::size_t{16} * 1024 * 1024;

// The threshold and share count for the longest secret: 2 of 2 takes about 5 s, 1 of 1 (every y the
// piece itself) about 2 s; under the sanitizers the reading and writing of 16 MiB is what is tested,
// with the smaller one.
const std::string longest_threshold = sanitized ? "1" : "2";
// Ordinary large work fits a 2 GiB address space.
constexpr unsigned long two_gibibytes = 2UL << 30;

RunResult refused(const std::string& message) {
  return RunResult{.out = "", .err = "cli execution error: " + message + "\n", .status = 1};
}

// The secret that `gen min shares -` makes of `input`, as comb prints it from `min` of the lines; the
// result of gen itself when gen fails.
RunResult round_trip(const std::string& min, const std::string& shares, const std::string& input) {
  const RunResult made = run_brak({"gen", min, shares, "-"}, {.input = input});
  if (made.status != 0) return made;
  const std::vector<std::string> lines = lines_of(made.out);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::stoi(shares)));
  std::string chosen;
  for (int i = 0; i < std::stoi(min); ++i)
    chosen += lines[static_cast<std::size_t>(i)] + "\n";
  return run_brak({"comb"}, {.input = chosen});
}

RunResult answer(const std::string& text) {
  return RunResult{.out = text + "\n", .err = "", .status = 0};
}

TEST(SecretInput, EveryByteToTheEndWithOneLineFeedRemoved) {
  std::string binary;
  for (int b = 255; b >= 1; --b)
    binary += std::string(1, '\0') + static_cast<char>(b);
  struct Case {
    const char* what;
    std::string input;
    RunResult expected;
  };
  const Case cases[] = {
      {"as echo writes it", "correct horse battery staple\n", answer("correct horse battery staple")},
      {"without a line feed", "correct horse", answer("correct horse")},
      {"only one line feed is removed", "two lines\n\n", answer("two lines\n")},
      {"a line feed alone", "\n\n", answer("\n")},
      {"the text -", "-\n", answer("-")},
      {"inner zero bytes and every byte value", binary, answer(binary)},
      {"inner carriage returns and line feeds", "a\r\nb\nc\n", answer("a\r\nb\nc")},
      // As the empty argument: the first line fails its own check.
      {"nothing", "", refused("invalid share ")},
      {"a line feed only", "\n", refused("invalid share ")},
      {"a trailing zero byte", std::string("abc\0", 4),
       refused("secret ends in a zero byte, which shares cannot keep")},
      {"a zero byte before the line feed", std::string("abc\0\n", 5),
       refused("secret ends in a zero byte, which shares cannot keep")},
      {"a zero byte alone", std::string(1, '\0'),
       refused("secret ends in a zero byte, which shares cannot keep")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(round_trip("2", "3", c.input), c.expected);
  }
}

TEST(SecretInput, SixteenMebibytesRebuildAndOneByteMoreIsRefused) {
  std::mt19937_64 random(20261220);
  std::string secret(secret_bound, '\0');
  for (char& c : secret)
    c = static_cast<char>(random());
  secret.back() = 'z';
  const std::string file_text = secret + "\n";

  const RunResult made = run_brak({"gen", longest_threshold, longest_threshold, "-"},
                                  {.input = file_text, .address_space = two_gibibytes});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::vector<std::string> lines = lines_of(made.out);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(std::stoi(longest_threshold)));
  // The longest line that gen makes, and comb takes it.
  EXPECT_EQ(lines[0].size(), 46137344u);
  // brak comb > file gives the file back byte for byte.
  char path[] = "/tmp/brak-secret-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const RunResult combed =
      run_brak({"comb"}, {.input = made.out, .address_space = two_gibibytes, .output_path = path});
  std::ifstream written(path, std::ios::binary);
  const std::string back((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  std::remove(path);
  EXPECT_EQ(combed, (RunResult{.out = "", .err = "", .status = 0}));
  EXPECT_TRUE(back == file_text) << "comb wrote " << back.size() << " bytes";

  const std::string too_long = "secret is longer than 16777216 bytes";
  EXPECT_EQ(run_brak({"gen", "2", "2", "-"}, {.input = secret + "x"}), refused(too_long));
  EXPECT_EQ(run_brak({"gen", "2", "2", "-"}, {.input = secret + "x\n"}), refused(too_long));
  // Endless input: refused after the bound, without reading the rest.
  EXPECT_EQ(run_brak({"gen", "2", "3", "-"}, {.input_path = "/dev/zero"}), refused(too_long));
  EXPECT_EQ(run_brak({"gen", "2", "3", "-"}, {.input_path = "/dev/urandom"}), refused(too_long));
}

TEST(SecretInput, ArgumentsAreCheckedFirst) {
  const std::string atoi_x = "strconv.atoi: parsing \"x\": invalid radix 10 character";
  struct Case {
    std::vector<std::string> args;
    std::string input_path;
    RunResult expected;
  };
  const Case cases[] = {
      // Refused before standard input is read: /dev/zero would give the length refusal.
      {{"gen", "x", "3", "-"}, "/dev/zero", refused(atoi_x)},
      {{"gen", "2", "x", "-"},
       "/dev/zero",
       refused("strconv.atoi: parsing \"x\": invalid radix 10 character")},
      {{"-p", "abc", "gen", "2", "3", "-"}, "/dev/zero", refused("bad prime value abc")},
      {{"gen", "3", "2", "-"}, "/dev/zero", refused("3 can't exceed 2")},
      {{"gen", "0", "0", "-"}, "/dev/zero", refused("minimum must be at least 1")},
      {{"-p", "1" + std::string(80, '0'), "gen", "2", "3", "-"},
       "/dev/zero",
       refused("prime too large for the share format")},
      // The checks of the secret itself come after the read.
      {{"-p", "7", "gen", "2", "3", "-"}, "/dev/zero", refused("secret is longer than 16777216 bytes")},
      {{"gen", "2", "3", "-"}, "/", refused("error reading standard input: Is a directory")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 4] + " " + c.args[c.args.size() - 3] + " < " + c.input_path);
    EXPECT_EQ(run_brak(c.args, {.input_path = c.input_path}), c.expected);
  }
  EXPECT_EQ(round_trip("2", "3", "abc").status, 0);
  EXPECT_EQ(run_brak({"-p", "7", "gen", "2", "3", "-"}, {.input = "abc"}),
            refused("secret piece 0 is not below the prime"));
  // With four arguments "-" is no secret: a made-up one is shared and nothing is read.
  const RunResult four = run_brak({"gen", "2", "3", "-", "x"}, {.input_path = "/dev/zero"});
  EXPECT_EQ(four.status, 0);
  EXPECT_EQ(lines_of(four.out).size(), 3u);
}

}  // namespace
}  // namespace brak::app::testing
