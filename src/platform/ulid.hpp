#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/random.hpp"
#include "platform/wyrand.hpp"

namespace brak::platform {

// Crockford's base-32 digits; a digit's value is its position.
inline constexpr std::string_view crockford_alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// A 26-character identifier from the real-time clock and two outputs of the default generator.
[[nodiscard]] std::string ulid();

// The identifier for a time in milliseconds since the epoch and two generator outputs: characters 0-9
// hold the 50 low bits of ms, most significant group first; 10-18 the 45 low bits of r1 and 19-25 the 35
// low bits of r2, each least significant group first.
[[nodiscard]] std::string ulid_from(std::uint64_t ms, std::uint64_t r1, std::uint64_t r2);

// Names the source that seeds the default generator: two words drawn from it when the first identifier
// is made (ulid), or, if that draw fails, two words from the monotonic clock. A run that makes no
// identifier draws nothing for it. source must outlive that first ulid call; the generator keeps no
// reference to it afterwards.
void seed_default_generator(RandomSource& source);

// The process-wide generator that ulid advances.
[[nodiscard]] Wyrand& default_generator();

}  // namespace brak::platform
