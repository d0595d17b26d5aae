#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// One scratch area for a whole recursive computation: a block of words, allocated at its full size on
// the first request and handed out as a stack. Each routine marks the top with a ScratchFrame, takes the
// words it needs, passes the area on to the routines it calls (which take theirs above) and gives its own
// back when the frame ends. The block is cleared before it is freed, as far as it was ever used: it holds
// words derived from the operands.
class WordScratch {
 public:
  // capacity: the most words that will be in use at once.
  explicit WordScratch(std::size_t capacity) noexcept : capacity_(capacity) {}
  WordScratch(const WordScratch&) = delete;
  WordScratch& operator=(const WordScratch&) = delete;
  ~WordScratch() {
    if (block_) release();
  }

  // n words above those in use, uninitialized. Asking for more than the capacity is a programming fault.
  [[nodiscard]] std::span<Word> take(std::size_t n);

 private:
  friend class ScratchFrame;

  void release() noexcept;

  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t high_water_ = 0;
  std::unique_ptr<Word[]> block_{};
};

// Gives back, when it ends, every word taken from the area since it began.
class ScratchFrame {
 public:
  explicit ScratchFrame(WordScratch& scratch) noexcept : scratch_(scratch), mark_(scratch.used_) {}
  ScratchFrame(const ScratchFrame&) = delete;
  ScratchFrame& operator=(const ScratchFrame&) = delete;
  ~ScratchFrame() { scratch_.used_ = mark_; }

  [[nodiscard]] std::span<Word> take(std::size_t n) { return scratch_.take(n); }
  // The words taken since the frame began, by this routine and those it called that are still in use.
  [[nodiscard]] std::size_t taken() const noexcept { return scratch_.used_ - mark_; }

 private:
  WordScratch& scratch_;
  std::size_t mark_;
};

}  // namespace brak::bigint
