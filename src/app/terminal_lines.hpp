#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::app {

// Lines typed or pasted at a terminal, read without the terminal's own line editing, whose line holds at
// most 4095 bytes: the terminal is put in non-canonical mode and this reader does the editing itself,
// from the terminal's own characters (c_cc): VERASE erases the last character (a whole UTF-8 character
// when the terminal has IUTF8), VKILL the whole line, and with IEXTEN VWERASE the last word and VLNEXT
// takes the next byte as it is; VREPRINT is dropped; VEOF at the start of a line ends the input and is
// dropped elsewhere; a line feed, VEOL or VEOL2 ends a line. Carriage returns are turned into line feeds
// by the terminal as before (ICRNL). Interrupt, quit and suspend characters keep raising their signals.
//
// For the life of the object, the mode is the terminal's own with ICANON, ECHO and ECHONL off; typed
// text is shown by this reader when `show_typed` (control bytes as "^X", an erase as "\b \b"), else not
// at all. The mode from before is put back when the object ends, and by a signal before that: a stop
// signal (SIGTSTP, SIGTTIN, SIGTTOU) puts it back before the process stops, SIGCONT puts this reader's
// mode back and writes `prompt` to standard error again, and every catchable signal whose default action
// ends the process and whose action was the default puts the mode back before it ends the process.
// `prompt` is written to standard error once the mode is set. One reader at a time.
class TerminalLines {
 public:
  TerminalLines(int fd, bool show_typed, std::string_view prompt);
  ~TerminalLines();
  TerminalLines(const TerminalLines&) = delete;
  TerminalLines& operator=(const TerminalLines&) = delete;

  // The errno of a failure to set the mode; 0 when it is set.
  [[nodiscard]] int error() const { return error_; }

  enum class End { line, input };

  // The next line into `line` (emptied first), without its line feed: End::line when a line feed ended
  // it, End::input at the end of the input (VEOF at the start of a line, or a read of nothing), with what
  // was typed before it. A line longer than `most` bytes is read to its end and kept as its first
  // `most` + 1 bytes. Fails with "error reading standard input: " and the system's text.
  [[nodiscard]] Result<End> read_line(SecretString& line, std::size_t most);

 private:
  // Typed text as it is to be shown, kept until the next read or the end of a line.
  void show(unsigned char c);
  void flush_shown();
  // Cuts the line back to `from` bytes, taking what was shown of the rest off the screen.
  void erase_to(SecretString& line, std::size_t from);

  int fd_;
  bool show_typed_;
  int error_ = 0;
  bool literal_next_ = false;
  SecretString shown_{};
  SecretString pending_{};  // bytes read past the end of the last line
  std::size_t pending_at_ = 0;
};

}  // namespace brak::app
