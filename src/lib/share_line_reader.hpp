#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "engine/declassify.hpp"
#include "engine/share_bytes.hpp"
#include "engine/share_text.hpp"
#include "lib/input_limits.hpp"
#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::lib {

using Byte = engine::ShareByte;

// The class of every byte read (a line's text, a blank stripped from both ends of a line, the line feed),
// decided without a table indexed by the byte and declassified: the reader branches on it.
inline Byte kind(char c) {
  return engine::declassified(engine::classify_share_byte(c));
}

// Share lines taken a block at a time. A line's text runs from its first to its last byte that is not
// blank; each complete chunk of that text is decoded at once, so a line that cannot be a share is known
// as soon as its first bad chunk (or its byte max_share_line + 1) has come. Blanks after the text are
// held back until a later byte shows that they are inside it; a run of them too long to keep could only
// make the line too long, so beyond that bound they are counted, not kept. The chunks go to a collector
// of points (engine/default_field_points.hpp, engine/integer_points.hpp, engine/threshold.hpp), which
// decides whether each is valid. A collector that can keep a line it could not read as such (drop_line,
// engine::ThresholdPoints) is told of such a line at its end, and the reading goes on with the next one.
template <typename Points>
class ShareLineReader {
 public:
  enum class Taken { more, invalid };

  explicit ShareLineReader(Points& points) : points_(points) {}

  // invalid as soon as the line being read cannot be a share.
  [[nodiscard]] Taken take(std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
      if (dropping_) {
        // The rest of a line that cannot be a share, up to its line feed: nothing to keep.
        while (at < end && kind(*at) != Byte::line_feed)
          ++at;
        if (at == end) break;
        (void)end_line();
        ++at;
        continue;
      }
      if (!started_) {
        // Blanks and empty lines before a line's text: nothing to keep.
        while (at < end && kind(*at) != Byte::text)
          ++at;
        if (at == end) break;
      }
      const Byte first = kind(*at);
      const char* stop = at + 1;
      if (first == Byte::text) {
        stop += engine::share_text_run(stop, static_cast<std::size_t>(end - stop));
      } else {
        while (stop < end && kind(*stop) == first)
          ++stop;
      }
      const std::string_view run(at, static_cast<std::size_t>(stop - at));
      at = stop;
      if (first == Byte::text) {
        if (!take_text(run) && !drop()) return Taken::invalid;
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
    if (!chunk_.empty()) {
      const std::size_t part = std::min(text.size(), engine::chunk_width - chunk_.size());
      chunk_.append(text.substr(0, part));
      text.remove_prefix(part);
      if (chunk_.size() < engine::chunk_width) return true;
      if (!points_.add_chunk(chunk_)) return false;
      chunk_.clear();
    }
    // Whole chunks go to the collector from where they were read; only a chunk cut by the end of the
    // bytes is kept until the rest comes.
    while (text.size() >= engine::chunk_width) {
      if (!points_.add_chunk(text.substr(0, engine::chunk_width))) return false;
      text.remove_prefix(engine::chunk_width);
    }
    chunk_.append(text);
    return true;
  }

  static constexpr bool keeps_dropped = requires(Points & p) { p.drop_line(); };

  // The line being read cannot be a share: false, unless the collector keeps such lines, in which case
  // the rest of the line is passed over and the collector told at its end.
  bool drop() {
    if constexpr (keeps_dropped) {
      dropping_ = true;
      chunk_.clear();
      return true;
    } else {
      return false;
    }
  }

  bool end_line() {
    blanks_.clear();
    blank_run_ = 0;
    if (dropping_) {
      if constexpr (keeps_dropped) points_.drop_line();
      dropping_ = false;
      started_ = false;
      length_ = 0;
      return true;
    }
    if (!started_) return true;
    // A text that is no whole number of chunks: its length is not a multiple of 88.
    if (!chunk_.empty()) return drop() && end_line();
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
  bool dropping_ = false;   // whether the line being read was found not to be a share
};

// The text of a line without the blanks around it.
inline std::string_view trimmed(std::string_view line) {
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

inline Status share_input_too_long() {
  return fail("share input is longer than " + std::to_string(max_share_input) + " bytes");
}

// Share text fed a block at a time into a collector: the reader with the bound on the whole input.
template <typename Points>
class ShareFeed {
 public:
  // empty: a collector with no point, to try a whole line on.
  ShareFeed(Points& points, Points empty) : points_(points), empty_(std::move(empty)), lines_(points) {}

  // Fails with "invalid share" once a line cannot be a share; the bytes up to the bound are still read as
  // lines, so that a bad line before it is reported.
  [[nodiscard]] Status feed(std::string_view bytes) {
    const std::size_t used = std::min(bytes.size(), max_share_input - total_);
    if (total_ == 0) reserve_for(used);
    if (lines_.take(bytes.substr(0, used)) == ShareLineReader<Points>::Taken::invalid) {
      return fail("invalid share");
    }
    total_ += used;
    if (used < bytes.size()) return share_input_too_long();
    return {};
  }

  // One whole line: false, and nothing taken, when it is not a share line.
  [[nodiscard]] bool take_line(std::string_view line) {
    const std::string_view text = trimmed(line);
    if (!is_share_line(text, empty_)) return false;
    for (std::size_t at = 0; at < text.size(); at += engine::chunk_width) {
      if (!points_.add_chunk(text.substr(at, engine::chunk_width))) return false;
    }
    points_.end_line();
    return true;
  }

  // One line exactly as given (an argument of comb): no blanks stripped, no bound on its length. Fails
  // with "invalid share" when it is not a share, unless the collector keeps such lines.
  [[nodiscard]] Status add_line(std::string_view text) {
    bool read = !text.empty() && text.size() % engine::chunk_width == 0;
    for (std::size_t at = 0; read && at < text.size(); at += engine::chunk_width)
      read = points_.add_chunk(text.substr(at, engine::chunk_width));
    if (read) {
      points_.end_line();
    } else if constexpr (requires(Points & p) { p.drop_line(); }) {
      points_.drop_line();
    } else {
      return fail("invalid share");
    }
    return {};
  }

  // Ends the last line.
  [[nodiscard]] Status finish() {
    if (!lines_.finish()) return fail("invalid share");
    return {};
  }

  [[nodiscard]] std::size_t total() const { return total_; }

 private:
  // A first feed of much text (a mapped file, or the whole text at once) sizes the collector's storage
  // once for every chunk the text can hold, instead of growing it again and again as the points come.
  // Only a hint: storage that cannot be had now is grown as the points need it, so that text refused
  // early is still refused for what it holds, not for its size.
  void reserve_for(std::size_t text_bytes) {
    if constexpr (requires(Points & p) { p.reserve(std::size_t{}); }) {
      if (text_bytes < reserve_from) return;
      try {
        points_.reserve(text_bytes / engine::chunk_width);
      } catch (const std::bad_alloc&) {
        // Grown as the points come instead.
      }
    }
  }

  static constexpr std::size_t reserve_from = std::size_t{256} * 1024;

  Points& points_;
  Points empty_;
  ShareLineReader<Points> lines_;
  std::size_t total_ = 0;
};

}  // namespace brak::lib
