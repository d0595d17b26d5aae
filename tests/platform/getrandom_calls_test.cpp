// Which runs of the built program ask the kernel for random bytes: each run is traced with strace
// (-e trace=getrandom) and its calls are counted. The C library's allocator asks for a few bytes with
// GRND_NONBLOCK in every process; that call is not the program's and is left out of the count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace brak::platform {
namespace {

bool strace_present() {
  return ::access("/usr/bin/strace", X_OK) == 0 || std::system("command -v strace >/dev/null 2>&1") == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Traced {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> calls;  // the program's getrandom calls, one strace line each
  std::size_t first_call = 0;      // the program's first call among all getrandom calls, from 1
};

// Runs `sh -c 'BRAK arguments'` under strace with input on standard input; `inject` is more of strace's
// options, such as a fault to inject.
Traced traced(const std::string& arguments, const std::string& input = "", const std::string& inject = "") {
  const std::string base = ::testing::TempDir() + "brak_getrandom_" + std::to_string(::getpid());
  std::ofstream(base + ".in") << input;
  // A sanitizer build's leak check cannot run under a tracer: it is turned off, whatever else is set.
  const std::string command =
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -e trace=getrandom " + inject + " -o " +
      base + ".trace " + BRAK_BINARY + " " + arguments + " < " + base + ".in > " + base + ".out 2> " + base +
      ".err";
  Traced run;
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_file(base + ".out");
  run.err = read_file(base + ".err");
  std::istringstream trace(read_file(base + ".trace"));
  std::size_t seen = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.find("getrandom(") == std::string::npos) continue;
    ++seen;
    if (line.find("GRND_NONBLOCK") != std::string::npos) continue;
    run.calls.push_back(line);
    if (run.first_call == 0) run.first_call = seen;
  }
  for (const char* suffix : {".in", ".out", ".err", ".trace"})
    std::remove((base + suffix).c_str());
  return run;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

class GetrandomCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!strace_present())
      GTEST_SKIP() << "strace is not installed: the program's getrandom calls are not counted";
  }
};

TEST_F(GetrandomCalls, GenMakesOneCallOfThirtyTwoBytes) {
  const std::string secret_text(70000, 's');
  struct Case {
    std::string name;
    std::string arguments;
    std::string input;
  };
  const Case cases[] = {
      {"a secret argument", "gen 3 5 abc", ""},
      {"a made-up secret", "gen 2 3", ""},
      {"64 KiB from standard input, many refills of the stream", "gen 3 5 -", secret_text},
      // 2^260 + 223, a prime above the default one: its draws go through the Integer path.
      {"another prime",
       "gen -p 1852673427797059126777135760139006525652319754650249024631321344126610074239199 2 3 abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Traced run = traced(c.arguments, c.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.out.empty());
    ASSERT_EQ(run.calls.size(), 1u) << joined(run.calls);
    EXPECT_NE(run.calls[0].find(", 32, 0) = 32"), std::string::npos) << run.calls[0];
  }
}

// A failing kernel source fails the run whatever the secret, the made-up one included: no clock or
// other stand-in takes its place.
TEST_F(GetrandomCalls, AFailedCallFailsTheRun) {
  for (const std::string arguments : {"gen 2 3", "gen 2 3 abc"}) {
    SCOPED_TRACE(arguments);
    const Traced good = traced(arguments);
    ASSERT_NE(good.first_call, 0u) << "no call of the program's own";
    const Traced run =
        traced(arguments, "", "-e inject=getrandom:error=EIO:when=" + std::to_string(good.first_call));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "cli execution error: crypto.rand.ReadError: crypto.rand.read() error reading random bytes\n");
    ASSERT_EQ(run.calls.size(), 1u) << joined(run.calls);
    EXPECT_NE(run.calls[0].find("EIO"), std::string::npos) << run.calls[0];
  }
}

TEST_F(GetrandomCalls, CombHelpAndTheManualMakeNone) {
  const Traced made = traced("gen 2 3 abc");
  ASSERT_EQ(made.status, 0);
  std::istringstream lines(made.out);
  std::string first;
  std::string second;
  std::getline(lines, first);
  std::getline(lines, second);
  struct Case {
    std::string name;
    std::string arguments;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {"comb of arguments", "comb " + first + " " + second, "", "abc\n"},
      {"comb of standard input", "comb", first + "\n" + second + "\n", "abc\n"},
      {"help", "help", "", ""},
      {"the manual", "man", "", ""},
      {"an unknown command", "nonsense", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Traced run = traced(c.arguments, c.input);
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_TRUE(run.calls.empty()) << joined(run.calls);
  }
}

}  // namespace
}  // namespace brak::platform
