/*
 * Serves random bytes from a buffer of ChaCha20 output. A request first obtains a key from the
 * source if none is held, then alternates between refilling the empty buffer and copying out of
 * it. Each refill overwrites the key with the head of its own output.
 */
#include "platform/keystream.hpp"
#include "runtime/secret_memory.hpp"

#include <string.h>

#include <algorithm>
#include <utility>

namespace brak::platform {

namespace {

// A fixed nonce repeats no keystream because each key serves a single refill.
constexpr std::array<std::uint8_t, chacha20_nonce_bytes> zero_nonce{};

}  // namespace

Keystream::Keystream(ByteSource key_source) : key_source_(std::move(key_source)) {}

Keystream::~Keystream() {
  secure_clear(key_);
  secure_clear(buffer_);
}

bool Keystream::take_key() {
  constexpr auto want = static_cast<std::int32_t>(chacha20_key_bytes);
  std::int32_t done = 0;
  while (done < want) {
    const std::int32_t got =
        key_source_(want - done, std::span(key_).subspan(static_cast<std::size_t>(done)));
    // A short answer is completed by a further call; nothing but 1 to the bytes asked for is progress.
    if (got < 1 || got > want - done) {
      secure_clear(key_);
      return false;
    }
    done += got;
  }
  keyed_ = true;
  return true;
}

void Keystream::refill() {
  // Of the 1024 bytes made, 32 become the next key and are wiped from the buffer, leaving 992 to
  // hand out from offset 32.
  chacha20_blocks(key_, 0, zero_nonce, buffer_);
  std::copy_n(buffer_.begin(), chacha20_key_bytes, key_.begin());
  secure_clear(std::span(buffer_).first(chacha20_key_bytes));
  next_ = chacha20_key_bytes;
  end_ = buffer_.size();
}

bool Keystream::fill(std::span<std::uint8_t> destination) {
  if (destination.empty()) return true;
  if (!keyed_ && !take_key()) {
    secure_clear(destination);
    return false;
  }
  std::size_t done = 0;
  while (done < destination.size()) {
    // Both offsets start at 0, so the first request after keying refills here.
    if (next_ == end_) refill();
    const std::size_t n = std::min(end_ - next_, destination.size() - done);
    const std::span<std::uint8_t> taken = std::span(buffer_).subspan(next_, n);
    std::copy(taken.begin(), taken.end(), destination.begin() + static_cast<std::ptrdiff_t>(done));
    secure_clear(taken);
    next_ += n;
    done += n;
  }
  return true;
}

}  // namespace brak::platform
