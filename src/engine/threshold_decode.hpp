#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/progress.hpp"
#include "engine/threshold.hpp"
#include "runtime/error.hpp"
#include "runtime/verify.hpp"

// The arithmetic of the threshold check, written once for both kinds of field element. An Ops type
// supplies:
//   Value, Vector (a clearing container of Value for everything derived from y values);
//   zero(), one(), add, sub, mul, neg on reduced values; clear(a), which overwrites a secret value;
//   is_zero, equal;
//   invert(a): Result<Value>, the inverse of a secret value;
//   invert_public(values): Status, every element replaced by its inverse (public values: the x
//     differences); both fail with no_inverse_message when an inverse does not exist.
// A polynomial is a Vector of coefficients, the constant term first; it may carry zero coefficients at
// its top.
namespace brak::engine::detail {

// The index of the highest non-zero coefficient; -1 for the zero polynomial.
template <class Ops>
[[nodiscard]] std::ptrdiff_t degree(const Ops& ops, const typename Ops::Vector& a) {
  std::ptrdiff_t d = static_cast<std::ptrdiff_t>(a.size()) - 1;
  while (d >= 0 && ops.is_zero(a[static_cast<std::size_t>(d)]))
    --d;
  return d;
}

// f(x), by Horner's rule.
template <class Ops>
[[nodiscard]] typename Ops::Value evaluate(const Ops& ops, const typename Ops::Vector& f,
                                           const typename Ops::Value& x) {
  if (f.empty()) return ops.zero();
  typename Ops::Value r = f.back();
  for (std::size_t i = f.size() - 1; i-- > 0;)
    r = ops.add(ops.mul(r, x), f[i]);
  return r;
}

template <class Ops>
using ValueSpan = std::span<const typename Ops::Value>;

// The monic polynomial (X - x_0) ... (X - x_(n-1)), n + 1 coefficients.
template <class Ops>
[[nodiscard]] typename Ops::Vector vanishing(const Ops& ops, ValueSpan<Ops> xs) {
  const std::size_t n = xs.size();
  typename Ops::Vector l(n + 1, ops.zero());
  l[0] = ops.one();
  for (std::size_t j = 0; j < n; ++j) {
    // l has degree j; times (X - x_j).
    for (std::size_t t = j + 1; t > 0; --t)
      l[t] = ops.sub(l[t - 1], ops.mul(xs[j], l[t]));
    l[0] = ops.neg(ops.mul(xs[j], l[0]));
  }
  return l;
}

// l'(x_j) = prod over k != j of (x_j - x_k) for every j, into denominators (as long as xs): the
// inverses of these are the barycentric weights, from the x values alone.
template <class Ops>
void weight_denominators(const Ops& ops, ValueSpan<Ops> xs, std::span<typename Ops::Value> denominators) {
  const std::size_t n = xs.size();
  for (std::size_t j = 0; j < n; ++j) {
    denominators[j] = ops.one();
    for (std::size_t k = 0; k < n; ++k) {
      if (k != j) denominators[j] = ops.mul(denominators[j], ops.sub(xs[j], xs[k]));
    }
  }
}

// 1 / l'(x_j) for every j, inverted together. Fails when one has no inverse (a repeated x).
template <class Ops>
[[nodiscard]] Result<typename Ops::Vector> barycentric_weights(const Ops& ops, ValueSpan<Ops> xs) {
  typename Ops::Vector weights(xs.size(), ops.zero());
  weight_denominators(ops, xs, std::span(weights));
  if (auto inverted = ops.invert_public(std::span(weights)); !inverted)
    return std::unexpected(inverted.error());
  return weights;
}

// The n coefficients of the polynomial of degree below n through the n points (xs, ys), given their
// barycentric weights and l = vanishing(xs): f = sum over j of y_j / l'(x_j) * l / (X - x_j). The same
// products whatever the y values, about 2 n^2.
template <class Ops>
[[nodiscard]] typename Ops::Vector interpolate(const Ops& ops, ValueSpan<Ops> xs, ValueSpan<Ops> ys,
                                               ValueSpan<Ops> weights, const typename Ops::Vector& l) {
  const std::size_t n = xs.size();
  typename Ops::Vector scaled(n, ops.zero());
  for (std::size_t j = 0; j < n; ++j)
    scaled[j] = ops.mul(ys[j], weights[j]);
  typename Ops::Vector f(n, ops.zero());
  typename Ops::Vector quotient(n, ops.zero());
  for (std::size_t j = 0; j < n; ++j) {
    // quotient = l / (X - x_j), by synthetic division from the top; l(x_j) = 0 leaves no remainder.
    quotient[n - 1] = l[n];
    for (std::size_t t = n - 1; t > 0; --t)
      quotient[t - 1] = ops.add(l[t], ops.mul(xs[j], quotient[t]));
    for (std::size_t t = 0; t < n; ++t)
      f[t] = ops.add(f[t], ops.mul(scaled[j], quotient[t]));
  }
  return f;
}

// The values at zs of the polynomial of degree below n through the n points (xs, ys), given their
// barycentric weights, without its coefficients: f(z) = sum over j of y_j / l'(x_j) * prod over k != j
// of (z - x_k), each product from a prefix and a suffix product. Nothing is divided by z - x_k, so a z
// equal to x_j gives y_j. About 4 n products per value: with few values, cheaper than the coefficients.
template <class Ops>
[[nodiscard]] typename Ops::Vector evaluate_through(const Ops& ops, ValueSpan<Ops> xs, ValueSpan<Ops> ys,
                                                    ValueSpan<Ops> weights, ValueSpan<Ops> zs) {
  const std::size_t n = xs.size();
  typename Ops::Vector scaled(n, ops.zero());
  for (std::size_t j = 0; j < n; ++j)
    scaled[j] = ops.mul(ys[j], weights[j]);
  typename Ops::Vector values(zs.size(), ops.zero());
  typename Ops::Vector differences(n, ops.zero());
  typename Ops::Vector suffix(n + 1, ops.one());  // suffix[j] = prod over k >= j of (z - x_k)
  for (std::size_t t = 0; t < zs.size(); ++t) {
    for (std::size_t j = 0; j < n; ++j)
      differences[j] = ops.sub(zs[t], xs[j]);
    for (std::size_t j = n; j-- > 0;)
      suffix[j] = ops.mul(suffix[j + 1], differences[j]);
    typename Ops::Value prefix = ops.one();
    for (std::size_t j = 0; j < n; ++j) {
      values[t] = ops.add(values[t], ops.mul(scaled[j], ops.mul(prefix, suffix[j + 1])));
      prefix = ops.mul(prefix, differences[j]);
    }
  }
  return values;
}

template <class Ops>
[[nodiscard]] typename Ops::Vector multiply(const Ops& ops, const typename Ops::Vector& a,
                                            const typename Ops::Vector& b) {
  if (a.empty() || b.empty()) return {};
  typename Ops::Vector r(a.size() + b.size() - 1, ops.zero());
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j)
      r[i + j] = ops.add(r[i + j], ops.mul(a[i], b[j]));
  }
  return r;
}

template <class Ops>
[[nodiscard]] typename Ops::Vector subtract(const Ops& ops, const typename Ops::Vector& a,
                                            const typename Ops::Vector& b) {
  typename Ops::Vector r(a.size() > b.size() ? a.size() : b.size(), ops.zero());
  for (std::size_t i = 0; i < r.size(); ++i) {
    const typename Ops::Value left = i < a.size() ? a[i] : ops.zero();
    r[i] = i < b.size() ? ops.sub(left, b[i]) : left;
  }
  return r;
}

// Quotient and remainder of a by a non-zero b; the remainder has fewer coefficients than b's degree.
// Fails only when b's leading coefficient has no inverse (a composite modulus).
template <class Ops>
[[nodiscard]] Result<std::pair<typename Ops::Vector, typename Ops::Vector>> divide(
    const Ops& ops, const typename Ops::Vector& a, const typename Ops::Vector& b) {
  using Vector = typename Ops::Vector;
  const std::ptrdiff_t db = degree(ops, b);
  BRAK_VERIFY_CHECK(db >= 0);
  const std::ptrdiff_t da = degree(ops, a);
  if (da < db) return std::pair(Vector{}, Vector(a.begin(), a.begin() + (da + 1)));
  auto inverse = ops.invert(b[static_cast<std::size_t>(db)]);
  if (!inverse) return std::unexpected(inverse.error());
  const auto top = static_cast<std::size_t>(db);
  Vector r(a.begin(), a.begin() + (da + 1));
  Vector q(static_cast<std::size_t>(da - db) + 1, ops.zero());
  for (std::size_t i = static_cast<std::size_t>(da) + 1; i-- > top;) {
    q[i - top] = ops.mul(r[i], *inverse);
    for (std::size_t t = 0; t <= top; ++t)
      r[i - top + t] = ops.sub(r[i - top + t], ops.mul(q[i - top], b[t]));
  }
  ops.clear(*inverse);
  r.resize(top, ops.zero());
  return std::pair(std::move(q), std::move(r));
}

// Gao's decoder for the n points (xs, ys) and polynomials of degree below k < n: with g0 = vanishing(xs)
// and g1 the interpolation of all points, the extended Euclidean algorithm on (g0, g1) stops at the first
// remainder g = u g0 + v g1 of degree below (n + k) / 2; then f = g / v when v divides g and f has degree
// below k. Whenever some f of degree below k misses at most (n - k) / 2 of the points, this is that f;
// otherwise the result is nothing or a polynomial that the caller's count of misses refuses. The result
// has exactly k coefficients. on_step(done, of) is told how far the Euclidean steps have come, as the
// remainder's degree falls to its bound.
template <class Ops, class OnStep>
[[nodiscard]] Result<std::optional<typename Ops::Vector>> gao_decode(const Ops& ops, ValueSpan<Ops> xs,
                                                                     ValueSpan<Ops> ys, std::size_t k,
                                                                     const OnStep& on_step) {
  using Vector = typename Ops::Vector;
  const auto n = static_cast<std::ptrdiff_t>(xs.size());
  Vector r0 = vanishing(ops, xs);
  const auto weights = barycentric_weights(ops, xs);
  if (!weights) return std::unexpected(weights.error());
  Vector r1 = interpolate(ops, xs, ys, ValueSpan<Ops>(*weights), r0);
  Vector v0{};
  Vector v1(1, ops.one());
  const std::ptrdiff_t start = degree(ops, r1);
  const std::ptrdiff_t bound = (n + static_cast<std::ptrdiff_t>(k) + 1) / 2;  // the first degree that stops
  while (2 * degree(ops, r1) >= n + static_cast<std::ptrdiff_t>(k)) {
    on_step(static_cast<std::size_t>(start - degree(ops, r1)), static_cast<std::size_t>(start - bound + 1));
    auto step = divide(ops, r0, r1);
    if (!step) return std::unexpected(step.error());
    Vector v = subtract(ops, v0, multiply(ops, step->first, v1));
    r0 = std::move(r1);
    r1 = std::move(step->second);
    v0 = std::move(v1);
    v1 = std::move(v);
  }
  auto last = divide(ops, r1, v1);
  if (!last) return std::unexpected(last.error());
  if (degree(ops, last->second) >= 0 || degree(ops, last->first) >= static_cast<std::ptrdiff_t>(k))
    return std::optional<Vector>();
  Vector f = std::move(last->first);
  f.resize(k, ops.zero());
  return std::optional<Vector>(std::move(f));
}

// Whether the x values are pairwise different and none is 0: the precondition of the check.
template <class Ops>
[[nodiscard]] bool distinct_and_non_zero(const Ops& ops, ValueSpan<Ops> xs) {
  for (std::size_t j = 0; j < xs.size(); ++j) {
    if (ops.is_zero(xs[j])) return false;
    for (std::size_t k = j + 1; k < xs.size(); ++k) {
      if (ops.equal(xs[j], xs[k])) return false;
    }
  }
  return true;
}

template <class Ops>
struct PiecesFit {
  std::vector<std::size_t> off_lines{};
  typename Ops::Vector values{};
};

// The fit of one piece through (fit_xs, fit_ys), the points of the first k lines of order, with their
// barycentric weights: the lines of the others that it misses go to missed, counted up to e + 1, and its
// value at 0 to value.
template <class Ops>
void fit_by_coefficients(const Ops& ops, ValueSpan<Ops> xs, ValueSpan<Ops> ys,
                         const std::vector<std::size_t>& order, std::size_t e, ValueSpan<Ops> fit_xs,
                         ValueSpan<Ops> fit_ys, ValueSpan<Ops> weights, std::vector<std::size_t>& missed,
                         typename Ops::Value& value) {
  const typename Ops::Vector f = interpolate(ops, fit_xs, fit_ys, weights, vanishing(ops, fit_xs));
  missed.clear();
  for (std::size_t t = fit_xs.size(); t < order.size() && missed.size() <= e; ++t) {
    if (!ops.equal(evaluate(ops, f, xs[order[t]]), ys[order[t]])) missed.push_back(order[t]);
  }
  value = f.front();
}

// The same from values at the other points and at 0, without coefficients.
template <class Ops>
void fit_by_values(const Ops& ops, ValueSpan<Ops> xs, ValueSpan<Ops> ys,
                   const std::vector<std::size_t>& order, std::size_t e, ValueSpan<Ops> fit_xs,
                   ValueSpan<Ops> fit_ys, ValueSpan<Ops> weights, std::vector<std::size_t>& missed,
                   typename Ops::Value& value) {
  const std::size_t k = fit_xs.size();
  typename Ops::Vector zs(order.size() - k + 1, ops.zero());  // the other x values, then 0
  for (std::size_t t = k; t < order.size(); ++t)
    zs[t - k] = xs[order[t]];
  const typename Ops::Vector values = evaluate_through(ops, fit_xs, fit_ys, weights, ValueSpan<Ops>(zs));
  missed.clear();
  for (std::size_t t = k; t < order.size() && missed.size() <= e; ++t) {
    if (!ops.equal(values[t - k], ys[order[t]])) missed.push_back(order[t]);
  }
  value = values.back();
}

// Points of a block of pieces, whose fitted points' weights share one inversion: enough to make the
// inversion small beside the three products per element, few enough to stay in the cache.
inline constexpr std::size_t block_points = 1024;

// How many further disjoint sets of k points of the order a piece is fitted through before the full
// decoder runs: a wrong line among the first k spoils their fit, and another k usually fit at once.
inline constexpr std::size_t further_fits = 3;

// The check of every piece: load(i, xs, ys) writes piece i's reduced points of all lines into the two
// spans. At most e of a piece's points may miss its polynomial, with e <= (lines - k) / 2 (so that the
// polynomial is unique). progress counts lines times pieces: a whole piece's lines once it is done, and
// within a piece that is decoded in full, as its decoding goes. Requires 1 <= k <= lines.
template <class Ops, class Load>
[[nodiscard]] Result<PiecesFit<Ops>> fit_pieces(const Ops& ops, std::size_t lines, std::size_t pieces,
                                                std::size_t k, std::size_t e, const Load& load,
                                                const Progress& progress = {}) {
  using Value = typename Ops::Value;
  using Vector = typename Ops::Vector;
  BRAK_VERIFY_CHECK(k >= 1 && k <= lines && e <= (lines - k) / 2);
  // The coefficients cost about 2 k^2 products and k more for each of the lines - k other points; values
  // straight from the points about 4 k for each point and for 0.
  const bool by_coefficients = 2 * k < 3 * (lines - k) + 4;
  const auto fit = [&](ValueSpan<Ops> piece_xs, ValueSpan<Ops> piece_ys, const std::vector<std::size_t>& by,
                       ValueSpan<Ops> fit_xs, ValueSpan<Ops> fit_ys, ValueSpan<Ops> weights,
                       std::vector<std::size_t>& missed, Value& value) {
    if (by_coefficients) {
      fit_by_coefficients(ops, piece_xs, piece_ys, by, e, fit_xs, fit_ys, weights, missed, value);
    } else {
      fit_by_values(ops, piece_xs, piece_ys, by, e, fit_xs, fit_ys, weights, missed, value);
    }
  };
  const std::size_t block = std::max<std::size_t>(1, block_points / lines);
  std::vector<bool> off(lines, false);
  std::vector<std::size_t> order(lines);
  std::vector<std::size_t> turned(lines);  // the order begun further on, for a further fit
  std::vector<std::size_t> missed;
  Vector values(pieces, ops.zero());
  Vector xs(block * lines, ops.zero());
  Vector ys(block * lines, ops.zero());
  Vector fit_xs(block * k, ops.zero());
  Vector fit_ys(block * k, ops.zero());
  Vector weights(block * k, ops.zero());
  Vector other_xs(k, ops.zero());
  Vector other_ys(k, ops.zero());
  for (std::size_t first = 0; first < pieces; first += block) {
    const std::size_t count = std::min(block, pieces - first);
    // The fit goes through k lines not yet found off, where there are enough: a line off in one piece is
    // likely off in the others, and any k points of the polynomial decide it.
    std::size_t filled = 0;
    for (const bool want_off : {false, true}) {
      for (std::size_t j = 0; j < lines; ++j) {
        if (off[j] == want_off) order[filled++] = j;
      }
    }
    for (std::size_t b = 0; b < count; ++b) {
      const std::span<Value> piece_xs = std::span(xs).subspan(b * lines, lines);
      const std::span<Value> piece_ys = std::span(ys).subspan(b * lines, lines);
      load(first + b, piece_xs, piece_ys);
      BRAK_VERIFY_CHECK(distinct_and_non_zero(ops, ValueSpan<Ops>(piece_xs)));
      for (std::size_t t = 0; t < k; ++t) {
        fit_xs[b * k + t] = piece_xs[order[t]];
        fit_ys[b * k + t] = piece_ys[order[t]];
      }
      weight_denominators(ops, ValueSpan<Ops>(fit_xs).subspan(b * k, k),
                          std::span(weights).subspan(b * k, k));
    }
    if (auto inverted = ops.invert_public(std::span(weights).first(count * k)); !inverted)
      return std::unexpected(inverted.error());
    for (std::size_t b = 0; b < count; ++b) {
      const std::size_t i = first + b;
      const ValueSpan<Ops> piece_xs = ValueSpan<Ops>(xs).subspan(b * lines, lines);
      const ValueSpan<Ops> piece_ys = ValueSpan<Ops>(ys).subspan(b * lines, lines);
      // A polynomial that at most e points miss is the only one: two such agree on at least
      // lines - 2e >= k points.
      fit(piece_xs, piece_ys, order, ValueSpan<Ops>(fit_xs).subspan(b * k, k),
          ValueSpan<Ops>(fit_ys).subspan(b * k, k), ValueSpan<Ops>(weights).subspan(b * k, k), missed,
          values[i]);
      // Further disjoint sets of k points, in order, each with weights of its own.
      for (std::size_t s = 1; missed.size() > e && e > 0 && s <= further_fits && (s + 1) * k <= lines; ++s) {
        std::rotate_copy(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(s * k), order.end(),
                         turned.begin());
        for (std::size_t t = 0; t < k; ++t) {
          other_xs[t] = piece_xs[turned[t]];
          other_ys[t] = piece_ys[turned[t]];
        }
        auto other_weights = barycentric_weights(ops, ValueSpan<Ops>(other_xs));
        if (!other_weights) return std::unexpected(other_weights.error());
        fit(piece_xs, piece_ys, turned, ValueSpan<Ops>(other_xs), ValueSpan<Ops>(other_ys),
            ValueSpan<Ops>(*other_weights), missed, values[i]);
      }
      if (missed.size() > e) {
        // With e = 0 every point is on the one polynomial, the fitted points too: there is none.
        if (e == 0) return fail(std::string(too_many_wrong_message));
        // The decoding of a piece is the long part: its steps move the progress within the piece.
        const auto on_step = [&](std::size_t done, std::size_t of) {
          progress.step(i * lines + std::min(lines - 1, done * lines / std::max<std::size_t>(of, 1)),
                        pieces * lines);
        };
        auto decoded = gao_decode(ops, piece_xs, piece_ys, k, on_step);
        if (!decoded) return std::unexpected(decoded.error());
        if (!*decoded) return fail(std::string(too_many_wrong_message));
        const Vector& f = **decoded;
        missed.clear();
        for (std::size_t j = 0; j < lines && missed.size() <= e; ++j) {
          if (!ops.equal(evaluate(ops, f, piece_xs[j]), piece_ys[j])) missed.push_back(j);
        }
        if (missed.size() > e) return fail(std::string(too_many_wrong_message));
        values[i] = f[0];
      }
      for (const std::size_t j : missed)
        off[j] = true;
      progress.step((i + 1) * lines, pieces * lines);
    }
  }
  PiecesFit<Ops> result;
  for (std::size_t j = 0; j < lines; ++j) {
    if (off[j]) result.off_lines.push_back(j);
  }
  result.values = std::move(values);
  return result;
}

}  // namespace brak::engine::detail
