/*
 * Runs the built program as a child process with chosen arguments, environment, limits and
 * standard streams, and collects what it prints and how it ends. The text helpers prepare the
 * argument and environment vectors before the fork; the child then only wires descriptors, sets
 * limits and calls execve. The parent feeds input and drains output in one poll loop, and reaps
 * the child only afterwards. The tests' own `environ` is read but not changed, whereas SIGPIPE
 * stays ignored in the test process after the first run.
 */
#include "run_brak.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

extern char** environ;

namespace brak::app::testing {

// GoogleTest finds this by argument-dependent lookup when a comparison of two runs fails, so it
// has to stay in the namespace of RunResult.
void PrintTo(const RunResult& run, std::ostream* os) {
  *os << "{status " << run.status << ", out \"" << run.out << "\", err \"" << run.err << "\"}";
}

// Empty lines in the middle are kept: "a\n\nb\n" gives "a", "" and "b", while an empty text gives
// no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return lines;
}

// `count` must be at least 1 and at most lines.size(), since the front of the chosen lines is
// inspected.
std::vector<std::string> comb_arguments(const std::vector<std::string>& lines, std::size_t count) {
  std::vector<std::string> chosen(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
  const auto plain = std::ranges::find_if(lines, [](const std::string& l) { return !l.starts_with('-'); });
  // From "-a", "-b", "c" with a count of 2, "c" lies outside the choice and replaces "-a"; with a
  // count of 3 it is already chosen and trades places with "-a". Overwriting in that case would
  // pass "c" twice and leave comb one distinct share short.
  if (plain != lines.end() && chosen.front().starts_with('-')) {
    const auto at = std::ranges::find(chosen, *plain);
    if (at != chosen.end()) {
      std::iter_swap(chosen.begin(), at);
    } else {
      chosen.front() = *plain;
    }
  }
  chosen.insert(chosen.begin(), "comb");
  return chosen;
}

std::vector<std::string> environment(const Options& options) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.starts_with("VCOLORS=") || text.starts_with("TERM=")) continue;
    env.push_back(text);
  }
  for (const auto& [name, value] : options.env) {
    // The "=" in the prefix keeps a longer name that begins with this one. Erasing before adding
    // leaves one entry per name, so the last setting in options.env wins.
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

namespace {

// Uses _exit so that the forked copy of the test process runs no exit handlers and flushes no
// inherited buffers. The caller sees status 127.
void fail_child(const char* what) {
  const std::string text = std::string("test harness: ") + what + ": " + std::strerror(errno) + "\n";
  static_cast<void>(::write(2, text.data(), text.size()));
  ::_exit(127);
}

}  // namespace

std::vector<std::string> program_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{BRAK_BINARY};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  return texts;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// When a pipe or the pseudo-terminal cannot be made, the result is a default one whose status of
// -1 no finished program can produce.
RunResult run_brak(const std::vector<std::string>& arguments, const Options& options) {
  std::vector<std::string> argv_text = program_arguments(arguments);
  const std::vector<char*> argv = c_strings(argv_text);
  std::vector<std::string> env_text = environment(options);
  const std::vector<char*> envp = c_strings(env_text);

  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int master = -1;
  int slave = -1;
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  if (options.input && ::pipe2(in_pipe, O_CLOEXEC) != 0) return {};
  if (options.terminal) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.terminal->columns);
    size.ws_row = static_cast<unsigned short>(options.terminal->rows);
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::ioctl(slave, TIOCSWINSZ, &size);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  }

  // A program that ends before reading all its input must not take the test down with it.
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    // A pipe takes precedence over a path, and a terminal on the same stream replaces either one
    // below.
    int in = options.input        ? in_pipe[0]
             : options.input_path ? ::open(options.input_path->c_str(), O_RDONLY)
                                  : ::open("/dev/null", O_RDONLY);
    int out = out_pipe[1];
    if (options.output_path) out = ::open(options.output_path->c_str(), O_WRONLY);
    int err = err_pipe[1];
    if (options.terminal) {
      if (options.terminal->stream == Stream::in) in = slave;
      if (options.terminal->stream == Stream::out) out = slave;
      if (options.terminal->stream == Stream::err) err = slave;
    }
    if (in < 0 || out < 0) fail_child("open");
    // Limits set here survive execve, so they bind the program and leave the test process alone.
    if (options.address_space && !sanitized) {
      const rlimit limit{.rlim_cur = *options.address_space, .rlim_max = *options.address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) fail_child("setrlimit");
    }
    if (options.file_size) {
      const rlimit limit{.rlim_cur = *options.file_size, .rlim_max = *options.file_size};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) fail_child("setrlimit");
    }
    // The copies made by dup2 lose the close-on-exec mark, so 0, 1 and 2 stay open while the pipe
    // ends behind them close at execve. Otherwise the program would hold the write end of its own
    // input and never see it end.
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) fail_child("dup2");
    ::execve(argv[0], argv.data(), envp.data());
    fail_child("execve");
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (options.input) ::close(in_pipe[0]);
  // While the parent held the slave open, reading the master would never report that the program
  // is gone.
  if (slave >= 0) ::close(slave);

  RunResult run;
  std::string* const terminal_text = !options.terminal || options.terminal->stream == Stream::in
                                         ? nullptr
                                         : (options.terminal->stream == Stream::out ? &run.out : &run.err);
  struct Source {
    int fd;
    std::string* text;
  };
  std::vector<Source> sources{{out_pipe[0], &run.out}, {err_pipe[0], &run.err}};
  if (master >= 0) sources.push_back({master, terminal_text});
  std::size_t written = 0;
  int in_fd = options.input ? in_pipe[1] : -1;
  if (in_fd >= 0 && options.input->empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  while (!sources.empty() || in_fd >= 0) {
    std::vector<pollfd> polled;
    for (const Source& s : sources)
      polled.push_back({.fd = s.fd, .events = POLLIN, .revents = 0});
    // Goes last, so that polled[i] matches sources[i] and back() is the input.
    if (in_fd >= 0) polled.push_back({.fd = in_fd, .events = POLLOUT, .revents = 0});
    // The limit is 30 seconds without any event, not for the whole run.
    if (::poll(polled.data(), polled.size(), 30000) <= 0) break;
    if (in_fd >= 0 && polled.back().revents != 0) {
      const ssize_t put = ::write(in_fd, options.input->data() + written, options.input->size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // A failed write, such as EPIPE from a program that stopped reading, drops the remaining
      // input, but the output is still collected.
      if (put < 0 || written == options.input->size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
    // Runs backwards because erasing entry i shifts only later entries, which are already handled;
    // the lower indices still match `polled`.
    for (std::size_t i = sources.size(); i-- > 0;) {
      if (polled[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = ::read(sources[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        // The master of a pseudo-terminal used as standard input carries nothing worth keeping.
        if (sources[i].text != nullptr) sources[i].text->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // EIO on the master once the last holder of the slave is gone.
        ::close(sources[i].fd);
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (const Source& s : sources)
    ::close(s.fd);
  if (in_fd >= 0) ::close(in_fd);
  // Waiting before the pipes are drained could hang on a program blocked by a full pipe. An exit
  // code of 1 stays 1, and signal 9 gives 137.
  int wait_status = 0;
  if (::waitpid(pid, &wait_status, 0) == pid) {
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  }
  return run;
}

}  // namespace brak::app::testing
