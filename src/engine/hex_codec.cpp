/*
 * Converts between bytes and hexadecimal text. Decoding writes through a SecretRoom, and the form
 * that returns a SecretString only wraps that one, so both share one parser and its errors.
 */
#include "engine/hex_codec.hpp"

#include <cstdint>
#include <span>

#include "engine/recovered.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

namespace {

constexpr std::string_view hex_digits = "0123456789abcdef";

// The value of a hexadecimal digit, or -1.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Plain char may be signed; without the cast a byte such as 0xe9 could shift to a negative
    // index.
    const auto byte = static_cast<unsigned char>(c);
    text += hex_digits[byte >> 4];
    text += hex_digits[byte & 15];
  }
  return text;
}

Result<SecretString> decode(std::string_view text) {
  return recovered_text([&](const SecretRoom& room) { return decode(text, room); });
}

Status decode(std::string_view text, const SecretRoom& room) {
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  // Set up before the room is sized, so that a bad digit halfway through clears the bytes already
  // written.
  ClearedUnlessKept cleared(room);
  const std::span<std::uint8_t> bytes = room.resize((text.size() + 1) / 2);
  // With an odd count the first digit stands alone, as if a "0" were written before it.
  std::size_t at = 0;
  int pending = 0;
  // Starting as if a high half of 0 were already read makes "abc" decode to 0x0a, 0xbc.
  bool high_half_done = text.size() % 2 == 1;
  for (const char c : text) {
    const int value = digit_value(c);
    if (value < 0) return fail(std::string("invalid hex char ") + c);
    if (!high_half_done) {
      pending = value;
      high_half_done = true;
    } else {
      bytes[at++] = static_cast<std::uint8_t>((pending << 4) | value);
      pending = 0;
      high_half_done = false;
    }
  }
  cleared.keep();
  return {};
}

}  // namespace brak::engine
