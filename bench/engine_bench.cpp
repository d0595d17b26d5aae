// The engine's field arithmetic modulo 2^256 - 189 against the same steps written on mpz, and whole
// in-process splits and rebuilds. Rows are "<operation>/<case>/brak" and, where GMP can do the same
// work, "<operation>/<case>/gmp"; bench/ratio_table.py pairs them.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bigint/integer.hpp"
#include "engine/field.hpp"
#include "engine/generate.hpp"
#include "engine/prime.hpp"
#include "engine/recover.hpp"
#include "field_values.hpp"
#include "gmp_bridge.hpp"
#include "platform/random.hpp"

namespace {

using brak::bench::from_mpz;
using brak::bench::Operands;
using brak::bench::to_mpz;
using brak::bigint::Integer;
namespace engine = brak::engine;

const mpz_class& prime_mpz() {
  return brak::bench::default_prime_mpz();
}

// Field elements below the default prime, the same on both sides.
struct Elements {
  // The two vectors are parallel: gmp[i] and brak[i] hold the same value, so an index means the
  // same operand in a brak row and in its gmp row.
  std::vector<mpz_class> gmp;
  std::vector<Integer> brak;
};

// The same count and seed give the same list again. The paired benchmarks rely on this: each makes
// its own operands, and the rows stay comparable only while both pass equal arguments here.
Elements draw_elements(std::size_t count, unsigned long seed) {
  Elements out{.gmp = brak::bench::distinct_field_values(count, seed), .brak = {}};
  for (const mpz_class& v : out.gmp)
    out.brak.push_back(from_mpz(v));
  return out;
}

// ---- Horner's rule ----

void brak_evaluate(benchmark::State& state, std::size_t degree) {
  // A polynomial of degree d has d + 1 coefficients: degree 2 draws three of them with seed 102
  // and the point with seed 202. gmp_evaluate repeats these expressions, so a change here has to
  // be made there as well.
  const Elements poly = draw_elements(degree + 1, 100 + degree);
  const Elements x = draw_elements(1, 200 + degree);
  // The configuration is resolved once, before the loop, so the rows time only the polynomial
  // work.
  const engine::PrimeConfig config = engine::resolved(engine::default_prime());
  for (auto _ : state) {
    auto y = engine::evaluate_polynomial(poly.brak, x.brak[0], config);
    if (!y) state.SkipWithError("evaluate_polynomial failed");
    benchmark::DoNotOptimize(y);
  }
}

void gmp_evaluate(benchmark::State& state, std::size_t degree) {
  const Elements poly = draw_elements(degree + 1, 100 + degree);
  const Elements x = draw_elements(1, 200 + degree);
  const mpz_class& p = prime_mpz();
  // Declared outside the loop so that GMP reuses their storage and the iterations do not pay for
  // allocation.
  mpz_class r, t;
  for (auto _ : state) {
    r = poly.gmp.back();
    // The index is unsigned, so the test comes before the decrement and the loop stops after k = 0
    // without wrapping. For degree 2, r starts as c2 and k takes 1 and 0, giving (c2 * x + c1) * x
    // + c0.
    for (std::size_t k = degree; k-- > 0;) {
      mpz_mul(t.get_mpz_t(), r.get_mpz_t(), x.gmp[0].get_mpz_t());
      mpz_add(t.get_mpz_t(), t.get_mpz_t(), poly.gmp[k].get_mpz_t());
      // One reduction serves both the product and the sum. With r, x and the coefficient at most p
      // - 1, t is at most (p - 1)^2 + (p - 1) = p(p - 1), so it never grows beyond two field
      // widths.
      mpz_mod(r.get_mpz_t(), t.get_mpz_t(), p.get_mpz_t());
    }
    benchmark::DoNotOptimize(r.get_mpz_t());
  }
}

// ---- Lagrange interpolation at zero, one piece ----

void brak_lpi(benchmark::State& state, std::size_t points) {
  // The x values must differ from each other, since two equal ones would put a zero factor into a
  // denominator. The ys come from another seed, so they are unrelated to the xs.
  const Elements xs = draw_elements(points, 300 + points);
  const Elements ys = draw_elements(points, 400 + points);
  engine::PointList list;
  for (std::size_t j = 0; j < points; ++j)
    list.push_back({engine::Point{.x = xs.brak[j], .y = ys.brak[j]}});
  const engine::PrimeConfig config = engine::resolved(engine::default_prime());
  for (auto _ : state) {
    auto values = engine::lpi(list, config);
    if (!values) state.SkipWithError("lpi failed");
    benchmark::DoNotOptimize(values);
  }
}

// Sums y_j times the product of (-x_k) / (x_j - x_k) over all k other than j, which is the
// interpolating polynomial's value at zero. For the points (1, 5) and (2, 7) the terms are 5 * (-2
// / -1) = 10 and 7 * (-1 / 1) = -7, and their sum 3 is the constant of 3 + 2x.
void gmp_lpi(benchmark::State& state, std::size_t points) {
  const Elements xs = draw_elements(points, 300 + points);
  const Elements ys = draw_elements(points, 400 + points);
  const mpz_class& p = prime_mpz();
  mpz_class sum, num, den, inv, t, diff;
  for (auto _ : state) {
    sum = 0;
    for (std::size_t j = 0; j < points; ++j) {
      num = 1;
      den = 1;
      for (std::size_t k = 0; k < points; ++k) {
        // The factor for k = j would be x_j - x_j = 0, which would leave the denominator without
        // an inverse.
        if (k == j) continue;
        mpz_neg(t.get_mpz_t(), xs.gmp[k].get_mpz_t());
        mpz_mul(t.get_mpz_t(), num.get_mpz_t(), t.get_mpz_t());
        // The product can be negative here, because x_k was negated. mpz_mod returns a value in
        // [0, p) whatever the sign, so num and den stay field elements.
        mpz_mod(num.get_mpz_t(), t.get_mpz_t(), p.get_mpz_t());
        mpz_sub(diff.get_mpz_t(), xs.gmp[j].get_mpz_t(), xs.gmp[k].get_mpz_t());
        mpz_mul(t.get_mpz_t(), den.get_mpz_t(), diff.get_mpz_t());
        mpz_mod(den.get_mpz_t(), t.get_mpz_t(), p.get_mpz_t());
      }
      // Each point costs one inversion, so ten points cost ten per iteration. The denominator is a
      // product of non-zero differences modulo a prime, so the inverse exists as long as the xs
      // are distinct.
      if (mpz_invert(inv.get_mpz_t(), den.get_mpz_t(), p.get_mpz_t()) == 0) state.SkipWithError("no inverse");
      mpz_mul(t.get_mpz_t(), ys.gmp[j].get_mpz_t(), num.get_mpz_t());
      // The triple product is left unreduced, about three field widths long, and is reduced once
      // together with the running sum.
      mpz_mul(t.get_mpz_t(), t.get_mpz_t(), inv.get_mpz_t());
      mpz_add(t.get_mpz_t(), t.get_mpz_t(), sum.get_mpz_t());
      mpz_mod(sum.get_mpz_t(), t.get_mpz_t(), p.get_mpz_t());
    }
    benchmark::DoNotOptimize(sum.get_mpz_t());
  }
}

// ---- whole operations, brak only ----

// One random field element: int_big over the kernel's random source.
void brak_random(benchmark::State& state) {
  const engine::PrimeConfig config = engine::resolved(engine::default_prime());
  brak::platform::RandomSource source = brak::platform::kernel_random_source();
  for (auto _ : state) {
    auto v = engine::random(config, source);
    if (!v) state.SkipWithError("random failed");
    benchmark::DoNotOptimize(v);
  }
}

// One system call for 32 bytes, the unit from which every draw is made.
void brak_getrandom(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(32);
  for (auto _ : state) {
    const std::int32_t got = brak::platform::getrandom(32, buffer);
    benchmark::DoNotOptimize(got);
  }
}

// Fills the secret with a fixed pattern of lower-case letters, so each run splits the same bytes.
// Steps of 7 modulo 26 visit every letter before repeating: a, h, o, v, c and so on, with a period
// of 26 bytes.
std::string secret_of(std::size_t bytes) {
  std::string secret(bytes, 'a');
  for (std::size_t i = 0; i < bytes; ++i)
    secret[i] = static_cast<char>('a' + (i * 7) % 26);
  return secret;
}

void brak_new(benchmark::State& state, std::size_t bytes, int minimum, int shares) {
  const std::string secret = secret_of(bytes);
  // Unlike in brak_evaluate, the configuration is handed over without calling resolved, so any
  // preparation that new_ makes from it is part of the measured time.
  const engine::PrimeConfig config{.prime_text = "", .prime = engine::default_prime()};
  brak::platform::RandomSource source = brak::platform::kernel_random_source();
  for (auto _ : state) {
    auto lines = engine::new_(minimum, shares, secret, config, source, true);
    if (!lines) state.SkipWithError("new_ failed");
    benchmark::DoNotOptimize(lines);
  }
}

void brak_combine(benchmark::State& state, std::size_t bytes, int minimum, int shares) {
  const std::string secret = secret_of(bytes);
  const engine::PrimeConfig config{.prime_text = "", .prime = engine::default_prime()};
  brak::platform::RandomSource source = brak::platform::kernel_random_source();
  auto lines = engine::new_(minimum, shares, secret, config, source, true);
  if (!lines) {
    state.SkipWithError("new_ failed");
    // Without lines there is nothing to rebuild, and the code below dereferences the result.
    return;
  }
  // Only the minimum number of lines is kept, so the 10 of 100 case times a rebuild from 10 lines.
  // The number of shares affects just the untimed setup.
  lines->resize(static_cast<std::size_t>(minimum));
  for (auto _ : state) {
    auto rebuilt = engine::combine(*lines, config);
    // The comparison is inside the timed loop, so its small cost is counted along with the
    // rebuild.
    if (!rebuilt || std::string_view(*rebuilt) != secret) state.SkipWithError("combine did not rebuild the secret");
    benchmark::DoNotOptimize(rebuilt);
  }
}

// The initializer runs during static initialization and registers the rows as a side effect; the
// value itself is never read.
[[maybe_unused]] const bool registered = [] {
  // Degrees 2 and 9 are those of polynomials that need 3 and 10 points, matching the point counts
  // below and the minimums of the whole operations.
  for (const std::size_t degree : {2, 9}) {
    const std::string stem = "evaluate_polynomial/degree" + std::to_string(degree);
    benchmark::RegisterBenchmark((stem + "/brak").c_str(), brak_evaluate, degree);
    benchmark::RegisterBenchmark((stem + "/gmp").c_str(), gmp_evaluate, degree);
  }
  for (const std::size_t points : {3, 10}) {
    const std::string stem = "lpi/" + std::to_string(points) + "points";
    benchmark::RegisterBenchmark((stem + "/brak").c_str(), brak_lpi, points);
    benchmark::RegisterBenchmark((stem + "/gmp").c_str(), gmp_lpi, points);
  }
  benchmark::RegisterBenchmark("random/field_element/brak", brak_random);
  benchmark::RegisterBenchmark("getrandom/32_bytes/brak", brak_getrandom);
  // The trailing arguments are the secret's bytes, the minimum and the shares.
  benchmark::RegisterBenchmark("new_/32B_3_of_5/brak", brak_new, 32, 3, 5);
  benchmark::RegisterBenchmark("combine/32B_3_lines/brak", brak_combine, 32, 3, 5);
  benchmark::RegisterBenchmark("new_/1KiB_10_of_100/brak", brak_new, 1024, 10, 100)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("combine/1KiB_10_lines/brak", brak_combine, 1024, 10, 100)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
