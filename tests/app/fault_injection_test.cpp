// Faults of the random source injected in process through the source that the command tree is given: a
// failing call at any point of share generation stops `gen` with the source's ReadError, printed as the
// framework's one error line with status 1 and no share; short calls are completed, so the lines are
// those of full calls.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/command_table.hpp"
#include "app/handlers.hpp"
#include "cli/command.hpp"
#include "cli/fatal.hpp"
#include "cli/parse.hpp"
#include "engine/prime.hpp"
#include "engine/recover.hpp"
#include "platform/random.hpp"
#include "run_brak.hpp"
#include "support/captured_run.hpp"

namespace brak::app::testing {
namespace {

constexpr char read_error_line[] =
    "cli execution error: crypto.rand.ReadError: crypto.rand.read() error reading random bytes\n";

// A reproducible byte stream (splitmix64), handed out in calls as large as a source rule allows.
class Stream {
 public:
  std::uint8_t next() {
    if (used_ == 8) {
      state_ += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = state_;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      word_ = z ^ (z >> 31);
      used_ = 0;
    }
    return static_cast<std::uint8_t>(word_ >> (8 * used_++));
  }

 private:
  std::uint64_t state_ = 42;
  std::uint64_t word_ = 0;
  int used_ = 8;
};

// A byte source over a Stream: each call hands out at most `most` bytes, and call number `fail_at`
// (counting from 1; 0 for never) answers `failure` instead.
struct ScriptedSource {
  std::int32_t most = 256;
  int fail_at = 0;
  std::int32_t failure = -1;
  Stream stream{};
  int calls = 0;

  std::int32_t operator()(std::int32_t count, std::span<std::uint8_t> destination) {
    ++calls;
    if (calls == fail_at) return failure;
    const std::int32_t given = std::min(count, most);
    for (std::int32_t i = 0; i < given; ++i)
      destination[static_cast<std::size_t>(i)] = stream.next();
    return given;
  }
};

// A random source over a ScriptedSource that the test can still read after the runs.
class InstalledSource {
 public:
  explicit InstalledSource(ScriptedSource source)
      : source_(std::make_shared<ScriptedSource>(source)),
        random_(platform::byte_source([s = source_](std::int32_t count, std::span<std::uint8_t> destination) {
          return (*s)(count, destination);
        })) {}
  const ScriptedSource& operator*() const { return *source_; }
  const ScriptedSource* operator->() const { return source_.get(); }
  platform::RandomSource& random() { return random_; }

 private:
  std::shared_ptr<ScriptedSource> source_;
  platform::RandomSource random_;
};

// Escape sequences dropped, so that a colour decision made earlier in this process does not matter.
std::string without_colour(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      i = text.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    plain += text[i];
  }
  return plain;
}

RunResult from(const brak::testing::Outcome& run) {
  return RunResult{.out = run.out, .err = without_colour(run.err), .status = run.status};
}

// Both streams captured while `body`, which does not end the process, runs.
RunResult capture(const std::function<void()>& body) {
  return from(brak::testing::capture(body));
}

// The program's own command line, given to the framework in process, drawing from source.
RunResult run_in_process(const std::vector<std::string>& args, platform::RandomSource& source) {
  std::vector<std::string> arguments{"brak"};
  arguments.insert(arguments.end(), args.begin(), args.end());
  return from(brak::testing::run(command_tree(source), arguments));
}

// The gen command as the framework hands it over: its arguments and the copied global flag.
cli::Command gen_command(std::vector<std::string> args) {
  platform::RandomSource unused =
      platform::byte_source([](std::int32_t, std::span<std::uint8_t>) { return -1; });
  const cli::Command root = command_tree(unused);
  cli::Command gen_record = root.commands.front();
  gen_record.flags = root.flags;
  gen_record.args = std::move(args);
  return gen_record;
}

// Sixteen pieces, threshold 3 of 4: 16 x 2 coefficients, then 4 x 16 x values, 96 draws of 32 bytes,
// which the library takes from the run's source in 12 full calls of 256 bytes.
const std::vector<std::string> gen_args = {"3", "4", std::string(16 * 32 - 1, 's') + "!"};

std::vector<std::string> gen_line() {
  std::vector<std::string> line{"gen"};
  line.insert(line.end(), gen_args.begin(), gen_args.end());
  return line;
}

TEST(FaultInjection, FailingDrawAnywhereEndsGenWithTheReadErrorAndNoShare) {
  int draws = 0;
  {
    InstalledSource counting(ScriptedSource{});
    const RunResult run = run_in_process(gen_line(), counting.random());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(lines_of(run.out).size(), 4u);
    draws = counting->calls;
  }
  ASSERT_GE(draws, 12);
  for (const int fail_at : {1, draws / 2, draws}) {
    SCOPED_TRACE(::testing::Message() << "draw " << fail_at << " of " << draws << " fails");
    {
      InstalledSource failing(ScriptedSource{.fail_at = fail_at});
      Status status;
      const RunResult printed = capture([&] { status = gen(gen_command(gen_args), failing.random()); });
      ASSERT_FALSE(status.has_value());
      EXPECT_EQ(status.error().kind, "crypto.rand.ReadError");
      EXPECT_EQ(status.error().message, "crypto.rand.read() error reading random bytes");
      EXPECT_EQ(printed.out, "");
      EXPECT_EQ(failing->calls, fail_at) << "no call may follow the failing one";
    }
    {
      InstalledSource failing(ScriptedSource{.fail_at = fail_at});
      EXPECT_EQ(run_in_process(gen_line(), failing.random()),
                (RunResult{.out = "", .err = read_error_line, .status = 1}));
    }
  }
}

TEST(FaultInjection, SourceThatGivesNothingOrTooMuchIsAReadErrorNotAHang) {
  for (const std::int32_t failure : {-1, 0, 257}) {
    SCOPED_TRACE(::testing::Message() << "the second call answers " << failure);
    InstalledSource failing(ScriptedSource{.fail_at = 2, .failure = failure});
    EXPECT_EQ(run_in_process(gen_line(), failing.random()),
              (RunResult{.out = "", .err = read_error_line, .status = 1}));
  }
}

TEST(FaultInjection, ShortReadsAreCompletedToTheSameShares) {
  std::vector<std::string> full_lines;
  int full_calls = 0;
  {
    InstalledSource full(ScriptedSource{});
    const RunResult run = run_in_process(gen_line(), full.random());
    ASSERT_EQ(run.status, 0) << run.err;
    full_lines = lines_of(run.out);
    full_calls = full->calls;
  }
  ASSERT_EQ(full_lines.size(), 4u);
  const std::vector<std::string> three(full_lines.begin(), full_lines.begin() + 3);
  const auto secret = engine::combine(three, {.prime_text = "", .prime = engine::default_prime()});
  ASSERT_TRUE(secret.has_value()) << secret.error().message;
  EXPECT_EQ(std::string_view(*secret), gen_args[2]);
  for (const std::int32_t most : {1, 3, 31}) {
    SCOPED_TRACE(::testing::Message() << "at most " << most << " bytes per call");
    InstalledSource short_reads(ScriptedSource{.most = most});
    const RunResult run = run_in_process(gen_line(), short_reads.random());
    ASSERT_EQ(run.status, 0) << run.err;
    // The same byte stream, cut into smaller calls, must make the same values.
    EXPECT_EQ(lines_of(run.out), full_lines);
    EXPECT_GT(short_reads->calls, full_calls);
  }
}

}  // namespace
}  // namespace brak::app::testing
