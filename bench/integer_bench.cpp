// Integer against GMP's mpz on the same operands. Every operation is registered twice, as
// "<operation>/<bits>/brak" and "<operation>/<bits>/gmp"; bench/ratio_table.py pairs the two rows.
//
// The GMP side writes into a result allocated once outside the timed loop, which is how mpz is used in
// practice; the brak side returns a fresh value from every call, which is how Integer is used.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "bigint/integer.hpp"
#include "bigint/mod_inverse.hpp"
#include "bigint/words/karatsuba.hpp"
#include "bigint/words/multiply.hpp"
#include "bigint/words/schoolbook_multiply.hpp"
#include "bigint/words/toom3.hpp"
#include "gmp_bridge.hpp"

namespace {

using brak::bench::from_mpz;
using brak::bench::Operands;
using brak::bigint::Integer;

constexpr std::uint32_t sizes[] = {256, 2048, 8192, 65536};

// Up to this size the modulus of mod_inverse is a prime from mpz_nextprime. Above it a prime search
// takes from half a minute (8 192 bits) to hours (65 536 bits), so the modulus is an odd value of the
// same size with the operand chosen prime to it: the extended Euclidean algorithm does the same kind
// of work for any modulus whose inverse exists.
constexpr std::uint32_t largest_searched_prime = 2048;

struct Pair {
  mpz_class gmp;
  Integer brak;
};

Pair make_pair(const mpz_class& value) {
  return {value, from_mpz(value)};
}

// The operands of one size, made on first use so that a filtered run builds only what it measures.
struct SizeOperands {
  Pair mul_a, mul_b;
  Pair div_a, div_b;
  Pair mod_a, mod_b, modulus;
  Pair inverse_a, inverse_modulus;
  Pair text_value;
  std::string decimal_text, hex_text;
};

const SizeOperands& operands_for(std::uint32_t bits) {
  static std::map<std::uint32_t, std::unique_ptr<SizeOperands>> cache;
  auto& slot = cache[bits];
  if (slot) return *slot;
  // A generator seeded by the size keeps each size's operands independent of which other sizes run.
  Operands draw(bits);
  auto made = std::make_unique<SizeOperands>();
  made->mul_a = make_pair(draw.exact_bits(bits));
  made->mul_b = make_pair(draw.exact_bits(bits));
  made->div_a = make_pair(draw.exact_bits(2 * bits));
  made->div_b = make_pair(draw.exact_bits(bits));
  const mpz_class modulus = draw.exact_bits(bits);
  made->modulus = make_pair(modulus);
  made->mod_a = make_pair(draw.below(modulus));
  made->mod_b = make_pair(draw.below(modulus));

  mpz_class inverse_modulus = draw.exact_bits(bits);
  if (bits <= largest_searched_prime) {
    mpz_nextprime(inverse_modulus.get_mpz_t(), inverse_modulus.get_mpz_t());
  } else {
    mpz_setbit(inverse_modulus.get_mpz_t(), 0);
  }
  mpz_class inverse_a;
  mpz_class common;
  do {
    inverse_a = draw.below(inverse_modulus);
    mpz_gcd(common.get_mpz_t(), inverse_a.get_mpz_t(), inverse_modulus.get_mpz_t());
  } while (common != 1);
  made->inverse_modulus = make_pair(inverse_modulus);
  made->inverse_a = make_pair(inverse_a);

  made->text_value = make_pair(draw.exact_bits(bits));
  made->decimal_text = made->text_value.gmp.get_str(10);
  made->hex_text = made->text_value.gmp.get_str(16);
  slot = std::move(made);
  return *slot;
}

// ---- brak ----

void brak_mul(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  for (auto _ : state) {
    Integer r = o.mul_a.brak * o.mul_b.brak;
    benchmark::DoNotOptimize(r);
  }
}

void brak_div_mod(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  for (auto _ : state) {
    auto qr = brak::bigint::div_mod(o.div_a.brak, o.div_b.brak);
    benchmark::DoNotOptimize(qr);
  }
}

void brak_mul_mod(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  for (auto _ : state) {
    Integer r = brak::bigint::mod_euclid(o.mod_a.brak * o.mod_b.brak, o.modulus.brak);
    benchmark::DoNotOptimize(r);
  }
}

void brak_mod_inverse(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  for (auto _ : state) {
    auto r = brak::bigint::mod_inverse(o.inverse_a.brak, o.inverse_modulus.brak);
    if (!r) state.SkipWithError("mod_inverse failed");
    benchmark::DoNotOptimize(r);
  }
}

// The two halves of mod_inverse: its coprimality test and the extended Euclidean core.
void brak_gcd(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  for (auto _ : state) {
    Integer r = brak::bigint::gcd(o.inverse_a.brak, o.inverse_modulus.brak);
    benchmark::DoNotOptimize(r);
  }
}

void brak_mod_inv(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  for (auto _ : state) {
    Integer r = brak::bigint::mod_inv(o.inverse_a.brak, o.inverse_modulus.brak);
    benchmark::DoNotOptimize(r);
  }
}

void brak_from_decimal(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  for (auto _ : state) {
    auto r = brak::bigint::integer_from_string(o.decimal_text);
    if (!r) state.SkipWithError("integer_from_string failed");
    benchmark::DoNotOptimize(r);
  }
}

void brak_from_hex(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  for (auto _ : state) {
    auto r = brak::bigint::integer_from_radix(o.hex_text, 16);
    if (!r) state.SkipWithError("integer_from_radix failed");
    benchmark::DoNotOptimize(r);
  }
}

void brak_hex(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  for (auto _ : state) {
    std::string r = brak::bigint::hex(o.text_value.brak);
    benchmark::DoNotOptimize(r);
  }
}

// ---- GMP ----

void gmp_mul(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  mpz_class r;
  for (auto _ : state) {
    mpz_mul(r.get_mpz_t(), o.mul_a.gmp.get_mpz_t(), o.mul_b.gmp.get_mpz_t());
    benchmark::DoNotOptimize(r.get_mpz_t());
  }
}

void gmp_div_mod(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  mpz_class q, r;
  for (auto _ : state) {
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), o.div_a.gmp.get_mpz_t(), o.div_b.gmp.get_mpz_t());
    benchmark::DoNotOptimize(q.get_mpz_t());
    benchmark::DoNotOptimize(r.get_mpz_t());
  }
}

void gmp_mul_mod(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  mpz_class product, r;
  for (auto _ : state) {
    mpz_mul(product.get_mpz_t(), o.mod_a.gmp.get_mpz_t(), o.mod_b.gmp.get_mpz_t());
    mpz_mod(r.get_mpz_t(), product.get_mpz_t(), o.modulus.gmp.get_mpz_t());
    benchmark::DoNotOptimize(r.get_mpz_t());
  }
}

void gmp_mod_inverse(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  mpz_class r;
  for (auto _ : state) {
    const int found =
        mpz_invert(r.get_mpz_t(), o.inverse_a.gmp.get_mpz_t(), o.inverse_modulus.gmp.get_mpz_t());
    if (found == 0) state.SkipWithError("mpz_invert failed");
    benchmark::DoNotOptimize(r.get_mpz_t());
  }
}

void gmp_gcd(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  mpz_class r;
  for (auto _ : state) {
    mpz_gcd(r.get_mpz_t(), o.inverse_a.gmp.get_mpz_t(), o.inverse_modulus.gmp.get_mpz_t());
    benchmark::DoNotOptimize(r.get_mpz_t());
  }
}

void gmp_from_decimal(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  mpz_class r;
  for (auto _ : state) {
    if (mpz_set_str(r.get_mpz_t(), o.decimal_text.c_str(), 10) != 0)
      state.SkipWithError("mpz_set_str failed");
    benchmark::DoNotOptimize(r.get_mpz_t());
  }
}

void gmp_from_hex(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  mpz_class r;
  for (auto _ : state) {
    if (mpz_set_str(r.get_mpz_t(), o.hex_text.c_str(), 16) != 0) state.SkipWithError("mpz_set_str failed");
    benchmark::DoNotOptimize(r.get_mpz_t());
  }
}

void gmp_hex(benchmark::State& state, std::uint32_t bits) {
  const auto& o = operands_for(bits);
  // A buffer of the largest size mpz_get_str may need, kept across iterations as the result is above.
  std::vector<char> buffer(mpz_sizeinbase(o.text_value.gmp.get_mpz_t(), 16) + 2);
  for (auto _ : state) {
    mpz_get_str(buffer.data(), 16, o.text_value.gmp.get_mpz_t());
    benchmark::DoNotOptimize(buffer.data());
  }
}

// ---- around the multiplication thresholds ----

// Word counts on both sides of the Karatsuba (70) and Toom-3 (360) thresholds, and below the first, where
// a lower threshold would move the work.
constexpr std::uint32_t threshold_words[] = {16, 24, 32, 48, 64, 69, 70, 71, 96, 128, 256, 359, 360, 361};

// Runs one multiplication routine directly on two operands of words words.
template <void (*Multiply)(brak::bigint::WordSpan, brak::bigint::WordSpan, brak::bigint::Digits&)>
void brak_mul_routine(benchmark::State& state, std::uint32_t words) {
  const auto& o = operands_for(words * 32);
  brak::bigint::Digits s;
  for (auto _ : state) {
    Multiply(o.mul_a.brak.digits, o.mul_b.brak.digits, s);
    benchmark::DoNotOptimize(s.data());
  }
}

void gmp_mul_words(benchmark::State& state, std::uint32_t words) {
  gmp_mul(state, words * 32);
}

using Body = void (*)(benchmark::State&, std::uint32_t);

struct Operation {
  const char* name;
  Body brak;
  Body gmp;
};

constexpr Operation operations[] = {
    {"mul", brak_mul, gmp_mul},
    {"div_mod_2n_by_n", brak_div_mod, gmp_div_mod},
    {"mul_then_mod_euclid", brak_mul_mod, gmp_mul_mod},
    {"mod_inverse", brak_mod_inverse, gmp_mod_inverse},
    {"mod_inverse_gcd_part", brak_gcd, gmp_gcd},
    {"mod_inverse_mod_inv_part", brak_mod_inv, gmp_mod_inverse},
    {"integer_from_string_decimal", brak_from_decimal, gmp_from_decimal},
    {"integer_from_radix_16", brak_from_hex, gmp_from_hex},
    {"hex", brak_hex, gmp_hex},
};

[[maybe_unused]] const bool registered = [] {
  for (const Operation& op : operations) {
    for (const std::uint32_t bits : sizes) {
      const std::string stem = std::string(op.name) + "/" + std::to_string(bits);
      benchmark::RegisterBenchmark((stem + "/brak").c_str(), op.brak, bits)->Unit(benchmark::kNanosecond);
      benchmark::RegisterBenchmark((stem + "/gmp").c_str(), op.gmp, bits)->Unit(benchmark::kNanosecond);
    }
  }
  // One row per word count: the dispatcher against GMP, then each routine alone (brak column only).
  for (const std::uint32_t words : threshold_words) {
    const std::string w = std::to_string(words);
    benchmark::RegisterBenchmark(("mul_words/" + w + "/brak").c_str(),
                                 brak_mul_routine<brak::bigint::multiply_digit_array>, words);
    benchmark::RegisterBenchmark(("mul_words/" + w + "/gmp").c_str(), gmp_mul_words, words);
    benchmark::RegisterBenchmark(("mul_words_schoolbook/" + w).c_str(),
                                 brak_mul_routine<brak::bigint::simple_multiply_digit_array>, words);
    benchmark::RegisterBenchmark(("mul_words_karatsuba/" + w).c_str(),
                                 brak_mul_routine<brak::bigint::karatsuba_multiply_digit_array>, words);
    if (words >= 96) {
      benchmark::RegisterBenchmark(("mul_words_toom3/" + w).c_str(),
                                   brak_mul_routine<brak::bigint::toom3_multiply_digit_array>, words);
    }
  }
  return true;
}();

}  // namespace
