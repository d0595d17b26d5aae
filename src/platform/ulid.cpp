#include "platform/ulid.hpp"

#include <time.h>

#include <array>
#include <cstddef>

namespace brak::platform {

namespace {

std::uint64_t now_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000ULL +
         static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000ULL;
}

// Writes the 26 characters into text, which holds at least that many.
template <class Text>
void lay_out(Text& text, std::uint64_t ms, std::uint64_t r1, std::uint64_t r2) {
  // The time sorts: its most significant group comes first.
  for (std::size_t i = 10; i-- > 0;) {
    text[i] = crockford_alphabet[ms & 31];
    ms >>= 5;
  }
  // The random words: least significant group first.
  const auto put_groups = [&text](std::size_t first, std::size_t count, std::uint64_t r) {
    for (std::size_t i = first; i < first + count; ++i) {
      text[i] = crockford_alphabet[r & 31];
      r >>= 5;
    }
  };
  put_groups(10, 9, r1);
  put_groups(19, 7, r2);
}

std::uint64_t word_at(const std::array<std::uint8_t, 16>& bytes, std::size_t at) {
  std::uint64_t word = 0;
  for (std::size_t i = 8; i-- > 0;)
    word = word << 8 | bytes[at + i];
  return word;
}

}  // namespace

std::string ulid_from(std::uint64_t ms, std::uint64_t r1, std::uint64_t r2) {
  std::string text(26, '0');
  lay_out(text, ms, r1, r2);
  return text;
}

Result<SecretString> ulid(RandomSource& source) {
  std::array<std::uint8_t, 16> bytes{};
  if (const auto drawn = read_into(source, bytes); !drawn) return std::unexpected(drawn.error());
  std::uint64_t r1 = word_at(bytes, 0);
  std::uint64_t r2 = word_at(bytes, 8);
  secure_clear(bytes);
  // Made in place: the identifier is the secret, and no other copy of it is made here.
  SecretString text(26, '0');
  lay_out(text, now_milliseconds(), r1, r2);
  secure_clear(&r1, sizeof r1);
  secure_clear(&r2, sizeof r2);
  return text;
}

}  // namespace brak::platform
