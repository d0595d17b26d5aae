#pragma once

#include <cstddef>
#include <string_view>

#include "bigint/integer.hpp"
#include "platform/random.hpp"

namespace brak::lib {

// The most bytes that one split asks a caller's fill for: 64 times what its values need when none is
// refused, plus 64 KiB. A value is refused when it is out of range (at most half of all draws on average
// at any prime, about 2^-248 of them at the default one) or drawn before, so an honest fill comes nowhere
// near the bound; a fill that keeps giving refused values (all zeros, one repeated block) meets it and
// the call fails instead of looping.
[[nodiscard]] std::size_t fill_bound(std::size_t secret_bytes, int threshold, int shares,
                                     const bigint::Integer& prime);

// Why a bounded source stopped giving bytes.
struct FillState {
  std::size_t given = 0;
  std::size_t bound = 0;
  bool failed = false;     // the caller's fill returned non-zero
  bool exhausted = false;  // the bound was met
};

// A source that asks fill(context, buffer, length) for every request (at most max_getrandom_bytes at a
// time) and counts the bytes against state.bound: past it, or when fill fails, the source fails.
[[nodiscard]] platform::RandomSource bounded_source(int (*fill)(void*, unsigned char*, std::size_t),
                                                    void* context, FillState& state);

// The message of a split whose source stopped at the bound.
inline constexpr std::string_view fill_exhausted_message =
    "the random source gave no usable value within its bound of bytes";

}  // namespace brak::lib
