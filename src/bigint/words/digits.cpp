#include "bigint/words/digits.hpp"

#include "runtime/secret_memory.hpp"

namespace brak::bigint {

// The inline block has a fixed size, so the clear is a few stores. Kept out of line: in the header, the
// changed inlining around every Integer set off g++ 12's false -Wrestrict reports in unrelated string code.
void Digits::clear_inline() noexcept {
  secure_clear(inline_, sizeof inline_);
}

}  // namespace brak::bigint
