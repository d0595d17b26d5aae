#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "runtime/secret_memory.hpp"

namespace brak::platform {

// The random source's calling convention: write up to count bytes into destination and return how many,
// or -1 on failure.
using ByteSource = std::function<std::int32_t(std::int32_t count, std::span<std::uint8_t> destination)>;

// Random bytes served from a buffer that the source refills when it runs empty, so that many small
// requests share one system call. A refill asks for what the current request still needs, or for what
// the caller said it will still draw (expect), whichever is more, at least small_refill and at most
// large_refill bytes: a run that draws a few values makes one call of small_refill bytes, a large run
// calls of up to large_refill. Every byte is handed out once, in the order the source wrote it, and is
// wiped in the buffer as it leaves; the buffer is wiped when the pool ends or grows.
class RandomPool {
 public:
  static constexpr std::int32_t small_refill = 256;
  static constexpr std::int32_t large_refill = 65536;

  explicit RandomPool(ByteSource source);
  ~RandomPool();
  RandomPool(const RandomPool&) = delete;
  RandomPool& operator=(const RandomPool&) = delete;

  // Fills all of destination. False when a refill fails (the source returns -1, or nothing, or more than
  // it was asked for); destination is then wiped, and the bytes it had already taken are gone.
  [[nodiscard]] bool fill(std::span<std::uint8_t> destination);

  // The caller will ask for about bytes more in the requests that follow; refills are sized to it. Only
  // the size of the system calls changes: the bytes handed out, and their order, stay the same.
  void expect(std::size_t bytes) { expected_ = bytes; }

  // Bytes still held for later requests.
  [[nodiscard]] std::size_t available() const { return end_ - next_; }
  // The whole buffer, used bytes included, so that a test can see that they were wiped.
  [[nodiscard]] std::span<const std::uint8_t> storage() const { return buffer_; }

 private:
  ByteSource source_;
  SecretVector<std::uint8_t> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::size_t expected_ = 0;  // bytes the caller said it will still ask for
};

// One call of the kernel's random source for a pool (flags 0): up to RandomPool::large_refill bytes into
// destination, the number of bytes written, or -1 on failure. An interrupted call that wrote nothing is
// retried; one that wrote part of the request returns that part, which the pool completes by a further
// call. A count above large_refill, or above the destination's size, is a fault inside the program.
[[nodiscard]] std::int32_t kernel_pool_call(std::int32_t count, std::span<std::uint8_t> destination);

// Overwrites bytes with zeros in a way the compiler does not drop as a dead store.
void wipe(std::span<std::uint8_t> bytes);

}  // namespace brak::platform
