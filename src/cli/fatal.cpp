#include "cli/fatal.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/output.hpp"

namespace brak::cli {

void exit_process(int status) {
  // A refusal already reports itself; only an answer that looked like a success is turned into a
  // failure by lost output.
  const int final_status = status == 0 ? finish_output(0) : (static_cast<void>(std::fflush(stdout)), status);
  std::fflush(stderr);
  std::exit(final_status);
}

void eprintln(std::string_view message) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void eprintln_exit(std::string_view message) {
  eprintln(message);
  exit_process(1);
}

}  // namespace brak::cli
