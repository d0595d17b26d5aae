#include "app/terminal_lines.hpp"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/hardening.hpp"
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

// Whether setting the mode now is this process's to do: its group is the terminal's foreground one, or
// the terminal is not its controlling terminal (no job control applies to it, and no one else sets a mode
// for this process there).
bool may_set_mode(int fd) {
  const pid_t group = ::tcgetpgrp(fd);
  if (group < 0) return errno == ENOTTY;
  return group == ::getpgrp();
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
  if (mode_fd >= 0 && may_set_mode(mode_fd)) ::tcsetattr(mode_fd, TCSANOW, &reader_mode);
  errno = saved_errno;
}

extern "C" void continue_with_reader_mode(int) {
  const int saved_errno = errno;
  if (mode_fd >= 0 && may_set_mode(mode_fd)) {
    ::tcsetattr(mode_fd, TCSANOW, &reader_mode);
    // The prompt is a courtesy: a failed write changes nothing.
    if (::write(STDERR_FILENO, prompt_text.data(), prompt_size) < 0) {
    }
  }
  errno = saved_errno;
}

// A SIGPIPE at the prompt: one from this process's own write (the prompt on standard error that nobody
// reads) is the broken pipe that the run ends by once it is clean; one from another process ends it now.
extern "C" void pipe_at_prompt(int signal, siginfo_t* info, void* context) {
  if (raised_by_own_write(info)) {
    on_broken_pipe(signal, info, context);
    return;
  }
  end_with_mode_restored(signal);
}

void replace_action(int signal, void (*handler)(int)) {
  if (signal <= 0 || signal >= signal_slots) return;
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) != 0) return;
  const bool broken_pipe_caught =
      signal == SIGPIPE && (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == on_broken_pipe;
  // A signal that the process ignores, or that has a handler of its own, is left as it is.
  if (!broken_pipe_caught && ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)) return;
  struct sigaction action {};
  if (broken_pipe_caught) {
    action.sa_sigaction = pipe_at_prompt;
  } else {
    action.sa_handler = handler;
  }
  sigfillset(&action.sa_mask);
  // The handlers of the stop signals must still see SIGCONT arrive while they wait.
  if (handler == stop_with_mode_restored) sigdelset(&action.sa_mask, SIGCONT);
  action.sa_flags = SA_RESTART | (broken_pipe_caught ? SA_SIGINFO : 0);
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

// The length of the UTF-8 character that lead begins, 0 when no well-formed character begins with it.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// Whether c may follow lead as the byte at index (from 1) of a well-formed character: no overlong form,
// no surrogate, nothing above U+10FFFF.
bool may_follow(unsigned char lead, std::size_t index, unsigned char c) {
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (index == 1) {
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  }
  return c >= low && c <= high;
}

void show_escaped(SecretString& shown, unsigned char c) {
  constexpr char digits[] = "0123456789abcdef";
  shown += "\\x";
  shown += digits[c >> 4];
  shown += digits[c & 0x0f];
}

constexpr unsigned char escaped_columns = 4;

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
  if (show_typed) take_typed_ahead();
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
  secure_clear(ahead_.data(), ahead_.capacity());
  if (mode_fd < 0) return;
  ::tcsetattr(fd_, TCSANOW, &saved_mode);
  mode_fd = -1;
  restore_handlers();
}

void TerminalLines::take_typed_ahead() {
  if ((saved_mode.c_lflag & ICANON) == 0) return;
  // In its own mode the terminal hands out one whole line per read, and a VEOF at the start of a line
  // as a read of nothing; a line still being typed is not ready and is read with the rest.
  std::array<char, 4096> buffer{};
  for (;;) {
    pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0) break;
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    const auto size = static_cast<std::size_t>(got);
    ahead_.append(buffer.data(), size);
    const auto last = size > 0 ? static_cast<unsigned char>(buffer[size - 1]) : 0;
    const auto ends_line = [&](int index) {
      return saved_mode.c_cc[index] != _POSIX_VDISABLE && last == saved_mode.c_cc[index];
    };
    const Ahead::How how = size == 0                                             ? Ahead::How::input
                           : last == '\n' || ends_line(VEOL) || ends_line(VEOL2) ? Ahead::How::line
                                                                                 : Ahead::How::part;
    ahead_ends_.push_back(Ahead{.end = ahead_.size(), .how = how});
    if (size == 0) break;
  }
  secure_clear(buffer.data(), buffer.size());
}

void TerminalLines::add(SecretString& line, unsigned char c, std::size_t most) {
  // Past the bound the line is known to be too long: the rest of it is read and dropped.
  if (line.size() > most) return;
  line.push_back(static_cast<char>(c));
  show(line);
}

void TerminalLines::show(SecretString& line) {
  if (!show_typed_) return;
  widths_.push_back(0);
  ++held_;
  show_held(line, false);
}

void TerminalLines::show_held(SecretString& line, bool at_end) {
  while (held_ > 0) {
    const std::size_t first = line.size() - held_;
    const auto lead = static_cast<unsigned char>(line[first]);
    if (lead < 0x80) {
      if (is_control(lead)) {
        shown_ += '^';
        shown_ += static_cast<char>(lead ^ 0x40);
        widths_[first] = 2;
      } else {
        shown_ += static_cast<char>(lead);
        widths_[first] = 1;
      }
      --held_;
      continue;
    }
    const std::size_t length = utf8_length(lead);
    std::size_t fits = 1;
    while (length != 0 && fits < length && fits < held_ &&
           may_follow(lead, fits, static_cast<unsigned char>(line[first + fits])))
      ++fits;
    if (length != 0 && fits == length) {
      // A whole character: a C1 control is shown byte by byte, anything else as it is, in one column.
      const bool c1 = lead == 0xc2 && static_cast<unsigned char>(line[first + 1]) < 0xa0;
      for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(line[first + i]);
        if (c1) {
          show_escaped(shown_, byte);
        } else {
          shown_ += static_cast<char>(byte);
        }
        widths_[first + i] = c1 ? escaped_columns : i == 0 ? 1 : 0;
      }
      held_ -= length;
      continue;
    }
    // Still a beginning: it waits for the rest, unless nothing more can come.
    if (length != 0 && fits == held_ && !at_end) return;
    // Not part of a well-formed character: this byte alone, and the ones after it looked at again.
    show_escaped(shown_, lead);
    widths_[first] = escaped_columns;
    --held_;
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
    // The held bytes are the last ones: erased first, and never shown.
    held_ = 0;
    for (std::size_t i = from; i < line.size(); ++i) {
      for (std::size_t k = 0; k < widths_[i]; ++k)
        shown_ += "\b \b";
    }
    secure_clear(widths_.data() + from, widths_.size() - from);
    widths_.resize(from);
  }
  secure_clear(line.data() + from, line.size() - from);
  line.resize(from);
}

Result<TerminalLines::End> TerminalLines::read_line(SecretString& line, std::size_t most) {
  line.clear();
  widths_.clear();
  held_ = 0;
  // The end of a line: what is held is shown, as it will get no more bytes.
  const auto line_ends = [&] {
    show_held(line, true);
    secure_clear(widths_.data(), widths_.size());
    widths_.clear();
  };
  // Lines typed before the prompt first, each byte as it is: the terminal has already edited them.
  while (ahead_end_at_ < ahead_ends_.size()) {
    const Ahead ahead = ahead_ends_[ahead_end_at_++];
    const std::size_t body = ahead.how == Ahead::How::line ? ahead.end - 1 : ahead.end;
    for (; ahead_at_ < body; ++ahead_at_)
      add(line, static_cast<unsigned char>(ahead_[ahead_at_]), most);
    ahead_at_ = ahead.end;
    if (ahead_end_at_ == ahead_ends_.size()) {
      secure_clear(ahead_.data(), ahead_.capacity());
      ahead_.clear();
      ahead_ends_.clear();
      ahead_at_ = 0;
      ahead_end_at_ = 0;
    }
    if (ahead.how == Ahead::How::line) {
      line_ends();
      if (show_typed_) shown_ += '\n';
      flush_shown();
      return End::line;
    }
    if (ahead.how == Ahead::How::input && line.empty()) {
      flush_shown();
      return End::input;
    }
  }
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
      if (got == 0) {
        line_ends();
        flush_shown();
        return End::input;
      }
    }
    while (pending_at_ < pending_.size()) {
      const auto c = static_cast<unsigned char>(pending_[pending_at_++]);
      if (literal_next_) {
        literal_next_ = false;
      } else if (c == '\n' || is(c, VEOL) || is(c, VEOL2)) {
        line_ends();
        if (show_typed_) shown_ += '\n';
        flush_shown();
        return End::line;
      } else if (is(c, VEOF)) {
        if (line.empty()) {
          line_ends();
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
      add(line, c, most);
    }
  }
}

}  // namespace brak::app
