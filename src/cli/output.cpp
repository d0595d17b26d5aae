#include "cli/output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace brak::cli {

namespace {

// errno of the first failed write or flush of standard output; 0 while all went well.
int first_write_error = 0;

void note_failure() {
  if (first_write_error == 0) first_write_error = errno != 0 ? errno : EIO;
}

}  // namespace

void print(std::string_view text) {
  if (text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_failure();
}

void println(std::string_view text) {
  print(text);
  print("\n");
}

int finish_output(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) note_failure();
  if (first_write_error == 0) return status;
  const std::string line =
      std::string("error writing standard output: ") + std::strerror(first_write_error) + "\n";
  std::fflush(stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace brak::cli
