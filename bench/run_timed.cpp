// Runs one command many times without a shell and prints the median wall time in milliseconds, for the
// scaling rows whose arguments are too long to pass through a shell's command text.
//
// usage: bench_run_timed RUNS STDIN_FILE STDOUT_FILE PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: bench_run_timed RUNS STDIN_FILE STDOUT_FILE PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return std::perror("fork"), 1;
    if (child == 0) {
      const int in = open(argv[2], O_RDONLY);
      const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
      execv(argv[4], argv + 4);
      _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return std::perror("waitpid"), 1;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "bench_run_timed: %s failed with status %d\n", argv[4], status);
      return 1;
    }
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f\n", times[times.size() / 2]);
  return 0;
}
