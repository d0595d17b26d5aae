// Times several commands against the first one, whole processes interleaved run by run: every round runs
// each command once (the order turned round every other round, so that no command always follows the
// same one), so a slow moment of the shared machine weighs on all of them alike. Each command is started
// without a shell; its standard output and standard error are one pipe that this program reads and throws
// away (a tool that writes files writes them itself; one peer prints its result on standard error), its
// standard input a file or /dev/null. An optional preparation runs
// through /bin/sh before every run, untimed (a peer's output directory emptied, say).
//
// Prints one line a command: median wall ms, median cpu ms (user and system of the process, from wait4),
// then the median over the rounds of the first command's wall and cpu time over this command's in the
// same round (1.00 for the first): below 1 the first command is the faster.
//
// usage: bench_run_pairs RUNS WARMUP @ PREPARE STDIN PROGRAM [ARGUMENT...] [@ PREPARE STDIN PROGRAM ...]
//   PREPARE  a shell command run before every run, or - for none
//   STDIN    the file on standard input, or - for /dev/null
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string prepare;
  std::string input;
  std::vector<char*> argv;
};

struct Sample {
  double wall_ms;
  double cpu_ms;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool prepare(const Command& command) {
  if (command.prepare.empty()) return true;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.prepare.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One run: fork, exec, drain the pipe, reap with wait4. The clock starts before fork and stops once the
// child is reaped and its output read to the end.
bool run(const Command& command, Sample& sample) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  // A reader as fast as the machine allows: the largest pipe an unprivileged process may ask for, read in
  // blocks of its size, so that the writer is not stopped every 64 KiB.
  if (getenv("BENCH_PIPE_DEFAULT") == nullptr) fcntl(pipe_ends[0], F_SETPIPE_SZ, 1 << 20);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int in = open(command.input.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(pipe_ends[1], 1) < 0 || dup2(pipe_ends[1], 2) < 0) _exit(126);
    execv(command.argv[0], command.argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  static char sink[1 << 20];
  while (true) {
    const ssize_t got = read(pipe_ends[0], sink, sizeof sink);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_run_pairs: %s ended with status %d\n", command.argv[0], status);
    return false;
  }
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  sample.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
  sample.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::strcmp(argv[3], "@") != 0) {
    std::fputs("usage: bench_run_pairs RUNS WARMUP @ PREPARE STDIN PROGRAM [ARGUMENT...] [@ ...]\n", stderr);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int warmup = std::atoi(argv[2]);
  std::vector<Command> commands;
  for (int i = 3; i < argc;) {
    if (std::strcmp(argv[i], "@") != 0 || i + 3 >= argc) {
      std::fputs("bench_run_pairs: each command is @ PREPARE STDIN PROGRAM [ARGUMENT...]\n", stderr);
      return 2;
    }
    Command command;
    if (std::strcmp(argv[i + 1], "-") != 0) command.prepare = argv[i + 1];
    command.input = std::strcmp(argv[i + 2], "-") != 0 ? argv[i + 2] : "/dev/null";
    i += 3;
    while (i < argc && std::strcmp(argv[i], "@") != 0) command.argv.push_back(argv[i++]);
    command.argv.push_back(nullptr);
    commands.push_back(std::move(command));
  }
  const std::size_t count = commands.size();
  std::vector<std::vector<Sample>> samples(count);
  for (int round = 0; round < warmup + runs; ++round) {
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t c = round % 2 ? count - 1 - k : k;
      Sample sample{};
      if (!prepare(commands[c])) {
        std::fprintf(stderr, "bench_run_pairs: preparation failed: %s\n", commands[c].prepare.c_str());
        return 1;
      }
      if (!run(commands[c], sample)) return 1;
      if (round >= warmup) samples[c].push_back(sample);
    }
  }
  for (std::size_t c = 0; c < count; ++c) {
    std::vector<double> wall, cpu, wall_ratio, cpu_ratio;
    for (std::size_t r = 0; r < samples[c].size(); ++r) {
      wall.push_back(samples[c][r].wall_ms);
      cpu.push_back(samples[c][r].cpu_ms);
      wall_ratio.push_back(samples[0][r].wall_ms / samples[c][r].wall_ms);
      // The kernel's accounting comes in ticks for short runs; a zero is left out of the ratios.
      if (samples[c][r].cpu_ms > 0) cpu_ratio.push_back(samples[0][r].cpu_ms / samples[c][r].cpu_ms);
    }
    std::printf("%.3f %.3f %.3f %.3f\n", median(wall), median(cpu), median(wall_ratio),
                cpu_ratio.empty() ? 0.0 : median(cpu_ratio));
  }
  return 0;
}
