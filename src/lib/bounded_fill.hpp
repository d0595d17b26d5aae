#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bigint/integer.hpp"
#include "platform/random.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::lib {

// The most bytes that one split asks a caller's fill for: 64 times what its values need when none is
// refused, plus 64 KiB. A value is refused when it is out of range (at most half of all draws on average
// at any prime, about 2^-248 of them at the default one) or drawn before, so an honest fill comes nowhere
// near the bound; a fill that keeps giving refused values (all zeros, one repeated block) meets it and
// the call fails instead of looping.
[[nodiscard]] std::size_t fill_bound(std::size_t secret_bytes, int threshold, int shares,
                                     const bigint::Integer& prime);

// The bytes that a bounded source asks its fill for at a time.
inline constexpr std::size_t fill_block = 256;

// Why a bounded source stopped giving bytes, and the bytes taken from the fill but not yet handed out
// (random material: wiped as they go and when the state ends).
struct FillState {
  FillState() = default;
  FillState(const FillState&) = delete;
  FillState& operator=(const FillState&) = delete;
  ~FillState() { secure_clear(held.data(), held.size()); }

  std::size_t given = 0;
  std::size_t bound = 0;
  bool failed = false;     // the caller's fill returned non-zero
  bool exhausted = false;  // the bound was met
  std::array<std::uint8_t, fill_block> held{};
  std::size_t held_at = 0;   // the first byte of held not yet handed out
  std::size_t held_end = 0;  // the end of what fill gave
};

// A source that hands out the bytes of fill(context, buffer, fill_block) in order, asking for the next
// block only once the last one is used up, so that the engine's many small draws (32 bytes each at the
// default prime) cost one call of the fill per eight; the bytes and their order are those of the fill's
// stream. The bytes asked for count against state.bound: past it, or when fill fails, the source fails.
[[nodiscard]] platform::RandomSource bounded_source(int (*fill)(void*, unsigned char*, std::size_t),
                                                    void* context, FillState& state);

// The message of a split whose source stopped at the bound.
inline constexpr std::string_view fill_exhausted_message =
    "the random source gave no usable value within its bound of bytes";

}  // namespace brak::lib
