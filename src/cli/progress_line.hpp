#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace brak::cli {

// A progress line for long work, on a terminal only: "LABEL: P% (DONE/TOTAL)" written over itself with a
// carriage return, first once `delay` has passed since the line was made (short work shows nothing),
// then at most once per `interval`, and erased (overwritten with spaces) when the work ends or the object
// goes. When `fd` is not a terminal nothing is ever written. Failed writes are ignored: the line is a
// courtesy. Nothing is ever written to standard output.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressLine(int fd, std::string label, Clock::duration delay = std::chrono::milliseconds(500),
                        Clock::duration interval = std::chrono::milliseconds(100));
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The units done so far out of `total`.
  void update(std::size_t done, std::size_t total);
  // Erases the line if it was shown; later updates show it again.
  void finish();

 private:
  void write_text(const std::string& text) const;

  int fd_;
  bool terminal_;
  std::string label_;
  Clock::time_point start_;
  Clock::duration delay_;
  Clock::duration interval_;
  Clock::time_point last_{};
  std::size_t shown_width_ = 0;  // the length of the line on the screen, 0 when none is
};

}  // namespace brak::cli
