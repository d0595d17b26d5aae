#include "engine/chunk.hpp"

#include "bigint/convert.hpp"
#include "engine/hex_codec.hpp"

namespace brak::engine {

namespace {

constexpr std::size_t piece_digits = 2 * piece_bytes;

}  // namespace

Result<std::vector<bigint::Integer>> split(std::string_view secret) {
  const std::string digits = encode(secret);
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
    std::string text = digits.substr(begin);
    text.append(piece_digits - text.size(), '0');
    auto piece = bigint::integer_from_radix(text, 16);
    if (!piece) {
      return fail("2. error decoding hex_data " + digits + " (" + std::to_string(digits.size()) +
                  "), data \"" + text + "\" (" + std::to_string(text.size()) + "), ");
    }
    pieces.push_back(*std::move(piece));
  }
  return pieces;
}

Result<std::string> merge(std::span<const bigint::Integer> values) {
  std::string digits;
  digits.reserve(values.size() * piece_digits);
  for (const bigint::Integer& value : values) {
    const std::string text = bigint::hex(value);
    if (text.size() < piece_digits) digits.append(piece_digits - text.size(), '0');
    digits += text;
  }
  auto bytes = decode(digits);
  if (!bytes) return fail("merge error decoding secret: " + bytes.error().message);
  // The last piece was filled up with zero bytes; a secret ending in zero bytes loses them as well.
  std::size_t keep = bytes->size();
  while (keep > 1 && (*bytes)[keep - 1] == '\0')
    --keep;
  bytes->resize(keep);
  return *std::move(bytes);
}

}  // namespace brak::engine
