#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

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
// text is shown by this reader when `show_typed`, else not at all. Shown, a C0 control or DEL is "^X";
// each byte of a C1 control (0xc2 0x80 to 0xc2 0x9f) and each byte that is not part of well-formed UTF-8
// is "\xHH", as echoed text is in messages, so that nothing typed or pasted reaches the terminal as a
// command; an erase takes back the columns of what it erases ("\b \b" each). The mode from before is
// put back when the object ends, and by a signal before that: a stop signal (SIGTSTP, SIGTTIN, SIGTTOU)
// puts it back before the process stops, SIGCONT (after any stop, SIGSTOP's too, during which a shell
// may have set a mode of its own) puts this reader's mode back and writes `prompt` to standard error
// again, also when the terminal is not the process's controlling terminal; every catchable signal whose
// default action ends the process and whose action was the default (or, for SIGPIPE, the one of
// catch_broken_pipe, for a SIGPIPE from another process) puts the mode back before it ends the process.
// `prompt` is written to standard error once the mode is set.
//
// What was typed before the prompt: with `show_typed` the lines the terminal already holds whole, and a
// VEOF at the start of a line among them, are read exactly as if typed after the prompt (they are taken
// in the terminal's own mode first, where leaving it would turn that VEOF into a NUL byte); a hidden
// reader drops everything typed before its prompt, as the terminal does when echo goes off. One reader
// at a time.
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
  // Typed text as it is to be shown, kept until the next read or the end of a line. A byte that may
  // begin a UTF-8 character is held, unshown, until the character is whole or cannot be (at_end: the
  // line ends, so a character begun is not finished).
  void show(SecretString& line);
  void show_held(SecretString& line, bool at_end);
  void flush_shown();
  // Takes the whole lines that the terminal holds in its own mode (show_typed only).
  void take_typed_ahead();
  // A byte of the line as typed; false past `most`.
  void add(SecretString& line, unsigned char c, std::size_t most);
  // Cuts the line back to `from` bytes, taking what was shown of the rest off the screen.
  void erase_to(SecretString& line, std::size_t from);

  int fd_;
  bool show_typed_;
  int error_ = 0;
  bool literal_next_ = false;
  SecretString shown_{};
  SecretBytes widths_{};    // the columns shown for each byte of the line (show_typed only)
  std::size_t held_ = 0;    // how many of the line's last bytes are held, unshown
  SecretString pending_{};  // bytes read past the end of the last line
  std::size_t pending_at_ = 0;
  // Lines typed before the prompt, taken in the terminal's own mode: their bytes, taken as they are, and
  // where each ends (a line end, or a VEOF: mid-line it ends a part of a line, alone the input).
  struct Ahead {
    std::size_t end;
    enum class How { line, part, input } how;
  };
  SecretString ahead_{};
  std::vector<Ahead> ahead_ends_{};
  std::size_t ahead_at_ = 0;
  std::size_t ahead_end_at_ = 0;
};

}  // namespace brak::app
