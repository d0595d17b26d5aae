#include "engine/chunk.hpp"

#include "bigint/convert.hpp"
#include "engine/hex_codec.hpp"
#include "engine/recovered.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

namespace {

constexpr std::size_t piece_digits = 2 * piece_bytes;

}  // namespace

// The hexadecimal texts of the secret and of its pieces are cleared before they are freed.
Result<std::vector<bigint::Integer>> split(std::string_view secret) {
  std::string digits = encode(secret);
  const ScopedClear clear_digits(digits);
  const std::size_t count = (digits.size() + piece_digits - 1) / piece_digits;
  std::vector<bigint::Integer> pieces;
  pieces.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = piece_digits * i;
    if (piece_digits * (i + 1) < digits.size()) {
      const std::string_view text = std::string_view(digits).substr(begin, piece_digits);
      auto piece = bigint::integer_from_radix(text, 16);
      if (!piece) return fail("1. error decoding " + std::string(text));
      pieces.push_back(*std::move(piece));
      continue;
    }
    // The last piece, also when it is a whole 64 digits: zeros fill it up to 64 at its end.
    SecretString text;
    text.reserve(piece_digits);
    text.append(digits, begin);
    text.append(piece_digits - text.size(), '0');
    auto piece = bigint::integer_from_radix(text, 16);
    if (!piece) {
      return fail("2. error decoding hex_data " + digits + " (" + std::to_string(digits.size()) +
                  "), data \"" + std::string(text) + "\" (" + std::to_string(text.size()) + "), ");
    }
    pieces.push_back(*std::move(piece));
  }
  return pieces;
}

Result<SecretString> merge(std::span<const bigint::Integer> values) {
  return recovered_text([&](const SecretRoom& room) { return merge(values, room); });
}

// The hexadecimal texts of the pieces and of the joined secret are cleared before they are freed; the
// secret is decoded straight into the room and trimmed there.
Status merge(std::span<const bigint::Integer> values, const SecretRoom& room) {
  // A clearing text: a value above 2^256 makes it grow, and the block it leaves is cleared as well.
  SecretString digits;
  digits.reserve(values.size() * piece_digits);
  for (const bigint::Integer& value : values) {
    std::string text = bigint::hex(value);
    const ScopedClear clear_text(text);
    if (text.size() < piece_digits) digits.append(piece_digits - text.size(), '0');
    digits += text;
  }
  if (auto decoded = decode(digits, room); !decoded) {
    return fail("merge error decoding secret: " + decoded.error().message);
  }
  // The last piece was filled up with zero bytes; a secret ending in zero bytes loses them as well. The
  // digits have no prefix, so decode wrote a byte for every two of them, the first alone for an odd count.
  const std::span<const std::uint8_t> bytes = room.resize((digits.size() + 1) / 2);
  std::size_t keep = bytes.size();
  while (keep > 1 && bytes[keep - 1] == 0)
    --keep;
  static_cast<void>(room.resize(keep));
  return {};
}

}  // namespace brak::engine
