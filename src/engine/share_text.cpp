#include "engine/share_text.hpp"

#include "bigint/convert.hpp"
#include "engine/base64url.hpp"
#include "engine/hex_codec.hpp"

namespace brak::engine {

namespace {

constexpr std::size_t field_hex_digits = 64;

}  // namespace

Result<std::string> to_base_64(const bigint::Integer& value) {
  std::string digits = bigint::hex(value);
  if (digits.size() < field_hex_digits) digits.insert(0, field_hex_digits - digits.size(), '0');
  const auto bytes = decode(digits);
  if (!bytes) return std::unexpected(bytes.error());
  std::string text = url_encode(*bytes);
  if (text.size() % 4 == 2) text += "==";
  if (text.size() % 4 == 3) text += "=";
  return text;
}

Result<bigint::Integer> from_base_64(std::string_view text) {
  const auto bytes = url_decode(text);
  if (!bytes) return std::unexpected(bytes.error());
  return bigint::integer_from_radix(encode(*bytes), 16);
}

bool is_valid_share(std::string_view share, const PrimeConfig& setting) {
  const auto prime = resolve_prime(setting);
  if (!prime) return false;
  if (share.empty() || share.size() % chunk_width != 0) return false;
  for (std::size_t at = 0; at < share.size(); at += field_width) {
    const auto value = from_base_64(share.substr(at, field_width));
    // Only equality with the prime is refused; a value above it passes.
    if (!value || value->signum < 0 || *value == *prime) return false;
  }
  return true;
}

}  // namespace brak::engine
