/*
 * Redraws one status line in place, driven by the caller: no timer runs, so the delay and the
 * interval are checked only inside update. The width last drawn links the calls. It tells update
 * how many spaces must cover an older, longer text, and finish whether there is anything to erase.
 */
#include "cli/progress_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

namespace brak::cli {

ProgressLine::ProgressLine(int fd, std::string label, Clock::duration delay, Clock::duration interval)
    : fd_(fd),
      terminal_(::isatty(fd) == 1),
      label_(std::move(label)),
      start_(Clock::now()),
      delay_(delay),
      interval_(interval) {}

ProgressLine::~ProgressLine() {
  finish();
}

void ProgressLine::update(std::size_t done, std::size_t total) {
  if (!terminal_ || total == 0) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < delay_) return;
  if (shown_width_ != 0 && now - last_ < interval_) return;
  last_ = now;
  // Rounded down, so 100 appears only once all is done: 199 of 200 shows 99.
  const std::size_t percent = done >= total ? 100 : done * 100 / total;
  std::string text = "\r";
  text += label_;
  text += ": ";
  text += std::to_string(percent);
  text += "% (";
  text += std::to_string(done);
  text += "/";
  text += std::to_string(total);
  text += ")";
  const std::size_t width = text.size() - 1;
  // A shorter text than the last one leaves none of the last on the screen.
  if (width < shown_width_) text.append(shown_width_ - width, ' ');
  write_text(text);
  shown_width_ = std::max(width, shown_width_);
}

void ProgressLine::finish() {
  if (shown_width_ == 0) return;
  // Two longer than the line, for a carriage return at each end: the spaces start at the first
  // column and the cursor returns there.
  std::string blank(shown_width_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  write_text(blank);
  shown_width_ = 0;
}

void ProgressLine::write_text(const std::string& text) const {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t put = ::write(fd_, rest.data(), rest.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace brak::cli
