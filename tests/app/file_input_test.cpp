// The built program with a regular file on standard input, which it maps and reads in place, against the
// same bytes through a pipe, which it reads a block at a time: the same output, error and status byte for
// byte, at sizes around the size from which a file is mapped and around the read block's edges, for an
// answer and for every refusal; a file at an offset, and a file shortened while it is read.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fed_fifo.hpp"
#include "run_brak.hpp"

namespace brak::app::testing {
namespace {

using Segments = std::vector<FedFifo::Segment>;

RunResult refused(const std::string& message) {
  return RunResult{.out = "", .err = "cli execution error: " + message + "\n", .status = 1};
}

// A file in a fresh temporary directory holding the segments in order, removed with it.
class TempFile {
 public:
  explicit TempFile(const Segments& segments, off_t hole = 0) {
    std::string pattern = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                          "/brak-file-input-XXXXXX";
    dir_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    path_ = dir_ + "/in";
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << path_;
    std::string block;
    for (const FedFifo::Segment& segment : segments) {
      for (std::size_t i = 0; i < segment.times;) {
        block.clear();
        for (; i < segment.times && block.size() < (std::size_t{1} << 20); ++i)
          block += segment.text;
        EXPECT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
      }
    }
    if (hole > 0) {
      EXPECT_EQ(::ftruncate(fd, hole), 0);
    }
    ::close(fd);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// The run with the segments as a file on standard input, which must equal the run with them on a pipe.
RunResult run_file_and_pipe(const std::vector<std::string>& args, const Segments& segments) {
  const TempFile file(segments);
  const RunResult from_file = run_brak(args, {.input_path = file.path()});
  const FedFifo fifo(segments);
  EXPECT_EQ(from_file, run_brak(args, {.input_path = fifo.path()})) << "the same bytes through a pipe";
  return from_file;
}

std::vector<std::string> gen(const std::vector<std::string>& args) {
  const RunResult run = run_brak(args);
  EXPECT_EQ(run.status, 0) << run.err;
  return lines_of(run.out);
}

// A file is mapped from this size on; a pipe is read in blocks of it.
constexpr std::size_t block = std::size_t{256} * 1024;
constexpr std::size_t longest_line = 46137344;
constexpr std::size_t share_input_bound = std::size_t{1} << 30;

// Three lines of a secret of 990 pieces: 3 x 87 121 bytes, 781 short of one block.
class FileInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    secret_ = std::string(990 * 32 - 5, 's');
    for (std::size_t i = 0; i < secret_.size(); ++i)
      secret_[i] = static_cast<char>('a' + i * 7 % 26);
    lines_ = gen({"gen", "3", "5", secret_});
    short_lines_ = gen({"gen", "3", "5", "short"});
  }
  static std::string three() { return lines_[0] + "\n" + lines_[3] + "\n" + lines_[1] + "\n"; }
  static inline std::string secret_;
  static inline std::vector<std::string> lines_;
  static inline std::vector<std::string> short_lines_;
};

TEST_F(FileInput, AFileGivesWhatAPipeOfTheSameBytesGives) {
  ASSERT_EQ(lines_.size(), 5u);
  ASSERT_EQ(three().size(), block - 781);
  const RunResult answer{.out = secret_ + "\n", .err = "", .status = 0};
  struct Case {
    const char* what;
    Segments input;
    RunResult expected;
  };
  const Case cases[] = {
      // Line feeds before the lines: one byte short of the block, the block, one byte past it; and the
      // block's edge inside a chunk, at its middle and at its last byte.
      {"one byte short of a block", {{.text = "\n", .times = 780}, {.text = three()}}, answer},
      {"one block", {{.text = "\n", .times = 781}, {.text = three()}}, answer},
      {"one byte past a block", {{.text = "\n", .times = 782}, {.text = three()}}, answer},
      {"a block's edge inside a chunk", {{.text = "\n", .times = 781 + 44}, {.text = three()}}, answer},
      {"a block's edge at a chunk's last byte", {{.text = "\n", .times = 781 + 87}, {.text = three()}}, answer},
      {"blanks across several blocks", {{.text = three()}, {.text = " \t\n", .times = 3 * block}}, answer},
      {"a last line without a line feed", {{.text = three() + std::string(800, ' ') + lines_[4]}}, answer},
      {"a bad line after the lines", {{.text = three() + "x\n"}, {.text = "\n", .times = 800}},
       refused("invalid share")},
      {"a bad line blocks in", {{.text = "\n", .times = 3 * block}, {.text = "x\n" + three()}},
       refused("invalid share")},
      {"a bad last line without a line feed", {{.text = three() + lines_[4].substr(1)}},
       refused("invalid share")},
      {"a line longer than any share line", {{.text = "B", .times = longest_line + 88}, {.text = "\n"}},
       refused("invalid share")},
      {"lengths differ", {{.text = three() + short_lines_[0] + "\n"}}, refused("share lengths differ")},
      {"no line", {{.text = " \n", .times = block}}, refused("no share given")},
      {"a line twice", {{.text = three() + lines_[0] + "\n"}}, refused("math.big: No multiplicative inverse")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_file_and_pipe({"comb"}, c.input), c.expected);
  }
  // The other readers: a checked rebuild and another prime.
  EXPECT_EQ(run_file_and_pipe({"comb", "-t", "3"}, {{.text = "\n", .times = 800}, {.text = three()}}), answer);
  EXPECT_EQ(run_file_and_pipe({"-p", "7", "comb"}, {{.text = "\n", .times = 800}, {.text = three()}}),
            refused("invalid share"));
}

TEST_F(FileInput, TheBoundOnTheWholeInputHoldsForAFile) {
  const std::string too_long = "share input is longer than 1073741824 bytes";
  EXPECT_EQ(run_file_and_pipe({"comb"}, {{.text = three()}, {.text = "\n", .times = share_input_bound}}),
            refused(too_long));
  {
    // The bound itself is read to its end. Under an address-space limit that leaves no room beside the
    // mapping for the points that a whole gibibyte could hold, they are stored as they come instead.
    const Segments segments{{.text = three()}, {.text = "\n", .times = share_input_bound - three().size()}};
    const RunResult answer{.out = secret_ + "\n", .err = "", .status = 0};
    const TempFile file(segments);
    EXPECT_EQ(run_brak({"comb"}, {.input_path = file.path()}), answer);
    EXPECT_EQ(run_brak({"comb"}, {.input_path = file.path(), .address_space = 3UL << 29}), answer);
    const FedFifo fifo(segments);
    EXPECT_EQ(run_brak({"comb"}, {.input_path = fifo.path()}), answer);
  }
  // A sparse file of 2 GiB, a hole of zero bytes: refused at its first chunk, as /dev/zero is.
  const TempFile sparse({}, off_t{2} << 30);
  EXPECT_EQ(run_brak({"comb"}, {.input_path = sparse.path()}), refused("invalid share"));
}

// Standard input already read up to `offset` by whoever passed it on (as `{ read -r x; brak comb; } <
// file` does): the run reads from there. Gives its streams and wait status.
RunResult run_from_offset(const std::string& path, off_t offset) {
  const int in = ::open(path.c_str(), O_RDONLY);
  EXPECT_EQ(::lseek(in, offset, SEEK_SET), offset);
  int out[2];
  int err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argv_text = program_arguments({"comb"});
  const std::vector<char*> argv = c_strings(argv_text);
  std::vector<std::string> env_text = environment({});
  const std::vector<char*> envp = c_strings(env_text);
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in);
  ::close(out[1]);
  ::close(err[1]);
  RunResult run;
  // The output is a line of the secret; standard error at most one line.
  char buffer[65536];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    run.out.append(buffer, static_cast<std::size_t>(got));
  for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
    run.err.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST_F(FileInput, AFileIsReadFromItsOffset) {
  const RunResult answer{.out = secret_ + "\n", .err = "", .status = 0};
  // Bytes before the offset would be refused if they were read.
  for (const off_t offset : {off_t{1}, off_t{4095}, off_t{4096}, off_t{4097}, off_t{70001}}) {
    SCOPED_TRACE(offset);
    const TempFile file({{.text = "x", .times = static_cast<std::size_t>(offset)},
                         {.text = "\n", .times = 900},
                         {.text = three()}});
    EXPECT_EQ(run_from_offset(file.path(), offset), answer);
  }
  // Less than a block left after the offset.
  const TempFile file({{.text = "x", .times = 5000}, {.text = three()}});
  EXPECT_EQ(run_from_offset(file.path(), 5000), answer);
}

TEST_F(FileInput, AFileShortenedWhileItIsReadEndsTheRunWithAnError) {
  // 96 MiB of line feeds before the lines: long enough to read that the file is cut under the mapping in
  // most runs. Whenever the cut comes, the run ends with one of these, never by a signal.
  const std::vector<RunResult> allowed{
      refused("error reading standard input: Input/output error"),
      refused("no share given"),
      {.out = secret_ + "\n", .err = "", .status = 0},
  };
  int cut_seen = 0;
  for (int round = 0; round < 4; ++round) {
    const TempFile file({{.text = "\n", .times = std::size_t{96} << 20}, {.text = three()}});
    std::thread cut([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + 5 * round));
      EXPECT_EQ(::truncate(file.path().c_str(), 1 << 20), 0);
    });
    const RunResult run = run_brak({"comb"}, {.input_path = file.path()});
    cut.join();
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), run), allowed.end()) << run.status << " " << run.err;
    cut_seen += run == allowed[0] ? 1 : 0;
  }
  RecordProperty("runs_cut_under_the_mapping", cut_seen);
}

}  // namespace
}  // namespace brak::app::testing
