#include "cli/output.hpp"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/secret_memory.hpp"

namespace brak::cli {

namespace {

// errno of the first failed write or flush of standard output; 0 while all went well.
int first_write_error = 0;
// Whether EPIPE goes unreported (quiet_on_broken_pipe).
bool broken_pipe_is_quiet = false;

void note_failure() {
  if (first_write_error == 0) first_write_error = errno != 0 ? errno : EIO;
}

// Standard output's buffer: ours rather than the C library's, so that what it held (a rebuilt secret)
// can be cleared once it is written. Line-buffered at a terminal, as the library would choose.
char output_buffer[65536];
bool buffer_installed = false;
// How far into the buffer anything can have been written: the C library fills it from its start after
// every flush, so no more of it than the bytes handed to it so far. A short run clears a few hundred
// bytes instead of faulting in sixteen pages only to clear them.
std::size_t output_reach = 0;

void install_buffer() {
  if (buffer_installed) return;
  buffer_installed = true;
  static_cast<void>(std::setvbuf(stdout, output_buffer, ::isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF,
                                 sizeof output_buffer));
}

}  // namespace

void print(std::string_view text) {
  if (text.empty()) return;
  install_buffer();
  output_reach = text.size() < sizeof output_buffer - output_reach ? output_reach + text.size()
                                                                    : sizeof output_buffer;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_failure();
}

void println(std::string_view text) {
  print(text);
  print("\n");
}

void println_all(std::span<const std::string_view> lines) {
  errno = 0;
  if (std::fflush(stdout) != 0) note_failure();
  static constexpr char line_feed = '\n';
  std::vector<iovec> parts;
  parts.reserve(2 * lines.size());
  for (const std::string_view line : lines) {
    parts.push_back(iovec{.iov_base = const_cast<char*>(line.data()), .iov_len = line.size()});
    parts.push_back(iovec{.iov_base = const_cast<char*>(&line_feed), .iov_len = 1});
  }
  std::size_t at = 0;
  while (at < parts.size() && first_write_error == 0) {
    const int count = static_cast<int>(std::min<std::size_t>(parts.size() - at, IOV_MAX));
    const ssize_t written = ::writev(STDOUT_FILENO, parts.data() + at, count);
    if (written < 0) {
      if (errno != EINTR) note_failure();
      continue;
    }
    if (written == 0) {
      errno = 0;
      note_failure();
      break;
    }
    // Past the parts written whole, then into the one written in part.
    auto left = static_cast<std::size_t>(written);
    while (at < parts.size() && left >= parts[at].iov_len) {
      left -= parts[at].iov_len;
      ++at;
    }
    if (left > 0) {
      parts[at].iov_base = static_cast<char*>(parts[at].iov_base) + left;
      parts[at].iov_len -= left;
    }
  }
}

int finish_output(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) note_failure();
  // Everything has been handed to the system (or is lost): the buffer holds nothing still to write.
  secure_clear(output_buffer, output_reach);
  if (first_write_error == 0) return status;
  if (first_write_error == EPIPE && broken_pipe_is_quiet) return 1;
  const std::string line =
      std::string("error writing standard output: ") + std::strerror(first_write_error) + "\n";
  std::fflush(stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 1;
}

void quiet_on_broken_pipe() {
  broken_pipe_is_quiet = true;
}

}  // namespace brak::cli
