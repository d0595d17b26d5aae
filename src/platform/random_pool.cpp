#include "platform/random_pool.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "runtime/fatal_fault.hpp"

namespace brak::platform {

void wipe(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
}

std::int32_t kernel_pool_call(std::int32_t count, std::span<std::uint8_t> destination) {
  if (count < 0 || count > RandomPool::large_refill || static_cast<std::size_t>(count) > destination.size()) {
    fatal_fault("random pool request of " + std::to_string(count) + " bytes does not fit its buffer.");
  }
  for (;;) {
    const ssize_t written = ::getrandom(destination.data(), static_cast<std::size_t>(count), 0);
    // A signal before any byte was written is no failure of the source.
    if (written < 0 && errno == EINTR) continue;
    return written < 0 ? -1 : static_cast<std::int32_t>(written);
  }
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
      const std::size_t needed = std::max(destination.size() - done, expected_);
      const auto want = static_cast<std::int32_t>(std::clamp<std::size_t>(
          needed, static_cast<std::size_t>(small_refill), static_cast<std::size_t>(large_refill)));
      // The clearing allocator wipes the smaller buffer as it is released.
      if (buffer_.size() < static_cast<std::size_t>(want)) buffer_.resize(static_cast<std::size_t>(want));
      const std::int32_t got = source_(want, std::span(buffer_).first(static_cast<std::size_t>(want)));
      // A short call is completed by the next refill; nothing but 1 to want bytes is progress.
      if (got < 1 || got > want) {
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
    expected_ -= std::min(expected_, n);
  }
  return true;
}

}  // namespace brak::platform
