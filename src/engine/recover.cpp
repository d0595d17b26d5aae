#include "engine/recover.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "bigint/mod_inverse.hpp"
#include "engine/chunk.hpp"
#include "engine/default_field.hpp"
#include "engine/integer_points.hpp"
#include "engine/recovered.hpp"
#include "engine/share_text.hpp"

namespace brak::engine {

using bigint::Integer;

Result<SecretString> combine(std::span<const std::string> shares, const PrimeConfig& config,
                             const Progress& progress) {
  return detail::combine(shares, config, true, progress);
}

Result<SecretString> detail::combine(std::span<const std::string> shares, const PrimeConfig& config,
                                     bool field_path, const Progress& progress) {
  const auto prime = resolve_prime(config);
  if (!prime) return std::unexpected(prime.error());
  // The number of pieces comes from the first line, so there must be one.
  if (shares.empty()) return fail("no share given");
  if (field_path && on_default_field(*prime)) return detail::combine_default_field(shares, progress);
  const PrimeConfig setting = resolved(*prime);
  const auto points = keys(shares, setting);
  if (!points) return std::unexpected(points.error());
  return combine_points(*points, setting, progress);
}

Result<SecretString> combine_points(const PointList& points, const PrimeConfig& config,
                                    const Progress& progress) {
  return recovered_text(
      [&](const SecretRoom& room) { return combine_points(points, config, room, progress); });
}

Status combine_points(const PointList& points, const PrimeConfig& config, const SecretRoom& room,
                      const Progress& progress) {
  const auto values = lpi(points, config, progress);
  if (!values) return std::unexpected(values.error());
  return merge(*values, room);
}

Result<PointList> keys(std::span<const std::string> shares, const PrimeConfig& config) {
  const auto prime = resolve_prime(config);
  if (!prime) return std::unexpected(prime.error());
  PointList points;
  points.reserve(shares.size());
  for (const std::string& line : shares) {
    auto entry = read_share(line, *prime);
    if (!entry) return fail("invalid share");
    points.push_back(*std::move(entry));
  }
  return points;
}

namespace {

// The Lagrange weights of piece i at zero: num_j = prod over k != j of (0 - x_k) and den_j = prod over
// k != j of (x_j - x_k), each reduced modulo p after every product.
void weights_at_zero(const PointList& points, std::size_t i, const Integer& p, std::vector<Integer>& nums,
                     std::vector<Integer>& dens) {
  for (std::size_t j = 0; j < points.size(); ++j) {
    const Integer& x_j = points[j][i].x;
    Integer num = bigint::integer_from_int(1);
    Integer den = bigint::integer_from_int(1);
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (k == j) continue;
      const Integer& x_k = points[k][i].x;
      num = bigint::mod_euclid(num * bigint::neg(x_k), p);
      den = bigint::mod_euclid(den * (x_j - x_k), p);
    }
    nums.push_back(std::move(num));
    dens.push_back(std::move(den));
  }
}

// One modular inverse per denominator, straight from mod_inverse: the path that decides which error a
// denominator without inverse gives.
Result<std::vector<Integer>> interpolate_one_by_one(const PointList& points, std::size_t pieces,
                                                    const Integer& p, const Progress& progress) {
  std::vector<Integer> values(pieces);
  std::vector<Integer> nums;
  std::vector<Integer> dens;
  for (std::size_t i = 0; i < pieces; ++i) {
    nums.clear();
    dens.clear();
    weights_at_zero(points, i, p, nums, dens);
    Integer sum{};
    for (std::size_t j = 0; j < points.size(); ++j) {
      const auto inverse = bigint::mod_inverse(dens[j], p);
      if (!inverse) return std::unexpected(inverse.error());
      sum = bigint::mod_euclid(sum + points[j][i].y * nums[j] * *inverse, p);
    }
    values[i] = std::move(sum);
    progress.step((i + 1) * points.size(), pieces * points.size());
  }
  return values;
}

// For p > 1 the inverses of all denominators of all pieces come from one mod_inverse of their product:
// with prefix products P_t = d_0 ... d_t, d_t^-1 = P_t^-1 * P_(t-1), and P_(t-1)^-1 = P_t^-1 * d_t. Each
// inverse is the residue in [1, p) that mod_inverse would give, so every value is the same. The product
// has no inverse exactly when some denominator has none; then nothing is returned, and the caller takes
// the one-by-one path for its error.
std::optional<std::vector<Integer>> interpolate_batched(const PointList& points, std::size_t pieces,
                                                        const Integer& p, const Progress& progress) {
  const std::size_t shares = points.size();
  std::vector<Integer> nums;
  std::vector<Integer> dens;
  nums.reserve(pieces * shares);
  dens.reserve(pieces * shares);
  for (std::size_t i = 0; i < pieces; ++i)
    weights_at_zero(points, i, p, nums, dens);

  std::vector<Integer> prefix;
  prefix.reserve(dens.size());
  for (const Integer& den : dens)
    prefix.push_back(prefix.empty() ? den : bigint::mod_euclid(prefix.back() * den, p));
  auto inverse = bigint::mod_inverse(prefix.back(), p);
  if (!inverse) return std::nullopt;
  Integer running = *std::move(inverse);    // the inverse of prefix[t] while walking down
  std::vector<Integer>& inverses = prefix;  // prefix[t] is no longer needed once inverse t is known
  for (std::size_t t = dens.size(); t-- > 0;) {
    if (t == 0) {
      inverses[0] = std::move(running);
      break;
    }
    Integer inverse_t = bigint::mod_euclid(running * prefix[t - 1], p);
    running = bigint::mod_euclid(running * dens[t], p);
    inverses[t] = std::move(inverse_t);
  }

  std::vector<Integer> values(pieces);
  for (std::size_t i = 0; i < pieces; ++i) {
    Integer sum{};
    for (std::size_t j = 0; j < shares; ++j) {
      const std::size_t t = i * shares + j;
      // (sum + y num inv) mod p, with num inv reduced first: the same residue, from shorter products.
      const Integer weight = bigint::mod_euclid(nums[t] * inverses[t], p);
      sum = bigint::mod_euclid(sum + points[j][i].y * weight, p);
    }
    values[i] = std::move(sum);
    progress.step((i + 1) * shares, pieces * shares);
  }
  return values;
}

}  // namespace

Result<std::vector<Integer>> lpi(const PointList& points, const PrimeConfig& config,
                                 const Progress& progress) {
  const auto resolved_prime = resolve_prime(config);
  if (!resolved_prime) return std::unexpected(resolved_prime.error());
  const Integer& p = *resolved_prime;
  if (points.empty()) return fail("no share given");
  const std::size_t pieces = points.front().size();
  for (const std::vector<Point>& entry : points) {
    if (entry.size() != pieces) return fail("share lengths differ");
  }
  // With one entry nothing is reduced before mod_inverse refuses the modulus; with more, the first
  // reduction would divide by zero.
  if (p.signum == 0 && points.size() > 1) return fail("math.big: Cannot divide by zero");

  // value_i = sum over j of y_j * prod over k != j of (0 - x_k) / (x_j - x_k), modulo p: the value at 0 of
  // the polynomial through the points of piece i.
  if (pieces > 0 && p > bigint::one_int) {
    if (auto values = interpolate_batched(points, pieces, p, progress)) return *std::move(values);
  }
  return interpolate_one_by_one(points, pieces, p, progress);
}

}  // namespace brak::engine
