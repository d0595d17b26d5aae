#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "bigint/integer.hpp"
#include "platform/keystream.hpp"
#include "runtime/error.hpp"

namespace brak::platform {

// The largest request that one call of the system's random source may make.
inline constexpr std::int32_t max_getrandom_bytes = 256;

// One call of the kernel's random source (flags 0) into destination: the number of bytes written, or -1
// on failure. An interrupted call is retried. A count above max_getrandom_bytes, or above the
// destination's size, is a fault inside the program and ends the process. The only routine that asks
// the kernel for random bytes: the run's keystream takes its key through it.
[[nodiscard]] std::int32_t getrandom(std::int32_t count, std::span<std::uint8_t> destination);

// Where the random bytes of every draw come from. There is no process-wide source: the program's entry
// makes the kernel source and hands it down to the draws; tests and fuzz targets hand down their own.
// Move-only, as a copy would hand out the same bytes twice.
// Fills all of destination, or returns false.
using WholeSource = std::function<bool(std::span<std::uint8_t> destination)>;

class RandomSource {
 public:
  RandomSource(RandomSource&&) noexcept = default;
  RandomSource& operator=(RandomSource&&) noexcept = default;
  RandomSource(const RandomSource&) = delete;
  RandomSource& operator=(const RandomSource&) = delete;
  ~RandomSource() = default;

 private:
  friend RandomSource kernel_random_source();
  friend RandomSource byte_source(ByteSource source);
  friend RandomSource whole_source(WholeSource source);
  friend Status read_into(RandomSource& source, std::span<std::uint8_t> destination);
  friend Status read_units(RandomSource& source, std::span<std::uint8_t> destination, std::size_t unit);

  RandomSource() = default;

  // Exactly one of the three is set; a moved-from source has none.
  std::unique_ptr<Keystream> stream_{};  // the run's keystream, keyed from the kernel at the first draw
  ByteSource direct_{};                  // a test source, asked for each request directly
  WholeSource whole_{};                  // asked for each request whole, in one call
};

// The run's random source: a ChaCha20 keystream (Keystream) keyed with 32 bytes from one getrandom call at
// the first draw. A run that draws nothing (comb, help, the manual) makes no getrandom call.
[[nodiscard]] RandomSource kernel_random_source();

// A source (same contract as getrandom) asked for each request directly, in calls of at most
// max_getrandom_bytes; for tests and fuzz targets.
[[nodiscard]] RandomSource byte_source(ByteSource source);

// A source asked for each request whole, however long, in one call (a caller's own keystream, such as
// the command line's run source): read_units asks it once for all of destination, as the keystream is.
[[nodiscard]] RandomSource whole_source(WholeSource source);

// Fills all of destination with random bytes. A failing call (the source returns -1, nothing, or more
// than it was asked for) fails the whole request with the random source's ReadError, and destination is
// wiped. An empty destination makes no call. Allocates nothing.
[[nodiscard]] Status read_into(RandomSource& source, std::span<std::uint8_t> destination);

// read_into in units of unit bytes (destination a whole number of them): the run's keystream fills all
// of destination at once; a source asked directly is asked for each unit in turn, as that many calls of
// read_into would ask it, so that its calls are the same whichever way a caller groups its draws.
[[nodiscard]] Status read_units(RandomSource& source, std::span<std::uint8_t> destination, std::size_t unit);

// A uniformly drawn value in [0, n): masking to the bit length of n - 1, then rejection. Fails with
// "`n` cannot be 0 or negative." for n <= 0 without drawing, or with the error of read_into.
[[nodiscard]] Result<bigint::Integer> int_big(RandomSource& source, const bigint::Integer& n);

// The error of a failing random source.
[[nodiscard]] Error read_error();

}  // namespace brak::platform
