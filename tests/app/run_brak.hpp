#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brak::app::testing {

// Whether the program and the tests are built with the sanitizers, which make integer work some five
// times slower and reserve terabytes of address space for their shadow memory.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

// What one run of the built program left: both streams byte for byte and the exit status (128 + the
// signal number when a signal ended it).
struct RunResult {
  std::string out{};
  std::string err{};
  int status = -1;
};

inline bool operator==(const RunResult& a, const RunResult& b) {
  return a.out == b.out && a.err == b.err && a.status == b.status;
}

void PrintTo(const RunResult& run, std::ostream* os);

// A pseudo-terminal of the given size in place of one standard descriptor (output is read raw, without
// line-feed translation).
enum class Stream { in, out, err };
struct Terminal {
  Stream stream = Stream::out;
  int columns = 80;
  int rows = 24;
};

struct Options {
  // Applied over the test's environment, from which "VCOLORS" and "TERM" are first removed; a value
  // of nullopt unsets the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  // Fed to standard input through a pipe; without it standard input is /dev/null.
  std::optional<std::string> input{};
  // A file opened for reading as standard input (such as /dev/zero or a FIFO) in place of the above.
  std::optional<std::string> input_path{};
  // The address-space limit of the program (RLIMIT_AS, as prlimit --as sets it), in bytes; not applied
  // in a sanitized build.
  std::optional<unsigned long> address_space{};
  std::optional<Terminal> terminal{};
  // The file-size limit of the program (RLIMIT_FSIZE, as prlimit --fsize sets it), in bytes.
  std::optional<unsigned long> file_size{};
  // A file opened for writing as standard output (such as /dev/full) in place of the pipe.
  std::optional<std::string> output_path{};
};

// Runs the program with `arguments` after its path, which is the first element of the argument vector.
RunResult run_brak(const std::vector<std::string>& arguments, const Options& options = {});

// The argument vector of a run: the program's path, then `arguments`.
std::vector<std::string> program_arguments(const std::vector<std::string>& arguments);

// The null-terminated array of pointers that execve takes, into `texts`, which must outlive it.
std::vector<char*> c_strings(std::vector<std::string>& texts);

// The environment of a run: the test's own without "VCOLORS" and "TERM", then options.env applied.
std::vector<std::string> environment(const Options& options);

// Splits the text at line feeds; a trailing line feed ends the last line.
std::vector<std::string> lines_of(const std::string& text);

// "comb" and `count` of the share lines, the first of them one that does not begin with "-": about one
// line in 64 does, and as the first argument it would be read as a flag. Lines that do go after it.
std::vector<std::string> comb_arguments(const std::vector<std::string>& lines, std::size_t count);

}  // namespace brak::app::testing
