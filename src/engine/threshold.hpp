#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bigint/integer.hpp"
#include "engine/field_element.hpp"
#include "engine/progress.hpp"
#include "engine/recover.hpp"
#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

// The check of M share lines against a threshold K that the caller knows. Every piece's points of K or
// more lines of one split lie on one polynomial of degree below K; with M > K lines a wrong line shows,
// and up to e = floor((M - K) / 2) wrong points in a piece can be found and left out (Reed-Solomon
// decoding): the polynomial of degree below K that agrees with at least M - e of the M points is then
// unique. Per piece the polynomial through K of the points is checked against the other M - K first
// (O(M K)); only a piece where more than e points miss it is decoded (Gao's algorithm, O(M^2)).
//
// Preconditions, which the caller checks before with the errors of the normal path (found in a checked
// build by BRAK_VERIFY_CHECK): 1 <= threshold <= lines (else the errors below), and within each piece the
// x values are distinct (has_repeated_x) and not 0 modulo the prime (the readers refuse such a line). A
// repeated x that slips through gives no_inverse_message where its inverse is needed, or goes unseen.
//
// Variable time: which points miss, the decoding of a piece that has such points, and the choice of the
// points to fit (lines found wrong in an earlier piece are avoided) depend on the values, as the names
// of the wrong lines are told anyway. The fit of a piece whose points all agree is constant time on the
// default prime's path. Every value derived from the y values is held in clearing storage.

// The error when some piece has no polynomial of degree below the threshold that at least M - e of its
// points agree with; a handler error of comb.
inline constexpr std::string_view too_many_wrong_message =
    "shares disagree: too many of them are wrong to tell which";
// The error for a threshold of 0.
inline constexpr std::string_view threshold_too_small_message = "threshold must be at least 1";
// The error for fewer lines than the threshold: "need at least K shares, got M".
[[nodiscard]] std::string too_few_shares_message(std::size_t threshold, std::size_t lines);

// The error of the normal path for two lines with the same x in a piece (a line given twice).
inline constexpr std::string_view no_inverse_message = "math.big: No multiplicative inverse";

// Whether some piece has two lines with the same x modulo the prime: at a prime, exactly when lpi over all
// the lines fails with no_inverse_message. For the caller to refuse such lines before the check, at the
// cost of a sort of M values per piece. The points as for fit_threshold below; false for a prime of 1 or
// less and for an entry shorter than the first (fit_threshold refuses those itself).
[[nodiscard]] bool has_repeated_x(const PointList& points, const bigint::Integer& prime);
[[nodiscard]] bool has_repeated_x(std::span<const FieldElement> xs, std::size_t lines);

// The lines that were left out and what the fitting points rebuild.
struct IntegerThresholdFit {
  // 0-based indices of the lines whose point is off its piece's polynomial in at least one piece, in
  // ascending order; empty when every line fits.
  std::vector<std::size_t> off_lines{};
  // Per piece of the first line, in order: the value at 0 of the piece's polynomial, in [0, p). When
  // every line fits, exactly what lpi gives for all the lines; merge turns them into the secret.
  std::vector<bigint::Integer> values{};
};

struct FieldThresholdFit {
  std::vector<std::size_t> off_lines{};  // as above
  // Per piece, the value at 0 of the piece's polynomial, canonical; merge_field_values gives the secret.
  SecretVector<FieldElement> values{};
};

// The most wrong points a piece may have, when the caller does not say: floor((M - K) / 2).
inline constexpr std::size_t as_many_as_can_be_told = static_cast<std::size_t>(-1);

// The check at any prime on the Integer points of keys: piece i of line j is points[j][i]; the pieces
// are those of the first entry, later entries may hold more points (the extra ones are not used).
// Coordinates are taken modulo the prime. At most `wrong` points of a piece may miss its polynomial
// (at most floor((M - K) / 2) whatever is asked). Fails, in this order, with "share lengths differ" for an
// entry shorter than the first, threshold_too_small_message for a threshold of 0, too_few_shares_message
// for more than points.size(); for a prime of 1 or less with the error that lpi gives for these points;
// with too_many_wrong_message as above; for a composite prime where an inverse that the check needs does
// not exist, with "math.big: No multiplicative inverse". progress counts lines times pieces.
[[nodiscard]] Result<IntegerThresholdFit> fit_threshold(const PointList& points, const bigint::Integer& prime,
                                                        std::size_t threshold,
                                                        std::size_t wrong = as_many_as_can_be_told,
                                                        const Progress& progress = {});

// The check at the default prime on the points as DefaultFieldPoints keeps them: point (line j, piece i)
// of `lines` lines at index j * pieces + i of xs and ys, all canonical; xs.size() == ys.size() is a
// multiple of lines (pieces = xs.size() / lines). Fails as the Integer check does, for the default prime.
// Constant time in the y values but for which points miss (public: those lines are named) and the
// decoding of a piece that the fits through k points do not settle.
[[nodiscard]] Result<FieldThresholdFit> fit_threshold(std::span<const FieldElement> xs,
                                                      std::span<const FieldElement> ys, std::size_t lines,
                                                      std::size_t threshold,
                                                      std::size_t wrong = as_many_as_can_be_told,
                                                      const Progress& progress = {});

// What the check of share lines gives: the secret and the lines left out.
struct CheckedLines {
  SecretString secret{};
  std::vector<std::size_t> left_out{};  // 0-based, ascending
};

// A collector (with the feeding functions that default_field_points.hpp describes) for the threshold
// check: the points of every line, and which lines could not be read. A reader that finds a line not to
// be a share (add_chunk false, a length that is no multiple of chunk_width, a line too long) calls
// drop_line at its end instead of end_line, and goes on: under the check such a line is one of the wrong
// ones. At the default prime (field) the points are FieldElement values, else Integer values modulo the
// prime, which outlives the collector.
class ThresholdPoints {
 public:
  ThresholdPoints(const bigint::Integer& prime, bool field) : prime_(&prime), field_(field) {}

  [[nodiscard]] bool add_chunk(std::string_view chunk);
  void end_line();
  void drop_line();

  // The lines checked against a threshold K >= 1, M counting every line given, readable or not. Fails, in
  // this order: too_few_shares_message for M < K; no_inverse_message for two lines of the most common
  // chunk count (on a tie, the count of the earliest of the tied lines) with the same x in a piece; then
  // too_many_wrong_message when the lines that could not be read, those of another count and those off
  // their pieces' polynomials number more than floor((M - K) / 2) (with M = K, more than none); then what
  // the interpolation gives (a prime of 1 or less, a composite prime). progress counts lines times pieces.
  [[nodiscard]] Result<CheckedLines> check(std::size_t threshold, const Progress& progress = {}) const;
  // check with the secret written into room (recovered.hpp): the lines left out, 0-based and ascending.
  // On a failure nothing written is left in room.
  [[nodiscard]] Result<std::vector<std::size_t>> check(std::size_t threshold, const SecretRoom& room,
                                                       const Progress& progress = {}) const;

 private:
  const bigint::Integer* prime_;
  bool field_;
  std::vector<std::size_t> chunks_{};  // per line: its chunk count, 0 for a line that could not be read
  std::vector<std::size_t> starts_{};  // per line: the index of its first point
  std::size_t line_chunks_ = 0;        // chunks of the current line so far
  std::vector<FieldElement> xs_{};     // at the default prime, every point of every line read
  SecretVector<FieldElement> ys_{};
  std::vector<Point> points_{};  // at any other prime
};

// The secret of field values, the same bytes as merge of their Integer forms: the 32-byte big-endian forms
// joined, trailing zero bytes dropped, never the first byte (no values give the empty text), written once
// into a clearing text.
[[nodiscard]] SecretString merge_field_values(std::span<const FieldElement> values);
// merge_field_values written into room (recovered.hpp).
void merge_field_values(std::span<const FieldElement> values, const SecretRoom& room);

}  // namespace brak::engine
