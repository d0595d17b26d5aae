#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace brak::platform {

// The random source's calling convention: write up to count bytes into destination and return how many,
// or -1 on failure.
using ByteSource = std::function<std::int32_t(std::int32_t count, std::span<std::uint8_t> destination)>;

// Random bytes served from a buffer of pool_bytes that is refilled by one call of pool_bytes to its source
// whenever it runs empty, so that many small requests share one system call. Every byte is handed out
// once, in the order the source wrote it, and is wiped in the buffer as it leaves; the buffer is wiped
// when the pool ends.
class RandomPool {
 public:
  static constexpr std::int32_t pool_bytes = 256;

  explicit RandomPool(ByteSource source);
  ~RandomPool();
  RandomPool(const RandomPool&) = delete;
  RandomPool& operator=(const RandomPool&) = delete;

  // Fills all of destination. False when a refill fails (the source returns -1, or nothing, or more than
  // it was asked for); destination is then wiped, and the bytes it had already taken are gone.
  [[nodiscard]] bool fill(std::span<std::uint8_t> destination);

  // Bytes still held for later requests.
  [[nodiscard]] std::size_t available() const { return end_ - next_; }
  // The whole buffer, used bytes included, so that a test can see that they were wiped.
  [[nodiscard]] std::span<const std::uint8_t> storage() const { return buffer_; }

 private:
  ByteSource source_;
  std::array<std::uint8_t, pool_bytes> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

// Overwrites bytes with zeros in a way the compiler does not drop as a dead store.
void wipe(std::span<std::uint8_t> bytes);

}  // namespace brak::platform
