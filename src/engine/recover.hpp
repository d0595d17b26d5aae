#pragma once

#include <span>
#include <string>
#include <vector>

#include "bigint/integer.hpp"
#include "engine/prime.hpp"
#include "runtime/error.hpp"

namespace brak::engine {

// One point of a piece's polynomial, as one chunk of a share line carries it.
struct Point {
  bigint::Integer x{};
  bigint::Integer y{};
};

// One entry per share line, in order; an entry holds one point per chunk of its line.
using PointList = std::vector<std::vector<Point>>;

// The secret that the share lines rebuild. Fails, in this order: a bad prime text; no line at all ("no
// share given"); a line that is not valid ("invalid share"); a later line with fewer chunks than the first
// ("share lengths differ"); the prime 0 with two or more lines ("math.big: Cannot divide by zero"); a
// denominator without inverse (the error of mod_inverse, as for a line given twice or a composite prime).
[[nodiscard]] Result<std::string> combine(std::span<const std::string> shares, const PrimeConfig& config);

// The points of every line, each line checked with is_valid_share just before it is decoded. Fails with
// "invalid share" (no line in the message).
[[nodiscard]] Result<PointList> keys(std::span<const std::string> shares, const PrimeConfig& config);

// For every piece of the first entry, the value at x = 0 of the polynomial through that piece's points of
// all entries (Lagrange interpolation modulo p). Later entries may hold more points; the extra ones are not
// used. Fails for no entry, an entry shorter than the first, the prime 0 with two or more entries, or a
// denominator that has no inverse modulo p.
[[nodiscard]] Result<std::vector<bigint::Integer>> lpi(const PointList& points, const PrimeConfig& config);

namespace detail {

// combine with the choice of path. combine is this with field_path true: at the default prime (given or
// not) the work after the first checks runs in FieldElement arithmetic. With field_path false the
// general Integer path runs for every prime: the reference that the fast path is tested against.
[[nodiscard]] Result<std::string> combine(std::span<const std::string> shares, const PrimeConfig& config,
                                          bool field_path);

}  // namespace detail

}  // namespace brak::engine
