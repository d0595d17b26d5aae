#include "bigint/words/digits.hpp"

namespace brak::bigint {

// The inline block has a fixed size, so the clear is a few stores instead of a call into the C library;
// the empty asm statement after it, which may read the block, keeps the optimiser from dropping them as
// dead stores (what explicit_bzero does inside). Kept out of line: in the header, the changed inlining
// around every Integer set off g++ 12's false -Wrestrict reports in unrelated string code.
void Digits::clear_inline() noexcept {
  std::memset(inline_, 0, sizeof inline_);
  __asm__ __volatile__("" : : "r"(inline_) : "memory");
}

}  // namespace brak::bigint
