#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brak::platform {

// The small pseudo-random generator behind the made-up default secret. Not for field elements: those
// come from the system's random source.
struct Wyrand {
  std::uint64_t state = 0;
};

inline constexpr std::uint64_t wyrand_increment = 0xa0761d6478bd642fULL;
inline constexpr std::uint64_t wyrand_mix = 0xe7037ed1a0b428dbULL;

// state = w0 + w1 * 2^32.
void seed(Wyrand& generator, std::uint32_t w0, std::uint32_t w1);
// Advances the state and returns the next output.
[[nodiscard]] std::uint64_t u64(Wyrand& generator);

// One step of the linear congruential generator x * 1664525 + 1013904223 (mod 2^32).
[[nodiscard]] std::uint32_t nr_next(std::uint32_t x);
// count seed words from the monotonic clock (see seed_words).
[[nodiscard]] std::vector<std::uint32_t> time_seed_array(std::size_t count);

namespace detail {

// The starting word of a monotonic reading in nanoseconds: its two halves XORed.
[[nodiscard]] std::uint32_t fold_clock(std::uint64_t nanoseconds);
// count words from s: each step advances s once and yields the word one step beyond it without keeping
// that, so word i is nr_next applied i + 2 times to s.
[[nodiscard]] std::vector<std::uint32_t> seed_words(std::uint32_t s, std::size_t count);

}  // namespace detail

}  // namespace brak::platform
