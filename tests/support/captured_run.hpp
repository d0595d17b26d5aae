#pragma once

// The one harness of the framework and program tests for runs inside the test process: code run with
// standard output and standard error captured, in process or in a forked child, and command lines given
// to the framework's decision (`cli::detail::dispatch`) as `parse` gives them, with its ending carried
// out as `parse` carries it out, so that handlers and the test share their state.
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/parse.hpp"

namespace brak::testing {

// What a run left behind: both streams byte for byte and the exit status.
struct Outcome {
  std::string out{};
  std::string err{};
  int status = 0;
};

inline bool operator==(const Outcome& a, const Outcome& b) {
  return a.out == b.out && a.err == b.err && a.status == b.status;
}

inline void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{status " << o.status << ", out \"" << o.out << "\", err \"" << o.err << "\"}";
}

namespace detail {

inline void read_all(int fd, std::string& text) {
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
}

}  // namespace detail

// Runs `body` in this process with descriptors 1 and 2 redirected into memory files; status 0. `body`
// must not end the process (a handler called directly, a renderer, `dispatch`).
inline Outcome capture(const std::function<void()>& body) {
  const int out = ::memfd_create("captured_out", 0);
  const int err = ::memfd_create("captured_err", 0);
  const int saved_out = ::dup(1);
  const int saved_err = ::dup(2);
  if (out < 0 || err < 0 || saved_out < 0 || saved_err < 0) std::abort();
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(out, 1);
  ::dup2(err, 2);
  body();
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  Outcome outcome;
  for (const auto& [fd, text] : {std::pair{out, &outcome.out}, std::pair{err, &outcome.err}}) {
    ::lseek(fd, 0, SEEK_SET);
    detail::read_all(fd, *text);
    ::close(fd);
  }
  return outcome;
}

// Runs `body` in a forked child, its standard output and standard error read through pipes; the status
// is the child's exit status (0 when `body` returns), or 128 + the signal number when a signal ended it.
// Nothing the child changes reaches this process.
inline Outcome run_in_child(const std::function<void()>& body) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (const int fd : {out[0], out[1], err[0], err[1]})
      ::close(fd);
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
  }
  ::close(out[1]);
  ::close(err[1]);
  // Both pipes are drained together, so that a child filling one while the other is read cannot stall.
  Outcome outcome;
  pollfd fds[] = {{.fd = out[0], .events = POLLIN, .revents = 0},
                  {.fd = err[0], .events = POLLIN, .revents = 0}};
  std::string* texts[] = {&outcome.out, &outcome.err};
  for (int open = 2; open > 0;) {
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0) {
  }
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return outcome;
}

// A set-up copy of `tree` given `arguments` in this process, ending as `parse` ends: a refusal or
// callback error adds its line and a line feed to standard error with status 1; an answer to a built-in
// flag gives status 0, as does a run that returns. The exit path itself (`eprintln_exit`,
// `exit_process`) is tested on its own, in forked children.
inline Outcome run(const cli::Command& tree, const std::vector<std::string>& arguments) {
  cli::Command root = tree;
  cli::setup(root);
  std::optional<cli::detail::Exit> exit;
  Outcome outcome = capture([&] { exit = cli::detail::dispatch(root, arguments); });
  if (exit) {
    outcome.status = exit->status;
    if (exit->status != 0) outcome.err += exit->message + "\n";
  }
  return outcome;
}

}  // namespace brak::testing
