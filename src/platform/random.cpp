#include "platform/random.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "runtime/fatal_fault.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::platform {

namespace {

// Fills destination from a source asked directly, in calls of at most max_getrandom_bytes.
bool fill_from(const ByteSource& source, std::span<std::uint8_t> destination) {
  const auto count = static_cast<std::int32_t>(destination.size());
  std::int32_t done = 0;
  while (done < count) {
    // A 600-byte request goes out as 256, 256 and 88 bytes when each call is answered in full.
    const std::int32_t wanted = std::min(max_getrandom_bytes, count - done);
    const std::int32_t got = source(wanted, destination.subspan(static_cast<std::size_t>(done)));
    // A short call is completed by the next one. Nothing but 1 to wanted bytes counts as progress: a
    // source that returns 0 would otherwise be asked forever.
    if (got < 1 || got > wanted) {
      secure_clear(destination);
      return false;
    }
    done += got;
  }
  return true;
}

}  // namespace

std::int32_t getrandom(std::int32_t count, std::span<std::uint8_t> destination) {
  if (count > max_getrandom_bytes) {
    fatal_fault("getrandom() dont request more than " + std::to_string(max_getrandom_bytes) +
                " bytes at once.");
  }
  if (count < 0 || static_cast<std::size_t>(count) > destination.size()) {
    fatal_fault("getrandom() request of " + std::to_string(count) + " bytes does not fit its buffer.");
  }
  for (;;) {
    // The leading :: reaches the system's function; the bare name here means this wrapper.
    const ssize_t written = ::getrandom(destination.data(), static_cast<std::size_t>(count), 0);
    // A signal before any byte was written is no failure of the source.
    if (written < 0 && errno == EINTR) continue;
    return written < 0 ? -1 : static_cast<std::int32_t>(written);
  }
}

Error read_error() {
  return Error{.message = "crypto.rand.read() error reading random bytes", .kind = "crypto.rand.ReadError"};
}

RandomSource kernel_random_source() {
  RandomSource source;
  source.stream_ = std::make_unique<Keystream>(
      [](std::int32_t count, std::span<std::uint8_t> destination) { return getrandom(count, destination); });
  return source;
}

RandomSource byte_source(ByteSource source) {
  RandomSource made;
  made.direct_ = std::move(source);
  return made;
}

RandomSource whole_source(WholeSource source) {
  RandomSource made;
  made.whole_ = std::move(source);
  return made;
}

Status read_into(RandomSource& source, std::span<std::uint8_t> destination) {
  if (destination.empty()) return {};
  bool filled = false;
  if (source.stream_) {
    filled = source.stream_->fill(destination);
  } else if (source.whole_) {
    filled = source.whole_(destination);
    if (!filled) secure_clear(destination);
  } else if (source.direct_) {
    filled = fill_from(source.direct_, destination);
  } else {
    fatal_fault("a random source was used after it was moved from");
  }
  if (!filled) return std::unexpected(read_error());
  return {};
}

Status read_units(RandomSource& source, std::span<std::uint8_t> destination, std::size_t unit) {
  if (source.stream_ || source.whole_ || unit == 0) return read_into(source, destination);
  for (std::size_t at = 0; at < destination.size(); at += unit) {
    if (auto filled = read_into(source, destination.subspan(at, std::min(unit, destination.size() - at)));
        !filled) {
      secure_clear(destination.first(at));
      return filled;
    }
  }
  return {};
}

Result<bigint::Integer> int_big(RandomSource& source, const bigint::Integer& n) {
  if (n.signum <= 0) return fail("`n` cannot be 0 or negative.");
  const bigint::Integer max = n - bigint::one_int;
  const std::int32_t bits = bigint::bit_len(max);
  // For n = 1 the only possible value is 0, so nothing is drawn.
  if (bits == 0) return bigint::Integer{};

  // For n = 1000, max is 999 and bits is 10: two bytes are drawn and top_mask is 3, giving 0 to
  // 1023, of which 1000 to 1023 are drawn again. When bits is a multiple of 8 the top byte is used
  // whole; a top_bits of 0 would make the mask erase it.
  const std::int32_t byte_count = (bits + 7) / 8;
  const std::int32_t top_bits = bits % 8 == 0 ? 8 : bits % 8;
  const auto top_mask = static_cast<std::uint8_t>((1u << top_bits) - 1);
  // Field elements of the default prime take 32 bytes: those draws need no allocation.
  std::array<std::uint8_t, 64> small{};
  std::vector<std::uint8_t> large;
  std::span<std::uint8_t> bytes;
  if (static_cast<std::size_t>(byte_count) <= small.size()) {
    bytes = std::span(small).first(static_cast<std::size_t>(byte_count));
  } else {
    large.resize(static_cast<std::size_t>(byte_count));
    bytes = large;
  }
  // A masked draw is below 2^bits and max >= 2^(bits-1), so fewer than two draws are needed on average.
  for (;;) {
    if (auto filled = read_into(source, bytes); !filled) return std::unexpected(filled.error());
    // The first byte is the most significant, so masking it alone bounds the candidate.
    bytes.front() &= top_mask;
    bigint::Integer candidate = bigint::integer_from_bytes(bytes, 1);
    // Rejecting a large candidate, rather than reducing it modulo n, keeps all results equally
    // likely.
    if (candidate <= max) {
      secure_clear(bytes);
      return candidate;
    }
  }
}

}  // namespace brak::platform
