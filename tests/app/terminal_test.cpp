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

// One prompt and what is typed once the terminal shows it. Echo is decided by the terminal's mode at the
// moment a byte arrives, so typing before the prompt would show it whatever the program does.
struct Exchange {
  std::string prompt{};
  std::string typed{};
};

// What an interactive run left: everything the terminal showed (with its line feeds as "\r\n"),
// standard output, the exit status (128 + the signal), and whether echo was on again afterwards.
struct TerminalRun {
  std::string screen{};
  std::string out{};
  int status = -1;
  bool echo_after = false;
};

void drain(int fd, std::string& text) {
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
}

// The program with a pseudo-terminal in its default mode (canonical, echo on) as its controlling
// terminal, standard input and standard error, as from an interactive shell; standard output a pipe.
TerminalRun run_at_terminal(const std::vector<std::string>& arguments, const std::vector<Exchange>& script) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
  int out_pipe[2] = {-1, -1};
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
    return run;
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  std::vector<std::string> argv_text = program_arguments(arguments);
  const std::vector<char*> argv = c_strings(argv_text);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(slave, 2);
    ::setenv("VCOLORS", "never", 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  std::size_t step = 0;
  std::size_t seen = 0;
  int wait_status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd polled[2] = {{.fd = master, .events = POLLIN, .revents = 0},
                        {.fd = out_pipe[0], .events = POLLIN, .revents = 0}};
    ::poll(polled, 2, 20);
    drain(master, run.screen);
    drain(out_pipe[0], run.out);
    for (; step < script.size(); ++step) {
      const std::size_t found = run.screen.find(script[step].prompt, seen);
      if (found == std::string::npos) break;
      seen = found + script[step].prompt.size();
      static_cast<void>(::write(master, script[step].typed.data(), script[step].typed.size()));
    }
    if (::waitpid(pid, &wait_status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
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
  ::close(master);
  ::close(slave);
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
      {"a bad line ends the reading", "x\n", "x\r\ncli execution error: invalid share\r\n", "", 1},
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

}  // namespace
}  // namespace brak::app::testing
