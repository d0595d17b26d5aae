#include "engine/recover.hpp"

#include <cstddef>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "bigint/mod_inverse.hpp"
#include "engine/chunk.hpp"
#include "engine/share_text.hpp"

namespace brak::engine {

using bigint::Integer;

Result<std::string> combine(std::span<const std::string> shares, const PrimeConfig& config) {
  const auto prime = resolve_prime(config);
  if (!prime) return std::unexpected(prime.error());
  // The number of pieces comes from the first line, so there must be one.
  if (shares.empty()) return fail("no share given");
  const PrimeConfig setting = resolved(*prime);
  const auto points = keys(shares, setting);
  if (!points) return std::unexpected(points.error());
  const auto values = lpi(*points, setting);
  if (!values) return std::unexpected(values.error());
  return merge(*values);
}

Result<PointList> keys(std::span<const std::string> shares, const PrimeConfig& config) {
  const auto prime = resolve_prime(config);
  if (!prime) return std::unexpected(prime.error());
  const PrimeConfig setting = resolved(*prime);
  PointList points;
  points.reserve(shares.size());
  for (const std::string& line : shares) {
    if (!is_valid_share(line, setting)) return fail("invalid share");
    const std::string_view text = line;
    std::vector<Point> entry;
    entry.reserve(text.size() / chunk_width);
    for (std::size_t at = 0; at < text.size(); at += chunk_width) {
      auto x = from_base_64(text.substr(at, field_width));
      if (!x) return std::unexpected(x.error());
      auto y = from_base_64(text.substr(at + field_width, chunk_width - field_width));
      if (!y) return std::unexpected(y.error());
      entry.push_back(Point{.x = *std::move(x), .y = *std::move(y)});
    }
    points.push_back(std::move(entry));
  }
  return points;
}

Result<std::vector<Integer>> lpi(const PointList& points, const PrimeConfig& config) {
  const auto resolved_prime = resolve_prime(config);
  if (!resolved_prime) return std::unexpected(resolved_prime.error());
  const Integer& p = *resolved_prime;
  if (points.empty()) return fail("no share given");
  const std::size_t pieces = points.front().size();
  for (const std::vector<Point>& entry : points) {
    if (entry.size() < pieces) return fail("share lengths differ");
  }
  // With one entry nothing is reduced before mod_inverse refuses the modulus; with more, the first
  // reduction would divide by zero.
  if (p.signum == 0 && points.size() > 1) return fail("math.big: Cannot divide by zero");

  // value_i = sum over j of y_j * prod over k != j of (0 - x_k) / (x_j - x_k), modulo p: the value at 0 of
  // the polynomial through the points of piece i. Numerators and denominators are reduced after every
  // product; each term is reduced once, together with the sum.
  std::vector<Integer> values(pieces);
  for (std::size_t i = 0; i < pieces; ++i) {
    Integer sum{};
    for (std::size_t j = 0; j < points.size(); ++j) {
      const Point& point = points[j][i];
      Integer num = bigint::integer_from_int(1);
      Integer den = bigint::integer_from_int(1);
      for (std::size_t k = 0; k < points.size(); ++k) {
        if (k == j) continue;
        const Integer& x_k = points[k][i].x;
        num = bigint::mod_euclid(num * bigint::neg(x_k), p);
        den = bigint::mod_euclid(den * (point.x - x_k), p);
      }
      const auto inverse = bigint::mod_inverse(den, p);
      if (!inverse) return std::unexpected(inverse.error());
      sum = bigint::mod_euclid(sum + point.y * num * *inverse, p);
    }
    values[i] = std::move(sum);
  }
  return values;
}

}  // namespace brak::engine
