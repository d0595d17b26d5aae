#include "app/share_input.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brak::app {

std::vector<std::string> split_share_lines(std::string_view text) {
  constexpr std::string_view white_space = " \t\r\v\f";
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t stop = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, stop - start);
    const auto first = line.find_first_not_of(white_space);
    if (first != std::string_view::npos) {
      const auto last = line.find_last_not_of(white_space);
      lines.emplace_back(line.substr(first, last - first + 1));
    }
    start = stop + 1;
  }
  return lines;
}

Result<std::vector<std::string>> read_share_lines(int fd) {
  if (::isatty(fd) == 1) return std::vector<std::string>{};
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EBADF && text.empty()) {
      // No standard input at all (a closed descriptor) holds no share.
      break;
    } else {
      return fail(std::string("error reading standard input: ") + std::strerror(errno));
    }
  }
  return split_share_lines(text);
}

}  // namespace brak::app
