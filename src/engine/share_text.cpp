#include "engine/share_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "engine/base64url.hpp"
#include "engine/hex_codec.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

namespace {

constexpr std::size_t field_hex_digits = 64;

// Whether an x coordinate is 0 modulo a prime above 1. The Lagrange weight at zero of such a point is 1
// and every other weight 0, so one forged line would choose the whole secret. x values are public, so
// the test may take time that depends on them; a value below the prime, the usual case, needs no division.
bool is_zero_modulo(const bigint::Integer& x, const bigint::Integer& prime) {
  if (x.signum == 0) return true;
  return x >= prime && bigint::mod_euclid(x, prime).signum == 0;
}

// The value of one field, or nothing when it does not decode or equals the prime. Only equality is
// refused: a value above the prime passes and is reduced by the recovery.
std::optional<bigint::Integer> read_field(std::string_view text, const bigint::Integer& prime) {
  auto value = from_base_64(text);
  if (!value || value->signum < 0 || *value == prime) return std::nullopt;
  return *std::move(value);
}

}  // namespace

Result<std::string> to_base_64(const bigint::Integer& value) {
  // Every non-negative value of eight words or fewer fills exactly the 32 bytes that 64 zero-padded hex
  // digits give; those bytes are written straight from the words.
  if (value.signum >= 0 && value.digits.size() <= field_hex_digits / 8) {
    std::array<char, field_hex_digits / 2> bytes{};
    for (std::size_t i = 0; i < value.digits.size(); ++i) {
      for (std::size_t b = 0; b < 4; ++b)
        bytes[bytes.size() - 1 - 4 * i - b] = static_cast<char>(value.digits[i] >> (8 * b));
    }
    // 32 bytes are 43 characters, one short of a multiple of 4, so one "=" follows
    std::string text(field_width, '=');
    url_encode_to(std::string_view(bytes.data(), bytes.size()), text.data());
    secure_clear(bytes.data(), bytes.size());
    return text;
  }
  // The value's digits and bytes, a coefficient's or a piece's, are cleared; the field text is the
  // share's.
  std::string hex = bigint::hex(value);
  const ScopedClear clear_hex(hex);
  SecretString digits;
  digits.reserve(std::max(hex.size(), field_hex_digits));
  digits.append(field_hex_digits - std::min(hex.size(), field_hex_digits), '0');
  digits += hex;
  auto bytes = decode(digits);
  if (!bytes) return std::unexpected(bytes.error());
  const ScopedClear secure_clear(*bytes);
  std::string text = url_encode(*bytes);
  if (text.size() % 4 == 2) text += "==";
  if (text.size() % 4 == 3) text += "=";
  return text;
}

Result<bigint::Integer> from_base_64(std::string_view text) {
  // A field of 44 characters decodes on the stack; anything else, and any error, takes the general path.
  if (text.size() == field_width) {
    std::array<std::uint8_t, field_width / 4 * 3> bytes{};
    const auto n = url_decode_to(text, bytes);
    std::optional<bigint::Integer> value;
    if (n) value = bigint::integer_from_bytes(std::span(bytes).first(*n), 1);
    // A y value's bytes are a point of a secret's polynomial.
    secure_clear(bytes.data(), bytes.size());
    if (value) return *std::move(value);
  }
  auto bytes = url_decode(text);
  if (!bytes) return std::unexpected(bytes.error());
  const ScopedClear secure_clear(*bytes);
  // The bytes' hexadecimal text read in radix 16 is the bytes' big-endian value; no text is formed.
  return bigint::integer_from_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), 1);
}

std::optional<Point> read_chunk(std::string_view chunk, const bigint::Integer& prime) {
  auto x = read_field(chunk.substr(0, field_width), prime);
  // With a prime of 1 or less every x would be 0 modulo it; the recovery refuses such a modulus itself.
  if (!x || (prime > bigint::one_int && is_zero_modulo(*x, prime))) return std::nullopt;
  auto y = read_field(chunk.substr(field_width), prime);
  if (!y) return std::nullopt;
  return Point{.x = *std::move(x), .y = *std::move(y)};
}

std::optional<std::vector<Point>> read_share(std::string_view share, const bigint::Integer& prime) {
  if (share.empty() || share.size() % chunk_width != 0) return std::nullopt;
  std::vector<Point> points;
  points.reserve(share.size() / chunk_width);
  for (std::size_t at = 0; at < share.size(); at += chunk_width) {
    auto point = read_chunk(share.substr(at, chunk_width), prime);
    if (!point) return std::nullopt;
    points.push_back(*std::move(point));
  }
  return points;
}

bool is_valid_share(std::string_view share, const PrimeConfig& setting) {
  std::optional<bigint::Integer> parsed;
  if (!setting.prime_text.empty()) {
    auto resolved_prime = resolve_prime(setting);
    if (!resolved_prime) return false;
    parsed = *std::move(resolved_prime);
  }
  // A resolved setting is read in place, not copied for every line.
  return read_share(share, parsed ? *parsed : setting.prime).has_value();
}

}  // namespace brak::engine
