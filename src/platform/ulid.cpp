#include "platform/ulid.hpp"

#include <time.h>

#include <array>
#include <cstddef>

#include "platform/random.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::platform {

namespace {

// The source named by seed_default_generator, until the first identifier draws from it.
RandomSource* seed_source = nullptr;

void seed_if_named();

std::uint64_t now_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000ULL +
         static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000ULL;
}

// Fills text[first, first + count) from r, least significant 5-bit group first.
void put_groups(std::string& text, std::size_t first, std::size_t count, std::uint64_t r) {
  for (std::size_t i = first; i < first + count; ++i) {
    text[i] = crockford_alphabet[r & 31];
    r >>= 5;
  }
}

}  // namespace

Wyrand& default_generator() {
  static Wyrand generator{};
  return generator;
}

std::string ulid_from(std::uint64_t ms, std::uint64_t r1, std::uint64_t r2) {
  std::string text(26, '0');
  // The time sorts: its most significant group comes first.
  for (std::size_t i = 10; i-- > 0;) {
    text[i] = crockford_alphabet[ms & 31];
    ms >>= 5;
  }
  put_groups(text, 10, 9, r1);
  put_groups(text, 19, 7, r2);
  return text;
}

std::string ulid() {
  seed_if_named();
  const std::uint64_t ms = now_milliseconds();
  const std::uint64_t r1 = u64(default_generator());
  const std::uint64_t r2 = u64(default_generator());
  return ulid_from(ms, r1, r2);
}

void seed_default_generator(RandomSource& source) {
  seed_source = &source;
}

namespace {

void seed_if_named() {
  if (seed_source == nullptr) return;
  RandomSource& source = *seed_source;
  seed_source = nullptr;
  // A clock seed has only a few dozen bits that an observer cannot guess, and the default secret is a
  // secret: the system's random source comes first.
  std::array<std::uint8_t, 8> bytes{};
  if (read_into(source, bytes)) {
    const auto word = [&](std::size_t at) {
      return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
             std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    };
    seed(default_generator(), word(0), word(4));
    secure_clear(bytes);
    return;
  }
  const auto words = time_seed_array(2);
  seed(default_generator(), words[0], words[1]);
}

}  // namespace

}  // namespace brak::platform
