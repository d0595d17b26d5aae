#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bigint/integer.hpp"
#include "platform/random_pool.hpp"
#include "runtime/error.hpp"

namespace brak::platform {

// The largest request that one call of the system's random source may make.
inline constexpr std::int32_t max_getrandom_bytes = 256;

// One call of the kernel's random source (flags 0) into destination: the number of bytes written, or -1
// on failure. An interrupted call is retried. A count above max_getrandom_bytes, or above the
// destination's size, is a fault inside the program and ends the process.
[[nodiscard]] std::int32_t getrandom(std::int32_t count, std::span<std::uint8_t> destination);

// Exactly count random bytes; a failing call fails the whole request with the random source's ReadError,
// and no byte of it is returned. A count of 0 makes no call. From the kernel, the bytes come from a
// process-wide RandomPool refilled by calls of max_getrandom_bytes; from an installed test source, each
// request is asked for directly, in calls of at most max_getrandom_bytes.
[[nodiscard]] Result<std::vector<std::uint8_t>> read(std::int32_t count);

// A uniformly drawn value in [0, n): masking to the bit length of n - 1, then rejection. Fails with
// "`n` cannot be 0 or negative." for n <= 0, or with the error of read.
[[nodiscard]] Result<bigint::Integer> int_big(const bigint::Integer& n);

// The error of a failing random source.
[[nodiscard]] Error read_error();

// Installs a byte source (same contract as getrandom) behind read for its lifetime and restores the
// previous one when it ends. For tests only: the program always reads from getrandom.
class ScopedByteSource {
 public:
  explicit ScopedByteSource(ByteSource source);
  ~ScopedByteSource();
  ScopedByteSource(const ScopedByteSource&) = delete;
  ScopedByteSource& operator=(const ScopedByteSource&) = delete;

 private:
  ByteSource previous_;
};

}  // namespace brak::platform
