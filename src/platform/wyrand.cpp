/*
 * Turns two 32-bit words into a 64-bit generator state and draws numbers from it, and makes such
 * words from the monotonic clock. The clock path runs one way: the reading becomes nanoseconds,
 * fold_clock reduces them to 32 bits, and seed_words stretches that into the requested count
 * through nr_next.
 */
#include "platform/wyrand.hpp"

#include <time.h>

namespace brak::platform {

void seed(Wyrand& generator, std::uint32_t w0, std::uint32_t w1) {
  generator.state = std::uint64_t{w0} | (std::uint64_t{w1} << 32);
}

std::uint64_t u64(Wyrand& generator) {
  __extension__ using Wide = unsigned __int128;
  generator.state += wyrand_increment;
  // One factor is widened first, so the multiplication is done in 128 bits and its high half
  // survives to be XORed with the low one.
  const Wide product = static_cast<Wide>(generator.state ^ wyrand_mix) * generator.state;
  return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
}

std::uint32_t nr_next(std::uint32_t x) {
  return x * 1664525u + 1013904223u;
}

namespace detail {

std::uint32_t fold_clock(std::uint64_t nanoseconds) {
  return static_cast<std::uint32_t>((nanoseconds >> 32) ^ (nanoseconds & 0xffffffffULL));
}

std::vector<std::uint32_t> seed_words(std::uint32_t s, std::size_t count) {
  std::vector<std::uint32_t> words;
  words.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each word is also nr_next of the word before it: from s the first is two steps on, the
    // second three. A count of 0 gives an empty vector.
    s = nr_next(s);
    words.push_back(nr_next(s));
  }
  return words;
}

}  // namespace detail

std::vector<std::uint32_t> time_seed_array(std::size_t count) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nanoseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(now.tv_nsec);
  // A reading of 5 s is 5000000000 ns, or 1 * 2^32 + 705032704, which folds to 705032705.
  return detail::seed_words(detail::fold_clock(nanoseconds), count);
}

}  // namespace brak::platform
