#include "app/share_input.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/input_limits.hpp"
#include "app/prompt.hpp"
#include "app/terminal_lines.hpp"
#include "engine/prime.hpp"
#include "engine/share_bytes.hpp"
#include "engine/share_points.hpp"
#include "engine/share_text.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::app {

namespace {

using Byte = engine::ShareByte;

// The class of every byte read (a line's text, a blank stripped from both ends of a line, the line feed),
// decided without a table indexed by the byte.
Byte kind(char c) {
  return engine::classify_share_byte(c);
}

// Share lines taken a block at a time. A line's text runs from its first to its last byte that is not
// blank; each complete chunk of that text is decoded at once, so a line that cannot be a share is known
// as soon as its first bad chunk (or its byte max_share_line + 1) has come. Blanks after the text are
// held back until a later byte shows that they are inside it; a run of them too long to keep could only
// make the line too long, so beyond that bound they are counted, not kept. The chunks go to a collector
// of points (engine/share_points.hpp), which decides whether each is valid.
template <typename Points>
class ShareLines {
 public:
  enum class Taken { more, invalid };

  explicit ShareLines(Points& points) : points_(points) {}

  // invalid as soon as the line being read cannot be a share.
  [[nodiscard]] Taken take(std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
      if (!started_) {
        // Blanks and empty lines before a line's text: nothing to keep.
        while (at < end && kind(*at) != Byte::text)
          ++at;
        if (at == end) break;
      }
      const Byte first = kind(*at);
      const char* stop = at + 1;
      while (stop < end && kind(*stop) == first)
        ++stop;
      const std::string_view run(at, static_cast<std::size_t>(stop - at));
      at = stop;
      if (first == Byte::text) {
        if (!take_text(run)) return Taken::invalid;
      } else if (first == Byte::blank) {
        hold_blanks(run);
      } else {
        // The first line feed ends a line with text; any further one ends an empty line.
        if (!end_line()) return Taken::invalid;
      }
    }
    return Taken::more;
  }

  // Ends the last line, which needs no line feed. False when it cannot be a share.
  [[nodiscard]] bool finish() { return end_line(); }

 private:
  void hold_blanks(std::string_view run) {
    // Blanks before a line's text are dropped.
    if (!started_) return;
    blank_run_ += run.size();
    if (length_ + blank_run_ <= max_share_line) blanks_.append(run);
  }

  bool take_text(std::string_view run) {
    if (blank_run_ != blanks_.size()) return false;
    if (!append(blanks_)) return false;
    blanks_.clear();
    blank_run_ = 0;
    started_ = true;
    return append(run);
  }

  bool append(std::string_view text) {
    if (text.size() > max_share_line - length_) return false;
    length_ += text.size();
    while (!text.empty()) {
      const std::size_t part = std::min(text.size(), engine::chunk_width - chunk_.size());
      chunk_.append(text.substr(0, part));
      text.remove_prefix(part);
      if (chunk_.size() < engine::chunk_width) break;
      if (!points_.add_chunk(chunk_)) return false;
      chunk_.clear();
    }
    return true;
  }

  bool end_line() {
    blanks_.clear();
    blank_run_ = 0;
    if (!started_) return true;
    // A text that is no whole number of chunks: its length is not a multiple of 88.
    if (!chunk_.empty()) return false;
    points_.end_line();
    started_ = false;
    length_ = 0;
    return true;
  }

  Points& points_;
  SecretString chunk_{};  // the line's text since its last complete chunk: a y field is secret
  std::string blanks_{};
  std::size_t blank_run_ = 0;
  std::size_t length_ = 0;  // the line's text so far, held-back blanks not counted
  bool started_ = false;    // whether the line has text
};

// Clears the read buffer, which held share text, on every way out.
struct ClearedBuffer {
  std::array<char, 65536> bytes{};
  ~ClearedBuffer() { secure_clear(bytes.data(), bytes.size()); }
};

Status too_long() {
  return fail("share input is longer than " + std::to_string(max_share_input) + " bytes");
}

// The text of a line without the blanks around it.
std::string_view trimmed(std::string_view line) {
  const auto blank = [](char c) { return kind(c) == Byte::blank; };
  while (!line.empty() && blank(line.front()))
    line.remove_prefix(1);
  while (!line.empty() && blank(line.back()))
    line.remove_suffix(1);
  return line;
}

// Whether every chunk of `text` passes, tried on a collector of its own so that a line refused halfway
// leaves nothing in the real one.
template <typename Points>
bool is_share_line(std::string_view text, Points probe) {
  if (text.empty() || text.size() % engine::chunk_width != 0 || text.size() > max_share_line) return false;
  for (std::size_t at = 0; at < text.size(); at += engine::chunk_width) {
    if (!probe.add_chunk(text.substr(at, engine::chunk_width))) return false;
  }
  return true;
}

// The share lines typed or pasted at a terminal, a whole line at a time and without the terminal's line
// limit (terminal_lines.hpp). An empty line ends them, as does the end of input; a line that is not a
// share is refused with a word and typed again, so that one slip does not lose every line before it.
template <typename Points>
Status read_terminal_share_points(int fd, Points& points, const Points& empty) {
  TerminalLines terminal(fd, true, "Enter share lines, then an empty line:\n");
  if (terminal.error() != 0) {
    return fail(std::string("error reading standard input: ") + std::strerror(terminal.error()));
  }
  SecretString line;
  std::size_t total = 0;
  for (;;) {
    const auto read = terminal.read_line(line, max_share_line + 64);
    if (!read) return std::unexpected(read.error());
    total += line.size() + 1;
    if (total > max_share_input) return too_long();
    const std::string_view text = trimmed(line);
    if (text.empty()) break;
    if (!is_share_line(text, empty)) {
      write_prompt("not a share line; enter it again\n");
    } else {
      for (std::size_t at = 0; at < text.size(); at += engine::chunk_width) {
        if (!points.add_chunk(text.substr(at, engine::chunk_width))) return fail("invalid share");
      }
      points.end_line();
    }
    if (*read == TerminalLines::End::input) break;
  }
  return {};
}

// Feeds the share lines of fd to points (`empty`, a collector with no point, to try a typed line on);
// an error of the reading, or nothing once every line has passed.
template <typename Points>
Status read_share_points(int fd, Points& points, const Points& empty) {
  if (::isatty(fd) == 1) return read_terminal_share_points(fd, points, empty);
  ShareLines<Points> lines(points);
  ClearedBuffer buffer;
  std::size_t total = 0;
  while (true) {
    const ssize_t got = ::read(fd, buffer.bytes.data(), buffer.bytes.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // No standard input at all (a closed descriptor) holds no share.
      if (errno == EBADF && total == 0) break;
      return fail(std::string("error reading standard input: ") + std::strerror(errno));
    }
    // The bytes up to the bound are still read as lines, so that a bad line before it is reported.
    const std::size_t used = std::min(static_cast<std::size_t>(got), max_share_input - total);
    const auto taken = lines.take(std::string_view(buffer.bytes.data(), used));
    if (taken == ShareLines<Points>::Taken::invalid) return fail("invalid share");
    total += used;
    if (used < static_cast<std::size_t>(got)) return too_long();
  }
  if (!lines.finish()) return fail("invalid share");
  return {};
}

template <typename Points>
Result<std::string> combine_with(int fd, Points& points, const Points& empty, const engine::Progress& progress) {
  if (auto read = read_share_points(fd, points, empty); !read) return std::unexpected(read.error());
  return points.combine(progress);
}

// Every point of every line, decoded as Integer values, for a check of the lines against each other.
class ListedPoints {
 public:
  explicit ListedPoints(const bigint::Integer& prime) : prime_(prime) {}

  [[nodiscard]] bool add_chunk(std::string_view chunk) {
    auto point = engine::read_chunk(chunk, prime_);
    if (!point) return false;
    entry_.push_back(*std::move(point));
    return true;
  }
  void end_line() {
    points_.push_back(std::move(entry_));
    entry_ = {};
  }
  [[nodiscard]] engine::PointList take() { return std::move(points_); }

 private:
  const bigint::Integer& prime_;
  engine::PointList points_{};
  std::vector<engine::Point> entry_{};
};

}  // namespace

Result<engine::PointList> read_share_point_list(int fd, const bigint::Integer& prime) {
  ListedPoints points(prime);
  if (auto read = read_share_points(fd, points, ListedPoints(prime)); !read) {
    return std::unexpected(read.error());
  }
  return points.take();
}

Result<std::string> combine_share_input(int fd, const bigint::Integer& prime, const engine::Progress& progress) {
  // At the default prime the points go straight into the fixed-width field's storage.
  if (prime == engine::default_prime()) {
    engine::DefaultFieldPoints points;
    return combine_with(fd, points, engine::DefaultFieldPoints{}, progress);
  }
  engine::IntegerPoints points(prime);
  return combine_with(fd, points, engine::IntegerPoints(prime), progress);
}

}  // namespace brak::app
