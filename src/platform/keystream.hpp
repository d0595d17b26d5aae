#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/chacha20.hpp"

namespace brak::platform {

// The random source's calling convention: write up to count bytes into destination and return how many,
// or -1 on failure.
using ByteSource = std::function<std::int32_t(std::int32_t count, std::span<std::uint8_t> destination)>;

// Random bytes from a ChaCha20 keystream under a key taken from key_source: 32 bytes, asked for at the
// first request (so a run that draws nothing asks for nothing), never again once they are in. Each
// refill makes refill_blocks blocks under the current key with a zero nonce and counters from 0; the
// first 32 bytes of them become the next key at once (fast key erasure: the key that made the bytes
// handed out is gone before any of them leaves) and the rest is handed out in order. Every byte is
// wiped in the buffer as it leaves, and the key and the buffer are wiped when the stream ends.
class Keystream {
 public:
  static constexpr std::size_t refill_blocks = 16;
  static constexpr std::size_t buffer_bytes = refill_blocks * chacha20_block_bytes;

  explicit Keystream(ByteSource key_source);
  ~Keystream();
  Keystream(const Keystream&) = delete;
  Keystream& operator=(const Keystream&) = delete;

  // Fills all of destination. False when the key cannot be had (the source returns -1, nothing, or more
  // than it was asked for); destination is then wiped, and the next request asks for a key again.
  [[nodiscard]] bool fill(std::span<std::uint8_t> destination);

  // Bytes still held for later requests.
  [[nodiscard]] std::size_t available() const { return end_ - next_; }
  // The whole buffer, used bytes included, so that a test can see that they were wiped.
  [[nodiscard]] std::span<const std::uint8_t> storage() const { return buffer_; }
  // The key of the next refill, so that a test can follow the stream.
  [[nodiscard]] std::span<const std::uint8_t, chacha20_key_bytes> key() const { return key_; }

 private:
  bool take_key();
  void refill();

  ByteSource key_source_;
  bool keyed_ = false;
  std::array<std::uint8_t, chacha20_key_bytes> key_{};
  std::array<std::uint8_t, buffer_bytes> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};


}  // namespace brak::platform
