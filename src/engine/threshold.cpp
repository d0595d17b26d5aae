#include "engine/threshold.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "bigint/mod_inverse.hpp"
#include "engine/chunk.hpp"
#include "engine/declassify.hpp"
#include "engine/field_codec.hpp"
#include "engine/field_invert.hpp"
#include "engine/prime.hpp"
#include "engine/recovered.hpp"
#include "engine/threshold_decode.hpp"

namespace brak::engine {

using bigint::Integer;

namespace {

// The default prime's field. The arithmetic is constant time; invert_public runs in variable time on the
// x differences only.
class FieldOps {
 public:
  using Value = FieldElement;
  using Vector = SecretVector<FieldElement>;

  [[nodiscard]] static Value zero() { return field_zero; }
  [[nodiscard]] static Value one() { return field_one; }
  [[nodiscard]] static Value add(const Value& a, const Value& b) { return field_add(a, b); }
  [[nodiscard]] static Value sub(const Value& a, const Value& b) { return field_sub(a, b); }
  [[nodiscard]] static Value mul(const Value& a, const Value& b) { return field_mul(a, b); }
  [[nodiscard]] static Value neg(const Value& a) { return field_neg(a); }
  static void clear(Value& a) { clear_field(std::span(&a, 1)); }
  // Both are declassified: whether a point is on a fit says which lines are left out, and the zero
  // coefficients are those at the top of the decoder's polynomials, whose degrees follow from the number
  // of wrong points.
  [[nodiscard]] static bool is_zero(const Value& a) { return declassified(field_is_zero(a)) != 0; }
  [[nodiscard]] static bool equal(const Value& a, const Value& b) {
    return declassified(field_equal(a, b)) != 0;
  }
  [[nodiscard]] static Result<Value> invert(const Value& a) {
    if (is_zero(a)) return fail(std::string(no_inverse_message));
    return field_invert(a);
  }
  [[nodiscard]] static Status invert_public(std::span<Value> values) {
    std::vector<FieldElement> scratch(values.size());
    if (!field_batch_invert(values, scratch)) return fail(std::string(no_inverse_message));
    return {};
  }
};

// Integers modulo a prime p > 1, every value in [0, p).
class IntegerOps {
 public:
  using Value = Integer;
  using Vector = std::vector<Integer>;  // Integer clears its own words

  // Keeps a reference, not a copy, so the prime must outlive this object; fit_threshold passes its
  // own parameter, which lives through the whole fit.
  explicit IntegerOps(const Integer& prime) : p_(prime) {}

  [[nodiscard]] static Value zero() { return Integer{}; }
  [[nodiscard]] static Value one() { return bigint::integer_from_int(1); }
  // Both operands are below p, so the sum is below 2p and one subtraction replaces a division:
  // with p = 7, 5 + 6 = 11 becomes 4. An operand outside [0, p) would break this.
  [[nodiscard]] Value add(const Value& a, const Value& b) const {
    Integer sum = a + b;
    return sum >= p_ ? sum - p_ : sum;
  }
  // The difference lies strictly between -p and p, so adding p once is enough: with p = 7, 2 - 5 =
  // -3 becomes 4.
  [[nodiscard]] Value sub(const Value& a, const Value& b) const {
    Integer difference = a - b;
    return difference.signum < 0 ? difference + p_ : difference;
  }
  [[nodiscard]] Value mul(const Value& a, const Value& b) const { return bigint::mod_euclid(a * b, p_); }
  // Zero is handled apart because p - 0 would give p, which is outside [0, p) and would not
  // compare equal to zero.
  [[nodiscard]] Value neg(const Value& a) const { return a.signum == 0 ? Integer{} : p_ - a; }
  static void clear(Value& a) { a = Integer{}; }  // the words are cleared as they are released
  [[nodiscard]] static bool is_zero(const Value& a) { return a.signum == 0; }
  [[nodiscard]] static bool equal(const Value& a, const Value& b) { return a == b; }
  [[nodiscard]] Result<Value> invert(const Value& a) const { return bigint::mod_inverse(a, p_); }
  // One mod_inverse for all: with prefix products P_t = v_0 ... v_t, v_t^-1 = P_t^-1 P_(t-1). The product
  // has an inverse exactly when every element has one.
  [[nodiscard]] Status invert_public(std::span<Value> values) const {
    // Without this, prefix.back() below would be read from an empty vector.
    if (values.empty()) return {};
    Vector prefix;
    prefix.reserve(values.size());
    for (const Integer& v : values)
      prefix.push_back(prefix.empty() ? v : mul(prefix.back(), v));
    auto inverse = bigint::mod_inverse(prefix.back(), p_);
    // Nothing has been written to values yet, so they are unchanged on failure.
    if (!inverse) return std::unexpected(inverse.error());
    Integer running = *std::move(inverse);  // the inverse of prefix[t] while walking down
    // Walks from the last index down to 1; what is left in running is then the inverse of element
    // 0. With p = 7 and values {2, 3}, prefix is {2, 6} and the inverse of 6 is 6; t = 1 gives 6 *
    // 2 = 5, the inverse of 3, and running becomes 6 * 3 = 4, the inverse of 2.
    for (std::size_t t = values.size(); t-- > 1;) {
      Integer inverse_t = mul(running, prefix[t - 1]);
      // Needs the original values[t], so it must come before the inverse is stored over it.
      running = mul(running, values[t]);
      values[t] = std::move(inverse_t);
    }
    values[0] = std::move(running);
    return {};
  }

 private:
  const Integer& p_;
};

// The checks that come before any arithmetic, in the order of their errors.
Status check_counts(std::size_t lines, std::size_t threshold) {
  // Once both tests pass, lines is at least 1, which the field overload of fit_threshold relies on
  // when it divides by lines.
  if (threshold == 0) return fail(std::string(threshold_too_small_message));
  if (threshold > lines) return fail(too_few_shares_message(threshold, lines));
  return {};
}

}  // namespace

std::string too_few_shares_message(std::size_t threshold, std::size_t lines) {
  return "need at least " + std::to_string(threshold) + " shares, got " + std::to_string(lines);
}

// Compares residues, not the written numbers: with prime 7, x values 3 and 10 count as repeated.
// False also covers input that cannot be judged: no entry, a prime of 1 or less, or an entry
// shorter than the first.
bool has_repeated_x(const PointList& points, const Integer& prime) {
  if (points.empty() || prime <= bigint::one_int) return false;
  const std::size_t pieces = points.front().size();
  for (const std::vector<Point>& entry : points) {
    if (entry.size() < pieces) return false;
  }
  std::vector<Integer> xs(points.size());
  for (std::size_t i = 0; i < pieces; ++i) {
    for (std::size_t j = 0; j < points.size(); ++j)
      xs[j] = bigint::mod_euclid(points[j][i].x, prime);
    // Sorting puts equal residues side by side, so checking neighbours finds a repeat without
    // comparing every pair.
    std::sort(xs.begin(), xs.end());
    if (std::adjacent_find(xs.begin(), xs.end()) != xs.end()) return true;
  }
  return false;
}

// Expects xs line after line with the same number of pieces in each, so piece i of line j is at j
// * pieces + i: with 3 lines of 2 pieces, piece 1 is read from indices 1, 3 and 5.
bool has_repeated_x(std::span<const FieldElement> xs, std::size_t lines) {
  if (lines == 0) return false;
  const std::size_t pieces = xs.size() / lines;
  // The x values are public: ordered by their limbs from the top.
  const auto before = [](const FieldElement& a, const FieldElement& b) {
    return std::lexicographical_compare(a.limbs.rbegin(), a.limbs.rend(), b.limbs.rbegin(), b.limbs.rend());
  };
  const auto same = [](const FieldElement& a, const FieldElement& b) { return a.limbs == b.limbs; };
  std::vector<FieldElement> piece(lines);
  for (std::size_t i = 0; i < pieces; ++i) {
    for (std::size_t j = 0; j < lines; ++j)
      piece[j] = xs[j * pieces + i];
    std::sort(piece.begin(), piece.end(), before);
    if (std::adjacent_find(piece.begin(), piece.end(), same) != piece.end()) return true;
  }
  return false;
}

Result<IntegerThresholdFit> fit_threshold(const PointList& points, const Integer& prime,
                                          std::size_t threshold, std::size_t wrong,
                                          const Progress& progress) {
  // As the lines are all read and checked before they are counted, a shorter line is told first.
  const std::size_t pieces = points.empty() ? 0 : points.front().size();
  for (const std::vector<Point>& entry : points) {
    if (entry.size() < pieces) return fail("share lengths differ");
  }
  if (auto counts = check_counts(points.size(), threshold); !counts) return std::unexpected(counts.error());
  // No field: what the normal path makes of such a modulus (an error for at least one piece).
  if (prime <= bigint::one_int) {
    auto values = lpi(points, resolved(prime));
    if (!values) return std::unexpected(values.error());
    return IntegerThresholdFit{.off_lines = {}, .values = *std::move(values)};
  }
  const IntegerOps ops(prime);
  const auto load = [&](std::size_t i, std::span<Integer> xs, std::span<Integer> ys) {
    for (std::size_t j = 0; j < points.size(); ++j) {
      xs[j] = bigint::mod_euclid(points[j][i].x, prime);
      ys[j] = bigint::mod_euclid(points[j][i].y, prime);
    }
  };
  const std::size_t e = std::min(wrong, (points.size() - threshold) / 2);
  auto fit = detail::fit_pieces(ops, points.size(), pieces, threshold, e, load, progress);
  if (!fit) return std::unexpected(fit.error());
  return IntegerThresholdFit{.off_lines = std::move(fit->off_lines), .values = std::move(fit->values)};
}

Result<FieldThresholdFit> fit_threshold(std::span<const FieldElement> xs, std::span<const FieldElement> ys,
                                        std::size_t lines, std::size_t threshold, std::size_t wrong,
                                        const Progress& progress) {
  if (auto counts = check_counts(lines, threshold); !counts) return std::unexpected(counts.error());
  BRAK_VERIFY_CHECK(xs.size() == ys.size() && xs.size() % lines == 0);
  const std::size_t pieces = xs.size() / lines;
  const auto load = [&](std::size_t i, std::span<FieldElement> piece_xs, std::span<FieldElement> piece_ys) {
    for (std::size_t j = 0; j < lines; ++j) {
      piece_xs[j] = xs[j * pieces + i];
      piece_ys[j] = ys[j * pieces + i];
    }
  };
  const std::size_t e = std::min(wrong, (lines - threshold) / 2);
  auto fit = detail::fit_pieces(FieldOps{}, lines, pieces, threshold, e, load, progress);
  if (!fit) return std::unexpected(fit.error());
  return FieldThresholdFit{.off_lines = std::move(fit->off_lines), .values = std::move(fit->values)};
}

bool ThresholdPoints::add_chunk(std::string_view chunk) {
  bool valid = false;
  if (field_) {
    DecodedPair fields = field_decode_pair(std::span<const char, chunk_width>(chunk.data(), chunk_width));
    const std::uint64_t passes = static_cast<std::uint64_t>(fields.x.decodable) &
                                 static_cast<std::uint64_t>(fields.y.decodable) & (1 ^ fields.x.is_prime) &
                                 (1 ^ fields.y.is_prime) & (1 ^ field_is_zero(fields.x.value));
    valid = declassified(passes) != 0;
    if (valid) {
      xs_.push_back(fields.x.value);
      ys_.push_back(fields.y.value);
    }
    clear_field(std::span(&fields.y.value, 1));
  } else {
    auto point = read_chunk(chunk, *prime_);
    valid = point.has_value();
    if (valid) points_.push_back(*std::move(point));
  }
  ++line_chunks_;
  return valid;
}

void ThresholdPoints::end_line() {
  starts_.push_back((field_ ? xs_.size() : points_.size()) - line_chunks_);
  chunks_.push_back(line_chunks_);
  line_chunks_ = 0;
}

void ThresholdPoints::drop_line() {
  // The points of the line read so far: every chunk before the one refused passed.
  const std::size_t start = starts_.empty() ? 0 : starts_.back() + chunks_.back();
  if (field_) {
    clear_field(std::span(ys_).subspan(start));
    xs_.resize(start);
    ys_.resize(start);
  } else {
    points_.resize(start);
  }
  starts_.push_back(start);
  chunks_.push_back(0);
  line_chunks_ = 0;
}

Result<CheckedLines> ThresholdPoints::check(std::size_t threshold, const Progress& progress) const {
  CheckedLines checked;
  const ScopedClear clear_secret(checked.secret);
  auto left_out = check(threshold, SecretRoom(checked.secret), progress);
  if (!left_out) return std::unexpected(left_out.error());
  checked.left_out = *std::move(left_out);
  return Result<CheckedLines>(std::move(checked));
}

Result<std::vector<std::size_t>> ThresholdPoints::check(std::size_t threshold, const SecretRoom& room,
                                                        const Progress& progress) const {
  const std::size_t lines = chunks_.size();
  if (auto counts = check_counts(lines, threshold); !counts) return std::unexpected(counts.error());
  // The chunk count of most readable lines; on a tie, the earliest line's of those tied.
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> seen;  // count -> (lines, first line)
  for (std::size_t j = 0; j < lines; ++j) {
    if (chunks_[j] != 0) seen.try_emplace(chunks_[j], 0, j).first->second.first += 1;
  }
  std::size_t pieces = 0;
  std::pair<std::size_t, std::size_t> best{0, 0};
  for (const auto& [count, tally] : seen) {
    if (tally.first > best.first || (tally.first == best.first && tally.second < best.second)) {
      best = tally;
      pieces = count;
    }
  }
  // The lines fitted (of that count) and those wrong by their form alone.
  std::vector<std::size_t> kept;
  std::vector<std::size_t> wrong;
  for (std::size_t j = 0; j < lines; ++j)
    (chunks_[j] != 0 && chunks_[j] == pieces ? kept : wrong).push_back(j);
  const std::size_t can_tell = (lines - threshold) / 2;
  const auto finish = [&](std::vector<std::size_t> off) {
    for (const std::size_t t : off)
      wrong.push_back(kept[t]);
    std::sort(wrong.begin(), wrong.end());
    return std::move(wrong);
  };
  if (field_) {
    // The points of the lines kept, line after line. When every line is kept they are the points as
    // read, used in place; otherwise copied without the others.
    std::vector<FieldElement> kept_xs;
    SecretVector<FieldElement> kept_ys;
    if (!wrong.empty()) {
      kept_xs.resize(kept.size() * pieces);
      kept_ys.resize(kept.size() * pieces);
      for (std::size_t t = 0; t < kept.size(); ++t) {
        std::copy_n(xs_.begin() + static_cast<std::ptrdiff_t>(starts_[kept[t]]), pieces,
                    kept_xs.begin() + static_cast<std::ptrdiff_t>(t * pieces));
        std::copy_n(ys_.begin() + static_cast<std::ptrdiff_t>(starts_[kept[t]]), pieces,
                    kept_ys.begin() + static_cast<std::ptrdiff_t>(t * pieces));
      }
    }
    const std::span<const FieldElement> xs = wrong.empty() ? std::span<const FieldElement>(xs_) : kept_xs;
    const std::span<const FieldElement> ys = wrong.empty() ? std::span<const FieldElement>(ys_) : kept_ys;
    if (!kept.empty() && has_repeated_x(xs, kept.size())) return fail(std::string(no_inverse_message));
    if (wrong.size() > can_tell) return fail(std::string(too_many_wrong_message));
    auto fit = fit_threshold(xs, ys, kept.size(), threshold, can_tell - wrong.size(), progress);
    clear_field(kept_ys);
    if (!fit) return std::unexpected(fit.error());
    merge_field_values(fit->values, room);
    return finish(std::move(fit->off_lines));
  }
  PointList points(kept.size());
  for (std::size_t t = 0; t < kept.size(); ++t) {
    const auto from = points_.begin() + static_cast<std::ptrdiff_t>(starts_[kept[t]]);
    points[t].assign(from, from + static_cast<std::ptrdiff_t>(pieces));
  }
  if (has_repeated_x(points, *prime_)) return fail(std::string(no_inverse_message));
  if (wrong.size() > can_tell) return fail(std::string(too_many_wrong_message));
  // As many lines as the threshold: nothing to check them against, the plain rebuild.
  if (kept.size() == threshold) {
    if (auto rebuilt = combine_points(points, resolved(*prime_), room, progress); !rebuilt)
      return std::unexpected(rebuilt.error());
    return finish({});
  }
  auto fit = fit_threshold(points, *prime_, threshold, can_tell - wrong.size(), progress);
  if (!fit) return std::unexpected(fit.error());
  if (auto merged = merge(fit->values, room); !merged) return std::unexpected(merged.error());
  return finish(std::move(fit->off_lines));
}

SecretString merge_field_values(std::span<const FieldElement> values) {
  SecretString secret;
  merge_field_values(values, SecretRoom(secret));
  return secret;
}

void merge_field_values(std::span<const FieldElement> values, const SecretRoom& room) {
  // Every byte written once, straight into the room (no copy after).
  std::uint8_t* const bytes = room.resize(values.size() * 32).data();
  for (std::size_t i = 0; i < values.size(); ++i)
    field_to_bytes(values[i], std::span<std::uint8_t, 32>(bytes + i * 32, 32));
  // The length is what comb prints, so finding it may take variable time. The dropped zero bytes stay in
  // the spare capacity: zeros, nothing to clear.
  std::size_t length = values.size() * 32;
  while (length > 1 && declassified(bytes[length - 1]) == 0)
    --length;
  static_cast<void>(room.resize(length));
}

}  // namespace brak::engine
