/*
 * Bumps an offset through one lazily allocated block, recording its peak so that release knows how
 * much to wipe.
 */
#include "bigint/words/scratch.hpp"

#include "runtime/fatal_fault.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::bigint {

void WordScratch::release() noexcept {
  // Ended frames have lowered used_, so only high_water_ still covers their words.
  secure_clear(block_.get(), high_water_ * sizeof(Word));
  block_.reset();
}

std::span<Word> WordScratch::take(std::size_t n) {
  // Since used_ <= capacity_, this subtraction cannot wrap, whereas used_ + n could.
  if (n > capacity_ - used_) fatal_fault("math.big: scratch area too small");
  if (!block_) block_ = std::make_unique_for_overwrite<Word[]>(capacity_);
  const std::span<Word> words(block_.get() + used_, n);
  used_ += n;
  if (used_ > high_water_) high_water_ = used_;
  return words;
}

}  // namespace brak::bigint
