#include "platform/random_pool.hpp"

#include <string.h>

#include <algorithm>
#include <utility>

namespace brak::platform {

void wipe(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
}

RandomPool::RandomPool(ByteSource source) : source_(std::move(source)) {}

RandomPool::~RandomPool() {
  wipe(buffer_);
}

bool RandomPool::fill(std::span<std::uint8_t> destination) {
  std::size_t done = 0;
  while (done < destination.size()) {
    if (next_ == end_) {
      // Everything before next_ is already wiped, so a failed refill leaves no random byte behind.
      next_ = 0;
      end_ = 0;
      const std::int32_t got = source_(pool_bytes, buffer_);
      // A short call is completed by the next refill; nothing but 1 to pool_bytes bytes is progress.
      if (got < 1 || got > pool_bytes) {
        wipe(buffer_);
        wipe(destination);
        return false;
      }
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(end_ - next_, destination.size() - done);
    const std::span<std::uint8_t> taken = std::span(buffer_).subspan(next_, n);
    std::copy(taken.begin(), taken.end(), destination.begin() + static_cast<std::ptrdiff_t>(done));
    wipe(taken);
    next_ += n;
    done += n;
  }
  return true;
}

}  // namespace brak::platform
