#include "app/secret_input.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "app/input_limits.hpp"
#include "app/prompt.hpp"

namespace brak::app {

namespace {

[[nodiscard]] std::unexpected<Error> read_error(int error) {
  return fail(std::string("error reading standard input: ") + std::strerror(error));
}

// The terminal's mode from before echo was turned off, for the signal handler that puts it back.
termios saved_mode{};
volatile sig_atomic_t saved_mode_fd = -1;

constexpr std::array interrupting_signals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

extern "C" void restore_mode_and_reraise(int signal) {
  // tcsetattr, signal and raise are async-signal-safe.
  if (saved_mode_fd >= 0) ::tcsetattr(saved_mode_fd, TCSANOW, &saved_mode);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Echo off on a terminal for the life of the object; the mode is put back when it ends, or by an
// interrupting signal before that.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd, &saved_mode) != 0) {
      error_ = errno;
      return;
    }
    saved_mode_fd = fd;
    struct sigaction action {};
    action.sa_handler = restore_mode_and_reraise;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i)
      ::sigaction(interrupting_signals[i], &action, &previous_[i]);
    termios quiet = saved_mode;
    // ECHONL would still show the line feed; the prompt's own line feed follows the read.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    // TCSAFLUSH drops what was typed before the prompt, which would have been shown.
    if (::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) error_ = errno;
  }
  ~EchoOff() {
    if (saved_mode_fd < 0) return;
    ::tcsetattr(fd_, TCSANOW, &saved_mode);
    saved_mode_fd = -1;
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i)
      ::sigaction(interrupting_signals[i], &previous_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // The errno of a failure to turn echo off; 0 when it is off.
  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
  std::array<struct sigaction, interrupting_signals.size()> previous_{};
};

// Up to max_secret_bytes + 2 bytes, enough to tell a secret and its line feed from a longer input:
// to the end of input or, for one line, to its line feed. The bytes go straight into the clearing string.
Result<SecretString> read_bounded(int fd, bool one_line) {
  constexpr std::size_t most = max_secret_bytes + 2;
  constexpr std::size_t block = 65536;
  SecretString text;
  while (text.size() < most) {
    const std::size_t at = text.size();
    const std::size_t want = std::min(block, most - at);
    text.resize(at + want);
    const ssize_t got = ::read(fd, text.data() + at, want);
    text.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_error(errno);
    }
    if (one_line) {
      const std::size_t line_feed = std::string_view(text).find('\n', at);
      if (line_feed != std::string_view::npos) {
        text.resize(line_feed + 1);
        break;
      }
    }
  }
  return text;
}

}  // namespace

Result<SecretString> read_secret(int fd) {
  Result<SecretString> text;
  if (::isatty(fd) == 1) {
    {
      const EchoOff quiet(fd);
      if (quiet.error() != 0) return read_error(quiet.error());
      write_prompt("Secret: ");
      text = read_bounded(fd, true);
    }
    // The line feed that echo did not show.
    write_prompt("\n");
  } else {
    text = read_bounded(fd, false);
  }
  if (!text) return text;
  if (text->ends_with('\n')) text->pop_back();
  if (text->size() > max_secret_bytes) {
    return fail("secret is longer than " + std::to_string(max_secret_bytes) + " bytes");
  }
  if (text->ends_with('\0')) return fail("secret ends in a zero byte, which shares cannot keep");
  return text;
}

}  // namespace brak::app
