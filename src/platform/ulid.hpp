#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/random.hpp"
#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::platform {

// Crockford's base-32 digits; a digit's value is its position.
inline constexpr std::string_view crockford_alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The made-up secret: a 26-character identifier from the real-time clock and 16 bytes of `source` (the
// run's keyed stream), read as two 64-bit words, least significant byte first, of which 80 bits are
// kept. Nothing else seeds it, so it is as hard to guess as the source's key. Fails with the source's
// ReadError when the draw fails; no other value stands in for it.
[[nodiscard]] Result<SecretString> ulid(RandomSource& source);

// The identifier for a time in milliseconds since the epoch and two random words: characters 0-9 hold
// the 50 low bits of ms, most significant group first; 10-18 the 45 low bits of r1 and 19-25 the 35 low
// bits of r2, each least significant group first.
[[nodiscard]] std::string ulid_from(std::uint64_t ms, std::uint64_t r1, std::uint64_t r2);

}  // namespace brak::platform
