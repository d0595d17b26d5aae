#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "expected_text.hpp"
#include "run_brak.hpp"

namespace brak::app::testing {
namespace {

const std::string pad(22, ' ');

std::string root_help_with(const std::string& help, const std::string& man, const std::string& comb) {
  return "Usage: brak [flags] [commands]\n\nFlags:\n  -p  -prime          \n      -help           " + help +
         "\n      -man            " + man + "\n\nCommands:\n  gen                 \n  comb                " +
         comb + "\n  help                " + help + "\n  man                 " + man + "\n";
}

TEST(Terminal, HelpIsLaidOutForTheWidthOfStandardOutput) {
  const std::string at_60 = root_help_with("Prints help information.", "Prints the auto-generated manpage.",
                                           "regenerate key from secrets (specify\n" + pad + "as arguments)");
  const std::string at_40 = root_help_with(
      "Prints help\n" + pad + "information.", "Prints the\n" + pad + "auto-generated\n" + pad + "manpage.",
      "regenerate key\n" + pad + "from secrets\n" + pad + "(specify as\n" + pad + "arguments)");
  struct Case {
    const char* what;
    Options options;
    std::string out;
  };
  const auto on_out = [](int columns, std::optional<std::string> term) {
    return Options{.env = {{"TERM", term}}, .terminal = Terminal{.stream = Stream::out, .columns = columns}};
  };
  const Case cases[] = {
      {"80 columns", on_out(80, "xterm"), root_help},
      {"74 columns", on_out(74, "xterm"), root_help},
      {"60 columns", on_out(60, "xterm"), at_60},
      {"40 columns", on_out(40, "xterm"), at_40},
      {"40 columns, TERM unset", on_out(40, std::nullopt), at_40},
      {"40 columns, TERM=dumb", on_out(40, "dumb"), root_help},
      {"20 columns: narrower than the name column", on_out(20, "xterm"), root_help},
      {"only standard error on a 40-column terminal",
       Options{.env = {{"TERM", "xterm"}}, .terminal = Terminal{.stream = Stream::err, .columns = 40}},
       root_help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_brak({"-help"}, c.options), (RunResult{.out = c.out, .err = "", .status = 0}));
  }
}

TEST(Terminal, LabelIsColouredOnATerminalStandardError) {
  const std::string coloured = "\x1b[91mcli execution error:\x1b[39m bad prime value abc\n";
  const std::string plain = "cli execution error: bad prime value abc\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    Stream terminal;
    std::string err;
  };
  const Case cases[] = {
      {"VCOLORS unset", {{"TERM", "xterm"}}, Stream::err, coloured},
      {"VCOLORS and TERM unset", {}, Stream::err, coloured},
      {"VCOLORS other text", {{"VCOLORS", "auto"}, {"TERM", "xterm"}}, Stream::err, coloured},
      {"TERM=dumb", {{"TERM", "dumb"}}, Stream::err, plain},
      {"VCOLORS=never", {{"VCOLORS", "never"}, {"TERM", "xterm"}}, Stream::err, plain},
      {"VCOLORS=always", {{"VCOLORS", "always"}, {"TERM", "dumb"}}, Stream::err, coloured},
      {"only standard output a terminal", {{"TERM", "xterm"}}, Stream::out, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = run_brak({"-p", "abc", "gen", "2", "3", "s"},
                                   {.env = c.env, .terminal = Terminal{.stream = c.terminal, .columns = 80}});
    EXPECT_EQ(run, (RunResult{.out = "", .err = c.err, .status = 1}));
  }
}

// One prompt and what is typed once the terminal shows it, or the signal then sent to the terminal's
// foreground process group. Echo is decided by the terminal's mode at the moment a byte arrives, so
// typing before the prompt would show it whatever the program does.
struct Exchange {
  std::string prompt{};
  std::string typed{};
  int signal = 0;
};

// What an interactive run left: everything the terminal showed (with its line feeds as "\r\n"),
// standard output, the exit status (128 + the signal), whether echo was on again afterwards and whether
// the terminal's whole mode was the one it had before the run.
struct TerminalRun {
  std::string screen{};
  std::string out{};
  int status = -1;
  bool echo_after = false;
  bool mode_kept = false;
};

void drain(int fd, std::string& text) {
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The job-control shell of a run: the program runs as a job in a process group of its own in the
// foreground of the controlling terminal `slave` (so that a stop signal stops it, as it would not in an
// orphaned group), with `io` (the same terminal, or another one) as its standard input and error. When
// the job stops, the shell takes the terminal, writes whether echo is on on `io`, puts back its own
// mode there (as a shell does for its own prompt), gives the terminal back and continues the job, as
// "fg" would; it ends with the job's status.
[[noreturn]] void job_shell(int slave, int io, int out, const std::vector<char*>& argv) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  termios shell_mode{};
  ::tcgetattr(io, &shell_mode);
  ::signal(SIGTTOU, SIG_IGN);
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(slave, ::getpid());
    // As a shell starts a job: every signal at its default action.
    ::signal(SIGTTOU, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(io, 0);
    ::dup2(out, 1);
    ::dup2(io, 2);
    ::setenv("VCOLORS", "never", 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out);
  ::setpgid(job, job);
  ::tcsetpgrp(slave, job);
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) != job) ::_exit(127);
    if (!WIFSTOPPED(status)) ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    ::tcsetpgrp(slave, ::getpgrp());
    termios mode{};
    ::tcgetattr(io, &mode);
    const std::string note = (mode.c_lflag & ECHO) != 0 ? "[stopped, echo on]\n" : "[stopped, echo off]\n";
    static_cast<void>(::write(io, note.data(), note.size()));
    ::tcsetattr(io, TCSANOW, &shell_mode);
    ::tcsetpgrp(slave, job);
    ::kill(-job, SIGCONT);
  }
}

// How the terminal of a run is set up: text typed before the program starts (so before any prompt),
// the terminal in UTF-8 mode (IUTF8), and whether it is the program's controlling terminal (when not,
// the controlling one is a second terminal, which only the signals of the script go through).
struct TerminalSetup {
  std::string typed_before{};
  bool utf8 = false;
  bool controlling = true;
};

// The program with a pseudo-terminal in its default mode (canonical, echo on) as its controlling
// terminal, standard input and standard error, as from an interactive shell; standard output a pipe.
TerminalRun run_at_terminal(const std::vector<std::string>& arguments, const std::vector<Exchange>& script,
                            const TerminalSetup& setup = {}) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
  int out_pipe[2] = {-1, -1};
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
    return run;
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  int control_master = master;
  int control_slave = slave;
  if (!setup.controlling) {
    if (::openpty(&control_master, &control_slave, nullptr, nullptr, &size) != 0) return run;
    ::fcntl(control_master, F_SETFD, FD_CLOEXEC);
  }
  if (setup.utf8) {
    termios utf8{};
    ::tcgetattr(slave, &utf8);
    utf8.c_iflag |= IUTF8;
    ::tcsetattr(slave, TCSANOW, &utf8);
  }
  termios mode_before{};
  ::tcgetattr(slave, &mode_before);
  if (!setup.typed_before.empty()) {
    EXPECT_EQ(::write(master, setup.typed_before.data(), setup.typed_before.size()),
              static_cast<ssize_t>(setup.typed_before.size()));
  }
  std::vector<std::string> argv_text = program_arguments(arguments);
  const std::vector<char*> argv = c_strings(argv_text);
  const pid_t pid = ::fork();
  if (pid == 0) job_shell(control_slave, slave, out_pipe[1], argv);
  ::close(out_pipe[1]);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  std::size_t step = 0;
  std::size_t seen = 0;
  std::string unsent;  // typed text the terminal has not taken yet
  std::size_t sent = 0;
  int wait_status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd polled[2] = {{.fd = master, .events = POLLIN, .revents = 0},
                        {.fd = out_pipe[0], .events = POLLIN, .revents = 0}};
    ::poll(polled, 2, 20);
    drain(master, run.screen);
    drain(out_pipe[0], run.out);
    for (; step < script.size() && sent == unsent.size(); ++step) {
      const std::size_t found = run.screen.find(script[step].prompt, seen);
      if (found == std::string::npos) break;
      seen = found + script[step].prompt.size();
      if (script[step].signal != 0) {
        if (const pid_t job = ::tcgetpgrp(control_master); job > 1) ::kill(-job, script[step].signal);
      } else {
        unsent = script[step].typed;
        sent = 0;
      }
    }
    if (sent < unsent.size()) {
      const ssize_t put = ::write(master, unsent.data() + sent, unsent.size() - sent);
      if (put > 0) sent += static_cast<std::size_t>(put);
    }
    if (::waitpid(pid, &wait_status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      if (const pid_t job = ::tcgetpgrp(control_master); job > 1) ::kill(-job, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      break;
    }
  }
  drain(master, run.screen);
  ::fcntl(out_pipe[0], F_SETFL, 0);
  drain(out_pipe[0], run.out);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  termios mode{};
  run.echo_after = ::tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  run.mode_kept = same_mode(mode, mode_before);
  ::close(master);
  ::close(slave);
  if (!setup.controlling) {
    ::close(control_master);
    ::close(control_slave);
  }
  ::close(out_pipe[0]);
  return run;
}

TEST(Terminal, GenAsksForTheSecretWithEchoOff) {
  const std::string secret = "typed where nobody sees it";
  const TerminalRun run = run_at_terminal({"gen", "2", "3", "-"}, {{"Secret: ", secret + "\n"}});
  // The prompt, then the line feed that echo did not show; never the secret.
  EXPECT_EQ(run.screen, "Secret: \r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.echo_after);
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(run_brak({"comb"}, {.input = lines[0] + "\n" + lines[2] + "\n"}),
            (RunResult{.out = secret + "\n", .err = "", .status = 0}));
}

TEST(Terminal, EchoComesBackOnEveryWayOut) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<Exchange> script;
    std::string screen;
    int status;
  };
  const Case cases[] = {
      {"a secret ending in a zero byte",
       {"gen", "2", "3", "-"},
       {{"Secret: ", std::string("abc\0\n", 5)}},
       "Secret: \r\ncli execution error: secret ends in a zero byte, which shares cannot keep\r\n",
       1},
      {"an empty secret",
       {"gen", "2", "3", "-"},
       {{"Secret: ", "\n"}},
       "Secret: \r\ncli execution error: invalid share \r\n",
       1},
      {"end of input at once",
       {"gen", "2", "3", "-"},
       {{"Secret: ", "\x04"}},
       "Secret: \r\ncli execution error: invalid share \r\n",
       1},
      // The interrupt character kills the program with SIGINT, after it has put the mode back.
      {"an interrupt", {"gen", "2", "3", "-"}, {{"Secret: ", "\x03"}}, "Secret: ", 128 + SIGINT},
      // A request that is refused anyway asks for nothing.
      {"a refused request", {"gen", "3", "2", "-"}, {}, "cli execution error: 3 can't exceed 2\r\n", 1},
      {"a bad prime text",
       {"-p", "x", "gen", "2", "3", "-"},
       {},
       "cli execution error: bad prime value x\r\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalRun run = run_at_terminal(c.args, c.script);
    EXPECT_EQ(run.screen.substr(0, c.screen.size()), c.screen);
    if (c.status != 128 + SIGINT) {
      EXPECT_EQ(run.screen, c.screen);
    }
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.echo_after);
  }
}

TEST(Terminal, CombAsksForShareLinesWithEchoOn) {
  const RunResult made = run_brak({"gen", "2", "3", "from the keyboard"});
  const std::vector<std::string> lines = lines_of(made.out);
  ASSERT_EQ(lines.size(), 3u);
  const std::string prompt = "Enter share lines, then an empty line:\r\n";
  struct Case {
    const char* what;
    std::string typed;
    std::string screen_after_prompt;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"two lines and an empty one", lines[0] + "\n" + lines[1] + "\n\n",
       lines[0] + "\r\n" + lines[1] + "\r\n\r\n", "from the keyboard\n", 0},
      {"a line of blanks ends them too", lines[1] + "\n  " + lines[2] + "\n \t\n",
       lines[1] + "\r\n  " + lines[2] + "\r\n \t\r\n", "from the keyboard\n", 0},
      {"end of input after the lines", lines[2] + "\n" + lines[0] + "\n\x04",
       lines[2] + "\r\n" + lines[0] + "\r\n", "from the keyboard\n", 0},
      {"an empty line at once", "\n", "\r\ncli execution error: no share given\r\n", "", 1},
      {"end of input at once", "\x04", "cli execution error: no share given\r\n", "", 1},
      // A typed line that is not a share is refused, and the reading goes on.
      {"a bad line is typed again",
       "x\n" + lines[0].substr(0, 87) + "\n" + lines[0] + "\n" + lines[1] + "\n\n",
       "x\r\nnot a share line; enter it again\r\n" + lines[0].substr(0, 87) +
           "\r\nnot a share line; enter it again\r\n" + lines[0] + "\r\n" + lines[1] + "\r\n\r\n",
       "from the keyboard\n", 0},
      {"only bad lines", "x\n\n",
       "x\r\nnot a share line; enter it again\r\n\r\ncli execution error: no share given\r\n", "", 1},
      // The erase character takes back what it erases, on the screen too.
      {"an erased character", lines[0] + "Z\x7f\n" + lines[2] + "\n\n",
       lines[0] + "Z\b \b\r\n" + lines[2] + "\r\n\r\n", "from the keyboard\n", 0},
      // Nothing typed or pasted reaches the terminal as a command: C0 controls are "^X", each byte of a
      // C1 control (a CSI here, as UTF-8 and as a raw byte) and of what is not UTF-8 is "\xHH".
      {"controls are shown, never sent",
       "\x1b[1m\xc2\x9b"
       "31m\x9b\xc3\xa9\xc2\xa0\xff\xe2\x82\n\n",
       "^[[1m\\xc2\\x9b31m\\x9b\xc3\xa9\xc2\xa0\\xff\\xe2\\x82\r\nnot a share line; enter it again\r\n\r\n"
       "cli execution error: no share given\r\n",
       "", 1},
      {"an erased escape takes back its four columns", lines[0] + "\x9b\x7f\n" + lines[2] + "\n\n",
       lines[0] + "\\x9b\b \b\b \b\b \b\b \b\r\n" + lines[2] + "\r\n\r\n", "from the keyboard\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalRun run = run_at_terminal({"comb"}, {{prompt, c.typed}});
    EXPECT_EQ(run.screen, prompt + c.screen_after_prompt);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
  }
  // The prime text is checked before the prompt.
  const TerminalRun bad_prime = run_at_terminal({"-p", "x", "comb"}, {});
  EXPECT_EQ(bad_prime.screen, "cli execution error: bad prime value x\r\n");
  EXPECT_EQ(bad_prime.status, 1);
}

// Printable text of `size` bytes: what a paste of a long key would bring.
std::string pasted_text(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string text(size, ' ');
  for (char& c : text)
    c = static_cast<char>(' ' + random() % 95);
  return text;
}

// The secret that lines 1 and 3 of a 2-of-3 split rebuild.
std::string rebuilt(const std::string& out) {
  const std::vector<std::string> lines = lines_of(out);
  if (lines.size() != 3) return std::to_string(lines.size()) + " lines";
  const RunResult run = run_brak({"comb"}, {.input = lines[0] + "\n" + lines[2] + "\n"});
  return run.status == 0 && run.out.ends_with('\n') ? run.out.substr(0, run.out.size() - 1) : run.err;
}

// A terminal keeps at most 4095 bytes of a line in its own editing; a pasted secret is read whole.
TEST(Terminal, APastedSecretIsKeptWhole) {
  for (const std::size_t size : {std::size_t{4095}, std::size_t{6000}, std::size_t{100000}}) {
    SCOPED_TRACE(size);
    const std::string secret = pasted_text(size, size);
    const TerminalRun run = run_at_terminal({"gen", "2", "3", "-"}, {{"Secret: ", secret + "\n"}});
    EXPECT_EQ(run.screen, "Secret: \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.mode_kept);
    EXPECT_EQ(rebuilt(run.out), secret);
  }
}

// Share lines longer than a terminal's 4095-byte line are read whole at comb's prompt too.
TEST(Terminal, LongShareLinesAtCombsPromptAreKeptWhole) {
  const std::string secret = pasted_text(3000, 3);
  const std::vector<std::string> lines = lines_of(run_brak({"gen", "2", "3", secret}).out);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_GT(lines[0].size(), 8000u);
  const std::string prompt = "Enter share lines, then an empty line:\r\n";
  const TerminalRun run = run_at_terminal({"comb"}, {{prompt, lines[2] + "\n" + lines[0] + "\n\n"}});
  EXPECT_EQ(run.screen, prompt + lines[2] + "\r\n" + lines[0] + "\r\n\r\n");
  EXPECT_EQ(run.out, secret + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.mode_kept);
}

// The terminal's erase, kill and word-erase characters (DEL, ^U and ^W here) edit what is typed.
TEST(Terminal, TypingIsEditedWithTheTerminalsCharacters) {
  struct Case {
    const char* what;
    std::string typed;
    std::string secret;
    bool utf8 = false;
  };
  const Case cases[] = {
      {"erase", "abcd\x7f\x7fX\n", "abX"},
      // In UTF-8 mode an erase takes a whole character; otherwise one byte, as the terminal does.
      {"erase of a UTF-8 character in UTF-8 mode",
       "a\xc3\xa9\x7f"
       "b\n",
       "ab", true},
      {"erase of a four-byte character in UTF-8 mode",
       "a\xf0\x9f\x94\x91\x7f"
       "b\n",
       "ab", true},
      {"erase of a UTF-8 character's last byte otherwise",
       "a\xc3\xa9\x7f"
       "b\n",
       "a\xc3"
       "b"},
      {"erase past the start",
       "a\x7f\x7f\x7f"
       "b\n",
       "b"},
      {"kill", "wrong line\x15right\n", "right"},
      {"word erase", "hello wrold\x17world\n", "hello world"},
      {"word erase over blanks", "one two  \x17three\n", "one three"},
      {"literal next",
       "a\x16\x7f"
       "b\n",
       "a\x7f"
       "b"},
      {"end of input mid-line is dropped",
       "ab\x04"
       "c\n",
       "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalRun run = run_at_terminal({"gen", "2", "3", "-"}, {{"Secret: ", c.typed}},
                                            {.typed_before = {}, .utf8 = c.utf8});
    EXPECT_EQ(run.screen, "Secret: \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(rebuilt(run.out), c.secret);
  }
}

// Ctrl-Z at the prompt: while stopped the terminal is as it was (echo on for the shell); once continued
// echo is off again and the prompt is written again, so what is typed then stays off the screen.
TEST(Terminal, AStopAtThePromptKeepsWhatIsTypedAfterwardsHidden) {
  const std::string secret = "typed after fg";
  const TerminalRun run =
      run_at_terminal({"gen", "2", "3", "-"}, {{"Secret: ", "half \x1a"}, {"Secret: ", secret + "\n"}});
  EXPECT_EQ(run.screen, "Secret: [stopped, echo on]\r\nSecret: \r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.mode_kept);
  // The stop drops what was typed before it, as the terminal's suspend character does.
  EXPECT_EQ(rebuilt(run.out), secret);

  const RunResult made = run_brak({"gen", "2", "3", "stopped while typing shares"});
  const std::vector<std::string> lines = lines_of(made.out);
  ASSERT_EQ(lines.size(), 3u);
  const std::string prompt = "Enter share lines, then an empty line:\r\n";
  const TerminalRun comb =
      run_at_terminal({"comb"}, {{prompt, "\x1a"}, {prompt, lines[1] + "\n" + lines[0] + "\n\n"}});
  EXPECT_EQ(comb.screen,
            "Enter share lines, then an empty line:\r\n[stopped, echo on]\r\n"
            "Enter share lines, then an empty line:\r\n" +
                lines[1] + "\r\n" + lines[0] + "\r\n\r\n");
  EXPECT_EQ(comb.out, "stopped while typing shares\n");
  EXPECT_TRUE(comb.mode_kept);
}

// SIGSTOP, which no handler sees, leaves the reader's mode on the terminal; the shell puts back its own
// while the job is stopped. Once continued, echo is off again and the prompt is shown again; also when
// the terminal is not the controlling one (a stop signal sent to the job, then SIGCONT).
TEST(Terminal, AfterAnyStopEchoIsOffAgainAndThePromptShownAgain) {
  const std::string secret = "typed after the stop";
  struct Case {
    const char* what;
    int signal;
    bool controlling;
    std::string note;
  };
  const Case cases[] = {
      {"SIGSTOP", SIGSTOP, true, "[stopped, echo off]"},
      {"SIGTTOU, another terminal in control", SIGTTOU, false, "[stopped, echo on]"},
      {"SIGSTOP, another terminal in control", SIGSTOP, false, "[stopped, echo off]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalRun run =
        run_at_terminal({"gen", "2", "3", "-"}, {{"Secret: ", "", c.signal}, {"Secret: ", secret + "\n"}},
                        {.typed_before = {}, .utf8 = false, .controlling = c.controlling});
    EXPECT_EQ(run.screen, "Secret: " + c.note + "\r\nSecret: \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.mode_kept);
    EXPECT_EQ(rebuilt(run.out), secret);
  }
}

// comb reads share lines typed before its prompt appeared, and a Ctrl-D typed then at the start of a
// line, as if they were typed after it; gen's hidden prompt drops what was typed before it.
TEST(Terminal, TypedAheadIsReadAsIfTypedAfterAtCombsPromptOnly) {
  const std::vector<std::string> lines = lines_of(run_brak({"gen", "2", "3", "typed ahead"}).out);
  ASSERT_EQ(lines.size(), 3u);
  const std::string prompt = "Enter share lines, then an empty line:\r\n";
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"lines and the end of input", lines[0] + "\n" + lines[2] + "\n\x04", "", "typed ahead\n", 0},
      {"lines and an empty line", lines[1] + "\n" + lines[0] + "\n\n", "", "typed ahead\n", 0},
      {"a line, then one after the prompt", lines[2] + "\n", lines[1] + "\n\n", "typed ahead\n", 0},
      {"half a line, ended after the prompt", lines[2] + "\n" + lines[0].substr(0, 50),
       lines[0].substr(50) + "\n\x04", "typed ahead\n", 0},
      {"a Ctrl-D mid-line is dropped",
       lines[2] + "\n" + lines[0].substr(0, 50) + "\x04" + lines[0].substr(50) + "\n", "\n", "typed ahead\n",
       0},
      {"the end of input alone", "\x04", "", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Exchange> script;
    if (!c.after.empty()) script.push_back({prompt, c.after});
    const TerminalRun run = run_at_terminal({"comb"}, script, {.typed_before = c.before});
    EXPECT_NE(run.screen.find(prompt), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find("^@"), std::string::npos) << run.screen;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.mode_kept);
  }
  const std::string secret = "typed after the prompt";
  const TerminalRun gen = run_at_terminal({"gen", "2", "3", "-"}, {{"Secret: ", secret + "\n"}},
                                          {.typed_before = "typed before\n"});
  EXPECT_EQ(gen.status, 0);
  EXPECT_EQ(rebuilt(gen.out), secret);
}

// A signal that ends the program at a prompt leaves the terminal's mode as it found it.
TEST(Terminal, ASignalAtThePromptLeavesTheTerminalAsItWas) {
  std::vector<int> signals{SIGUSR1, SIGALRM, SIGTERM, SIGHUP, SIGPIPE, SIGUSR2, SIGQUIT, SIGRTMIN + 3};
  // A sanitizer build has a handler of its own for SIGSEGV, which is then left to it.
  if (!sanitized) signals.push_back(SIGSEGV);
  for (const int signal : signals) {
    for (const bool secret : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "signal " << signal << (secret ? " at Secret: " : " at comb"));
      const TerminalRun run =
          secret ? run_at_terminal({"gen", "2", "3", "-"}, {{"Secret: ", "", signal}})
                 : run_at_terminal({"comb"}, {{"Enter share lines, then an empty line:\r\n", "", signal}});
      EXPECT_EQ(run.status, 128 + signal);
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(run.mode_kept);
    }
  }
}

// Long work shows a progress line on a terminal's standard error, erased when the work ends, and nothing
// when standard error is a pipe; standard output holds the lines or the secret alone.
TEST(Terminal, LongWorkShowsAProgressLineOnATerminalOnly) {
  // A second or more of work each way in a Release build; the sanitizers, and an unoptimised build, slow
  // the same work some twentyfold. Work that a faster build or machine ends before the line is due (half
  // a second) shows nothing, so the secret is doubled until gen runs long enough to show it.
#if defined(__OPTIMIZE__)
  constexpr bool unoptimised = false;
#else
  constexpr bool unoptimised = true;
#endif
  std::size_t size = sanitized || unoptimised ? 24000 : 150000;
  std::string secret;
  RunResult made;
  for (int tries = 0; tries < 4; ++tries, size *= 2) {
    secret = pasted_text(size, 7);
    made = run_brak({"gen", "-r", "100", "100", "-"},
                    Options{.input = secret, .terminal = Terminal{.stream = Stream::err}});
    if (made.status != 0 || made.err.starts_with("\rgen: ")) break;
  }
  EXPECT_EQ(made.status, 0);
  const std::vector<std::string> lines = lines_of(made.out);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_TRUE(made.err.starts_with("\rgen: ")) << made.err.substr(0, 80);
  // The last thing written is the erasing: spaces over the line, and the cursor back at its start.
  const std::size_t erase = made.err.find_last_not_of(' ', made.err.size() - 2);
  EXPECT_TRUE(made.err.ends_with("\r") && erase != std::string::npos && made.err[erase] == '\r');

  std::string input;
  for (const std::string& line : lines)
    input += line + "\n";
  const RunResult rebuilt =
      run_brak({"comb", "-r"}, {.input = input, .terminal = Terminal{.stream = Stream::err}});
  EXPECT_EQ(rebuilt.out, secret);
  EXPECT_TRUE(rebuilt.err.starts_with("\rcomb: ")) << rebuilt.err.substr(0, 80);

  // On a pipe: nothing at all.
  EXPECT_EQ(run_brak({"comb", "-r"}, {.input = input}), (RunResult{.out = secret, .err = "", .status = 0}));
}

}  // namespace
}  // namespace brak::app::testing
