#include "engine/generate.hpp"

#include <cstddef>
#include <unordered_set>
#include <utility>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "engine/chunk.hpp"
#include "engine/field.hpp"
#include "engine/share_text.hpp"

namespace brak::engine {

namespace {

using bigint::Integer;

struct IntegerHash {
  std::size_t operator()(const Integer& a) const noexcept {
    std::size_t h = static_cast<std::size_t>(a.signum) * 0x9e3779b97f4a7c15ULL;
    for (const bigint::Word w : a.digits)
      h = (h ^ w) * 0x100000001b3ULL + (h >> 29);
    return h;
  }
};

// Every random value drawn in one call, 0 included from the start. A hash set rather than a scan of
// the list of draws, so that drawing stays linear in the number of values; the values and the order in
// which they are accepted are the same.
class UsedValues {
 public:
  UsedValues() { values_.insert(bigint::zero_int); }
  // False when value was already used.
  bool add(const Integer& value) { return values_.insert(value).second; }

 private:
  std::unordered_set<Integer, IntegerHash> values_{};
};

// A fresh random value not used before in this call.
Result<Integer> draw_unused(UsedValues& used, const PrimeConfig& setting) {
  for (;;) {
    auto value = random(setting);
    if (!value) return std::unexpected(value.error());
    if (used.add(*value)) return *std::move(value);
  }
}

// The largest value that a 44-character field holds is 2^264 - 1, so the largest usable prime is 2^264.
const Integer& largest_prime_for_fields() {
  static const Integer bound = bigint::left_shift(bigint::one_int, 264);
  return bound;
}

// The checks that need the pieces, for a prime above 1; with a prime of 1 or less the first draw fails.
Status check_field(const std::vector<Integer>& pieces, std::int32_t minimum, std::int32_t share_count,
                   const Integer& prime) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Recovery yields a piece modulo the prime, so a piece at or above it would come back changed.
    if (pieces[i] >= prime) return fail("secret piece " + std::to_string(i) + " is not below the prime");
  }
  // The distinct non-zero values below p - 1 are p - 2; fewer than needed would make drawing endless.
  const Integer n = bigint::integer_from_i64(static_cast<std::int64_t>(pieces.size()));
  const Integer needed =
      n * bigint::integer_from_int(minimum - 1) + bigint::integer_from_int(share_count) * n;
  if (prime - bigint::integer_from_int(2) < needed) return fail("prime too small for the number of shares");
  return {};
}

}  // namespace

Result<std::vector<std::string>> new_(std::int32_t minimum, std::int32_t share_count, std::string_view secret,
                                      const PrimeConfig& config) {
  const auto prime = resolve_prime(config);
  if (!prime) return std::unexpected(prime.error());
  if (minimum > share_count) {
    return fail(std::to_string(minimum) + " can't exceed " + std::to_string(share_count));
  }
  if (minimum < 1) return fail("minimum must be at least 1");
  if (*prime > largest_prime_for_fields()) return fail("prime too large for the share format");
  auto pieces = split(secret);
  if (!pieces) return std::unexpected(pieces.error());
  if (*prime > bigint::one_int) {
    if (auto checked = check_field(*pieces, minimum, share_count, *prime); !checked) {
      return std::unexpected(checked.error());
    }
  }
  // minimum >= 1 and share_count >= minimum from here on.
  const PrimeConfig setting = resolved(*prime);
  const std::size_t degree_plus_one = static_cast<std::size_t>(minimum);

  std::vector<std::vector<Integer>> polynomials;
  polynomials.reserve(pieces->size());
  for (Integer& piece : *pieces) {
    std::vector<Integer> polynomial;
    polynomial.reserve(degree_plus_one);
    polynomial.push_back(std::move(piece));
    polynomials.push_back(std::move(polynomial));
  }

  UsedValues used;
  for (std::vector<Integer>& polynomial : polynomials) {
    for (std::size_t k = 1; k < degree_plus_one; ++k) {
      auto coefficient = draw_unused(used, setting);
      if (!coefficient) return std::unexpected(coefficient.error());
      polynomial.push_back(*std::move(coefficient));
    }
  }

  std::vector<std::string> lines;
  for (std::int32_t s = 0; s < share_count; ++s) {
    std::string line;
    line.reserve(polynomials.size() * chunk_width);
    for (const std::vector<Integer>& polynomial : polynomials) {
      const auto x = draw_unused(used, setting);
      if (!x) return std::unexpected(x.error());
      const auto y = evaluate_polynomial(polynomial, *x, setting);
      if (!y) return std::unexpected(y.error());
      for (const Integer* value : {&*x, &*y}) {
        const auto field = to_base_64(*value);
        if (!field) return std::unexpected(field.error());
        line += *field;
      }
    }
    // Checked before any draw for the next share, as the line will be read back.
    if (!is_valid_share(line, setting)) return fail("invalid share " + line);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace brak::engine
