#include "app/terminal_lines.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/prompt.hpp"

namespace brak::app {

namespace {

// What the signal handlers need, set while a reader lives: the terminal, its mode from before and the
// reader's mode, and the prompt to write again after a stop.
termios saved_mode{};
termios reader_mode{};
volatile sig_atomic_t mode_fd = -1;
std::array<char, 256> prompt_text{};
std::size_t prompt_size = 0;

constexpr std::array stop_signals = {SIGTSTP, SIGTTIN, SIGTTOU};

// The catchable signals whose default action ends the process; the real-time ones are added at run time.
constexpr std::array ending_signals = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

constexpr int signal_slots = 65;
std::array<struct sigaction, signal_slots> previous_actions{};
std::array<bool, signal_slots> replaced{};

void unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool in_foreground(int fd) {
  return ::tcgetpgrp(fd) == ::getpgrp();
}

// Every call below is async-signal-safe.
extern "C" void end_with_mode_restored(int signal) {
  if (mode_fd >= 0) ::tcsetattr(mode_fd, TCSANOW, &saved_mode);
  ::signal(signal, SIG_DFL);
  unblock(signal);
  // A fault signal comes back at once when the handler returns, now with its default action.
  ::raise(signal);
}

extern "C" void stop_with_mode_restored(int signal) {
  const int saved_errno = errno;
  struct sigaction ours {};
  ::sigaction(signal, nullptr, &ours);
  // The other stop signals are blocked here, so this works from the background too.
  if (mode_fd >= 0) ::tcsetattr(mode_fd, TCSANOW, &saved_mode);
  ::signal(signal, SIG_DFL);
  unblock(signal);
  // Stops here until continued; in an orphaned process group the system drops the stop instead.
  ::raise(signal);
  ::sigaction(signal, &ours, nullptr);
  if (mode_fd >= 0 && in_foreground(mode_fd)) ::tcsetattr(mode_fd, TCSANOW, &reader_mode);
  errno = saved_errno;
}

extern "C" void continue_with_reader_mode(int) {
  const int saved_errno = errno;
  if (mode_fd >= 0 && in_foreground(mode_fd)) {
    ::tcsetattr(mode_fd, TCSANOW, &reader_mode);
    // The prompt is a courtesy: a failed write changes nothing.
    if (::write(STDERR_FILENO, prompt_text.data(), prompt_size) < 0) {
    }
  }
  errno = saved_errno;
}

void replace_action(int signal, void (*handler)(int)) {
  if (signal <= 0 || signal >= signal_slots) return;
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) != 0) return;
  // A signal that the process ignores, or that has a handler of its own, is left as it is.
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  // The handlers of the stop signals must still see SIGCONT arrive while they wait.
  if (handler == stop_with_mode_restored) sigdelset(&action.sa_mask, SIGCONT);
  action.sa_flags = SA_RESTART;
  if (::sigaction(signal, &action, &previous_actions[static_cast<std::size_t>(signal)]) == 0) {
    replaced[static_cast<std::size_t>(signal)] = true;
  }
}

void install_handlers() {
  for (const int signal : ending_signals)
    replace_action(signal, end_with_mode_restored);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    replace_action(signal, end_with_mode_restored);
  for (const int signal : stop_signals)
    replace_action(signal, stop_with_mode_restored);
  replace_action(SIGCONT, continue_with_reader_mode);
}

void restore_handlers() {
  for (std::size_t signal = 0; signal < replaced.size(); ++signal) {
    if (!replaced[signal]) continue;
    ::sigaction(static_cast<int>(signal), &previous_actions[signal], nullptr);
    replaced[signal] = false;
  }
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

bool is_control(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7f;
}

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

TerminalLines::TerminalLines(int fd, bool show_typed, std::string_view prompt)
    : fd_(fd), show_typed_(show_typed) {
  if (::tcgetattr(fd, &saved_mode) != 0) {
    error_ = errno;
    return;
  }
  reader_mode = saved_mode;
  reader_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  reader_mode.c_cc[VMIN] = 1;
  reader_mode.c_cc[VTIME] = 0;
  prompt_size = std::min(prompt.size(), prompt_text.size());
  std::memcpy(prompt_text.data(), prompt.data(), prompt_size);
  install_handlers();
  mode_fd = fd;
  // Hidden text: what was typed before the prompt was shown, so it is dropped, as the terminal would.
  if (::tcsetattr(fd, show_typed ? TCSANOW : TCSAFLUSH, &reader_mode) != 0) {
    error_ = errno;
    mode_fd = -1;
    restore_handlers();
    return;
  }
  write_prompt(prompt);
}

TerminalLines::~TerminalLines() {
  flush_shown();
  secure_clear(pending_.data(), pending_.capacity());
  if (mode_fd < 0) return;
  ::tcsetattr(fd_, TCSANOW, &saved_mode);
  mode_fd = -1;
  restore_handlers();
}

void TerminalLines::show(unsigned char c) {
  if (!show_typed_) return;
  if (is_control(c)) {
    shown_ += '^';
    shown_ += static_cast<char>(c ^ 0x40);
  } else {
    shown_ += static_cast<char>(c);
  }
}

void TerminalLines::flush_shown() {
  if (shown_.empty()) return;
  write_all(fd_, shown_);
  secure_clear(shown_.data(), shown_.capacity());
  shown_.clear();
}

void TerminalLines::erase_to(SecretString& line, std::size_t from) {
  if (show_typed_) {
    for (std::size_t i = from; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      // A UTF-8 continuation byte takes no column of its own.
      const std::size_t columns = is_control(c) ? 2 : (c & 0xc0) == 0x80 ? 0 : 1;
      for (std::size_t k = 0; k < columns; ++k)
        shown_ += "\b \b";
    }
  }
  secure_clear(line.data() + from, line.size() - from);
  line.resize(from);
}

Result<TerminalLines::End> TerminalLines::read_line(SecretString& line, std::size_t most) {
  line.clear();
  const auto is = [](unsigned char c, int index) {
    const cc_t value = saved_mode.c_cc[index];
    return value != _POSIX_VDISABLE && c == value;
  };
  const bool extended = (saved_mode.c_lflag & IEXTEN) != 0;
  const bool utf8 = (saved_mode.c_iflag & IUTF8) != 0;
  constexpr std::size_t block = 65536;
  for (;;) {
    if (pending_at_ == pending_.size()) {
      flush_shown();
      pending_.resize(block);
      const ssize_t got = ::read(fd_, pending_.data(), block);
      pending_.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      pending_at_ = 0;
      if (got < 0) {
        if (errno == EINTR) continue;
        return fail(std::string("error reading standard input: ") + std::strerror(errno));
      }
      if (got == 0) return End::input;
    }
    while (pending_at_ < pending_.size()) {
      const auto c = static_cast<unsigned char>(pending_[pending_at_++]);
      if (literal_next_) {
        literal_next_ = false;
      } else if (c == '\n' || is(c, VEOL) || is(c, VEOL2)) {
        if (show_typed_) shown_ += '\n';
        flush_shown();
        return End::line;
      } else if (is(c, VEOF)) {
        if (line.empty()) {
          flush_shown();
          return End::input;
        }
        continue;
      } else if (is(c, VERASE)) {
        if (line.empty()) continue;
        std::size_t at = line.size() - 1;
        if (utf8) {
          while (at > 0 && (static_cast<unsigned char>(line[at]) & 0xc0) == 0x80)
            --at;
        }
        erase_to(line, at);
        continue;
      } else if (is(c, VKILL)) {
        erase_to(line, 0);
        continue;
      } else if (extended && is(c, VWERASE)) {
        std::size_t at = line.size();
        while (at > 0 && is_blank(static_cast<unsigned char>(line[at - 1])))
          --at;
        while (at > 0 && !is_blank(static_cast<unsigned char>(line[at - 1])))
          --at;
        erase_to(line, at);
        continue;
      } else if (extended && is(c, VLNEXT)) {
        literal_next_ = true;
        continue;
      } else if (extended && is(c, VREPRINT)) {
        continue;
      }
      // Past the bound the line is known to be too long: the rest of it is read and dropped.
      if (line.size() > most) continue;
      line.push_back(static_cast<char>(c));
      show(c);
    }
  }
}

}  // namespace brak::app
