/*
 * Adapts a caller's fill callback into a byte source with a budget. fill_bound computes the
 * budget, and bounded_source serves draws from the block held in FillState, refilling it once
 * drained. The source keeps a reference to that state, which must outlive it and have its bound
 * set before the first draw.
 */
#include "lib/bounded_fill.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

namespace brak::lib {

namespace {

std::size_t saturating_multiply(std::size_t a, std::size_t b) {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
    return std::numeric_limits<std::size_t>::max();
  return a * b;
}

}  // namespace

std::size_t fill_bound(std::size_t secret_bytes, int threshold, int shares, const bigint::Integer& prime) {
  // Counts one piece beyond the whole ones: 0 bytes give 1, 64 give 3.
  const std::size_t pieces = secret_bytes / 32 + 1;
  // Clamping keeps a negative count from converting to a huge size; threshold 3 with 5 shares
  // gives 7.
  const std::size_t per_piece = static_cast<std::size_t>(threshold > 1 ? threshold - 1 : 0) +
                                static_cast<std::size_t>(shares > 0 ? shares : 0);
  const std::size_t value_bytes = (prime.digits.size() + 1) * sizeof(bigint::Word);
  const std::size_t needed = saturating_multiply(saturating_multiply(pieces, per_piece), value_bytes);
  const std::size_t bound = saturating_multiply(needed, 64);
  const std::size_t slack = 65536;
  return bound > std::numeric_limits<std::size_t>::max() - slack ? std::numeric_limits<std::size_t>::max()
                                                                 : bound + slack;
}

platform::RandomSource bounded_source(int (*fill)(void*, unsigned char*, std::size_t), void* context,
                                      FillState& state) {
  return platform::byte_source(
      [fill, context, &state](std::int32_t count, std::span<std::uint8_t> destination) {
        const auto size = static_cast<std::size_t>(count);
        std::size_t done = 0;
        while (done < size) {
          if (state.held_at == state.held_end) {
            if (state.failed || state.exhausted) return std::int32_t{-1};
            // given grows only after this check, so the subtraction cannot wrap; a bound of 600
            // allows two blocks.
            if (fill_block > state.bound - state.given) {
              state.exhausted = true;
              return std::int32_t{-1};
            }
            if (fill(context, state.held.data(), fill_block) != 0) {
              // held_at still equals held_end, so a later draw meets the failed flag instead of
              // reading this block.
              secure_clear(state.held.data(), state.held.size());
              state.failed = true;
              return std::int32_t{-1};
            }
            state.given += fill_block;
            state.held_at = 0;
            state.held_end = fill_block;
          }
          // A draw may straddle blocks: with 56 bytes held, 100 takes 56, then 44.
          const std::size_t part = std::min(size - done, state.held_end - state.held_at);
          std::memcpy(destination.data() + done, state.held.data() + state.held_at, part);
          secure_clear(state.held.data() + state.held_at, part);
          state.held_at += part;
          done += part;
        }
        return count;
      });
}

}  // namespace brak::lib
