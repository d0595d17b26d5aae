#pragma once

#include <span>
#include <string>
#include <vector>

#include "bigint/integer.hpp"
#include "engine/prime.hpp"
#include "engine/progress.hpp"
#include "engine/share_text.hpp"
#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

// One entry per share line, in order; an entry holds one point per chunk of its line.
using PointList = std::vector<std::vector<Point>>;

// The secret that the share lines rebuild, in a clearing text (every rebuilt secret leaves the engine in
// clearing storage: such a text, or a room that the caller gives, recovered.hpp). Fails, in this order: a
// bad prime text; no line at all ("no share given"); a line that is not valid ("invalid share"); a later
// line with fewer or more chunks than the first ("share lengths differ"); the prime 0 with two or more
// lines ("math.big: Cannot divide by zero"); a denominator without inverse (the error of mod_inverse, as
// for a line given twice or a composite prime). progress steps once per piece, out of pieces times lines.
[[nodiscard]] Result<SecretString> combine(std::span<const std::string> shares, const PrimeConfig& config,
                                           const Progress& progress = {});

// The secret that decoded share lines rebuild: what combine does after keys. Fails as lpi does (for no
// entry "no share given") or as merge does.
[[nodiscard]] Result<SecretString> combine_points(const PointList& points, const PrimeConfig& config,
                                                  const Progress& progress = {});
// combine_points written into room (recovered.hpp); on a failure nothing written is left in it.
[[nodiscard]] Status combine_points(const PointList& points, const PrimeConfig& config,
                                    const SecretRoom& room, const Progress& progress = {});

// The points of every line, in order. Each field is decoded once, by read_share, which also decides
// whether the line is valid. Fails at the first line that is not valid with "invalid share" (no line in
// the message).
[[nodiscard]] Result<PointList> keys(std::span<const std::string> shares, const PrimeConfig& config);

// For every piece of the first entry, the value at x = 0 of the polynomial through that piece's points of
// all entries (Lagrange interpolation modulo p). Fails for no entry, an entry shorter or longer than the
// first ("share lengths differ"), the prime 0 with two or more entries, or a denominator that has no
// inverse modulo p.
[[nodiscard]] Result<std::vector<bigint::Integer>> lpi(const PointList& points, const PrimeConfig& config,
                                                       const Progress& progress = {});

namespace detail {

// combine with the choice of path. combine is this with field_path true: at the default prime (given or
// not) the work after the first checks runs in FieldElement arithmetic. With field_path false the
// general Integer path runs for every prime: the reference that the fast path is tested against.
[[nodiscard]] Result<SecretString> combine(std::span<const std::string> shares, const PrimeConfig& config,
                                           bool field_path, const Progress& progress = {});

}  // namespace detail

}  // namespace brak::engine
