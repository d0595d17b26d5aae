// The fixed-width field of the default prime against GMP on the same operands: each operation with its
// reduction, the inverse (constant time, and the variable-time one for public values), the batched inverse per element, one Horner step and one Lagrange weight, and
// the 44-character codec beside the Integer codec it replaces. Rows are "<operation>/<case>/brak" and
// "<operation>/<case>/gmp"; bench/ratio_table.py pairs them.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "engine/field_codec.hpp"
#include "engine/field_element.hpp"
#include "engine/field_invert.hpp"
#include "engine/prime.hpp"
#include "engine/share_text.hpp"
#include "field_values.hpp"
#include "gmp_bridge.hpp"

namespace {

using brak::bench::to_mpz;
namespace engine = brak::engine;
using engine::FieldElement;

constexpr std::size_t operand_count = 64;  // cycled, so that no result is constant-folded or cached

const mpz_class& prime_mpz() {
  return brak::bench::default_prime_mpz();
}

// Non-zero field elements, the same values on both sides.
struct Elements {
  // An index names the same value in both vectors, which lets a brak row and a gmp row walk
  // through identical operands.
  std::vector<mpz_class> gmp;
  std::vector<FieldElement> field;
};

// Takes each mpz value through 32 big-endian bytes into a FieldElement. Equal arguments give equal
// lists, so paired benchmarks call this with the same count and seed instead of sharing data.
Elements draw_elements(std::size_t count, unsigned long seed) {
  Elements out{.gmp = brak::bench::distinct_field_values(count, seed), .field = {}};
  for (const mpz_class& v : out.gmp) {
    std::array<std::uint8_t, 32> bytes{};
    std::size_t written = 0;
    // The value's length in bytes, rounded up from its bits: a value of 240 bits gives 247 / 8 =
    // 30. Values are below 2^256, so the size is at most 32 and the subtraction below cannot wrap.
    const std::size_t size = (mpz_sizeinbase(v.get_mpz_t(), 2) + 7) / 8;
    // mpz_export drops leading zero bytes, so the output is placed at the end of the array: 30
    // bytes start at index 2 and the two zeros before them remain. Written at index 0, a short
    // value would be multiplied by a power of 256.
    mpz_export(bytes.data() + 32 - size, &written, 1, 1, 1, 0, v.get_mpz_t());
    out.field.push_back(engine::field_from_bytes(bytes));
  }
  return out;
}

// Each result is the first operand of the next call, so the calls form a chain and the row shows
// latency rather than the throughput of independent operations. An operation that ignores its
// second argument works on the chain alone.
template <class Op>
void brak_binary(benchmark::State& state, Op op) {
  const Elements e = draw_elements(operand_count, 1);
  std::size_t i = 0;
  FieldElement r = e.field[0];
  for (auto _ : state) {
    r = op(r, e.field[i]);
    i = (i + 1) % operand_count;
    benchmark::DoNotOptimize(r);
  }
}

// mpz as it is used for a field: the operation into a result allocated once, then mpz_mod.
template <class Op>
void gmp_binary(benchmark::State& state, Op op) {
  // The same count and seed as in brak_binary, so both chains start from the same value and meet
  // the same second operands.
  const Elements e = draw_elements(operand_count, 1);
  std::size_t i = 0;
  mpz_class r = e.gmp[0];
  mpz_class t;
  for (auto _ : state) {
    op(t, r, e.gmp[i]);
    // The reduction follows every operation, even an addition that stayed below p. It also brings
    // the negative results of subtraction and negation back into [0, p), which keeps r a valid
    // field element for the next round.
    mpz_mod(r.get_mpz_t(), t.get_mpz_t(), prime_mpz().get_mpz_t());
    i = (i + 1) % operand_count;
    benchmark::DoNotOptimize(r);
  }
}

// The inputs are taken from the list and not from the previous result, so these inversions are
// independent of each other, unlike the chained calls in brak_binary.
void brak_invert(benchmark::State& state) {
  const Elements e = draw_elements(operand_count, 2);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::field_invert(e.field[i]));
    i = (i + 1) % operand_count;
  }
}

void brak_invert_public(benchmark::State& state) {
  // The seed is that of brak_invert and gmp_invert, so all three invert the same 64 values.
  // Cycling through them also averages out the variable-time routine's dependence on its input.
  const Elements e = draw_elements(operand_count, 2);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::field_invert_public(e.field[i]));
    i = (i + 1) % operand_count;
  }
}

void gmp_invert(benchmark::State& state) {
  const Elements e = draw_elements(operand_count, 2);
  std::size_t i = 0;
  mpz_class r;
  for (auto _ : state) {
    // The return value needs no test: the operands are non-zero and below a prime, so each has an
    // inverse.
    mpz_invert(r.get_mpz_t(), e.gmp[i].get_mpz_t(), prime_mpz().get_mpz_t());
    benchmark::DoNotOptimize(r);
    i = (i + 1) % operand_count;
  }
}

// Per element of a batch of n: the time of one batch divided by n.
void brak_batch_invert(benchmark::State& state, std::size_t n) {
  const Elements e = draw_elements(n, 3);
  std::vector<FieldElement> values;
  std::vector<FieldElement> scratch(n);
  for (auto _ : state) {
    // The inverses replace the values in the vector, so it is refilled before each batch;
    // otherwise every second round would invert inverses. The copy is part of the measured time.
    values = e.field;
    if (!engine::field_batch_invert(values, scratch)) state.SkipWithError("a zero in the batch");
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  // kIsRate divides the count by the time and kInvert turns that around, leaving time per element.
  // For n = 100, 1000 iterations in 2 ms cover 100000 elements, which is 20 ns each.
  state.counters["per_element_ns"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same trick on mpz: prefix products, one mpz_invert, two products back per element.
void gmp_batch_invert(benchmark::State& state, std::size_t n) {
  // Replaces n inversions by one inversion and 3(n - 1) products, 297 of them for n = 100. It
  // needs n of at least 1 and no zero among the elements, since a single zero would make the whole
  // product zero.
  const Elements e = draw_elements(n, 3);
  std::vector<mpz_class> prefix(n);
  std::vector<mpz_class> values(n);
  mpz_class running;
  mpz_class t;
  const mpz_srcptr p = prime_mpz().get_mpz_t();
  for (auto _ : state) {
    // After this loop prefix[k] is the product of elements 0 to k, reduced modulo p.
    prefix[0] = e.gmp[0];
    for (std::size_t k = 1; k < n; ++k) {
      mpz_mul(t.get_mpz_t(), prefix[k - 1].get_mpz_t(), e.gmp[k].get_mpz_t());
      mpz_mod(prefix[k].get_mpz_t(), t.get_mpz_t(), p);
    }
    mpz_invert(running.get_mpz_t(), prefix[n - 1].get_mpz_t(), p);
    // On entry to each step running is the inverse of prefix[k]. Multiplying by prefix[k - 1]
    // leaves the inverse of element k alone, and multiplying by element k then gives the inverse
    // of prefix[k - 1] for the next step, so values[k] must be computed first. Modulo 7 with
    // elements 2 and 3: the prefixes are 2 and 6, running is 6, values[1] is 12 mod 7 = 5, and
    // running becomes 18 mod 7 = 4, the inverse of 2.
    for (std::size_t k = n; k-- > 1;) {
      mpz_mul(t.get_mpz_t(), running.get_mpz_t(), prefix[k - 1].get_mpz_t());
      mpz_mod(values[k].get_mpz_t(), t.get_mpz_t(), p);
      mpz_mul(t.get_mpz_t(), running.get_mpz_t(), e.gmp[k].get_mpz_t());
      mpz_mod(running.get_mpz_t(), t.get_mpz_t(), p);
    }
    // The loop stops at k = 1, when running is the inverse of prefix[0], which is element 0
    // itself.
    values[0] = running;
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  state.counters["per_element_ns"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One Horner step, r = r * x + c.
void brak_horner_step(benchmark::State& state) {
  const Elements e = draw_elements(operand_count, 4);
  std::size_t i = 0;
  FieldElement r = e.field[0];
  for (auto _ : state) {
    // The multiplier and the addend are neighbours in the list, so they differ within a step; at i
    // = 63 the addend wraps to element 0. The result feeds the next step, as in a real evaluation.
    r = engine::field_add(engine::field_mul(r, e.field[i]), e.field[(i + 1) % operand_count]);
    i = (i + 1) % operand_count;
    benchmark::DoNotOptimize(r);
  }
}

void gmp_horner_step(benchmark::State& state) {
  const Elements e = draw_elements(operand_count, 4);
  std::size_t i = 0;
  mpz_class r = e.gmp[0];
  mpz_class t;
  for (auto _ : state) {
    mpz_mul(t.get_mpz_t(), r.get_mpz_t(), e.gmp[i].get_mpz_t());
    mpz_add(t.get_mpz_t(), t.get_mpz_t(), e.gmp[(i + 1) % operand_count].get_mpz_t());
    // Product and sum share this one reduction, whereas the brak step goes through field_mul and
    // field_add, each with its own.
    mpz_mod(r.get_mpz_t(), t.get_mpz_t(), prime_mpz().get_mpz_t());
    i = (i + 1) % operand_count;
    benchmark::DoNotOptimize(r);
  }
}

// The codec: a field written and read, against the Integer codec of the general path.
void brak_field_encode(benchmark::State& state) {
  const Elements e = draw_elements(operand_count, 5);
  // Base 64 writes 32 bytes as eleven groups of four characters, hence 44. The buffer is reused,
  // so encoding needs no new storage per call.
  std::array<char, 44> text{};
  std::size_t i = 0;
  for (auto _ : state) {
    engine::field_encode(e.field[i], text);
    benchmark::DoNotOptimize(text.data());
    i = (i + 1) % operand_count;
  }
}

void integer_to_base_64(benchmark::State& state) {
  const Elements e = draw_elements(operand_count, 5);
  // The conversion to Integer is done before the loop, so only the encoding is timed. The values
  // are those of brak_field_encode, drawn with the same seed.
  std::vector<brak::bigint::Integer> values;
  for (const mpz_class& v : e.gmp)
    values.push_back(brak::bench::from_mpz(v));
  std::size_t i = 0;
  for (auto _ : state) {
    auto text = engine::to_base_64(values[i]);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % operand_count;
  }
}

// Makes the input shared by the decoding benchmarks: 64 texts of 44 characters each, written by
// field_encode. The fixed seed makes every decoder read the same texts.
std::vector<std::string> field_texts() {
  const Elements e = draw_elements(operand_count, 6);
  std::vector<std::string> texts;
  for (const FieldElement& f : e.field) {
    // The string gets its full length first, because field_encode writes through the span into
    // existing characters and cannot extend the string.
    std::string text(44, '\0');
    engine::field_encode(f, std::span<char, 44>(text.data(), 44));
    texts.push_back(text);
  }
  return texts;
}

void brak_field_decode(benchmark::State& state) {
  const std::vector<std::string> texts = field_texts();
  std::size_t i = 0;
  for (auto _ : state) {
    // A span of fixed extent requires exactly that many characters, which holds because
    // field_texts makes each text 44 long.
    benchmark::DoNotOptimize(engine::field_decode(std::span<const char, 44>(texts[i].data(), 44)));
    i = (i + 1) % operand_count;
  }
}

// Each form of the decoding on its own, for one field and for a chunk's x and y (what comb decodes per
// piece), in throughput: independent fields, as comb's loop decodes them. "per_field" is the time of one
// field; a form that the processor lacks is reported as skipped.
enum class DecodeForm { scalar, avx2, vbmi };

bool decode_form_available(DecodeForm form) {
  switch (form) {
    case DecodeForm::scalar:
      return true;
    case DecodeForm::avx2:
      return engine::detail::codec_has_avx2();
    case DecodeForm::vbmi:
      return engine::detail::codec_has_vbmi();
  }
  // Reached only for a value outside the enumerators; it keeps the function from ending without a
  // result.
  return false;
}

void decode_one_form(benchmark::State& state, DecodeForm form) {
  // The test must come before any decoding: executing instructions that the processor lacks would
  // end the whole benchmark program. Returning here leaves the row marked as skipped while the
  // others still run.
  if (!decode_form_available(form)) {
    state.SkipWithError("the processor lacks this form");
    return;
  }
  const std::vector<std::string> texts = field_texts();
  // The form is chosen once, outside the loop, and each one is called through the same kind of
  // function pointer, so the call costs the forms equally.
  const auto decode = form == DecodeForm::scalar ? engine::detail::field_decode_scalar
                      : form == DecodeForm::avx2 ? engine::detail::field_decode_avx2
                                                 : engine::detail::field_decode_vbmi;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode(std::span<const char, 44>(texts[i].data(), 44)));
    i = (i + 1) % operand_count;
  }
  state.counters["per_field"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Gives the scalar form the same signature as the pair decoders. It makes two separate decodings,
// x from the first 44 characters and y from the last 44, and so is the baseline for decoding both
// together.
engine::DecodedPair decode_pair_scalar(std::span<const char, 88> text) {
  return engine::DecodedPair{.x = engine::detail::field_decode_scalar(text.first<44>()),
                             .y = engine::detail::field_decode_scalar(text.last<44>())};
}

void decode_pair_form(benchmark::State& state, DecodeForm form) {
  if (!decode_form_available(form)) {
    state.SkipWithError("the processor lacks this form");
    return;
  }
  const std::vector<std::string> texts = field_texts();
  // Chunk i joins text i and the text after it, with the last chunk wrapping to text 0. This gives
  // 64 chunks of 88 characters in which each text serves once as x and once as y.
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < operand_count; ++i)
    chunks.push_back(texts[i] + texts[(i + 1) % operand_count]);
  const auto decode = form == DecodeForm::scalar ? decode_pair_scalar
                      : form == DecodeForm::avx2 ? engine::detail::field_decode_pair_avx2
                                                 : engine::detail::field_decode_pair_vbmi;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode(std::span<const char, 88>(chunks[i].data(), 88)));
    i = (i + 1) % operand_count;
  }
  // Each iteration decodes two fields, so the count is doubled to make the figure comparable with
  // decode_one_form: 1000 iterations in 40 microseconds are 2000 fields, or 20 ns each.
  state.counters["per_field"] = benchmark::Counter(2 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reads the same texts as brak_field_decode, so the two rows differ only in the decoder and the
// type it produces.
void integer_from_base_64(benchmark::State& state) {
  const std::vector<std::string> texts = field_texts();
  std::size_t i = 0;
  for (auto _ : state) {
    auto value = engine::from_base_64(texts[i]);
    benchmark::DoNotOptimize(value);
    i = (i + 1) % operand_count;
  }
}

[[maybe_unused]] const bool registered = [] {
  // The template argument is spelled out because the function's address cannot be taken while Op
  // is open. Naming a pointer type also lets the lambdas without captures below be passed, as they
  // convert to it.
  benchmark::RegisterBenchmark("field_mul/256/brak", brak_binary<FieldElement (*)(const FieldElement&, const FieldElement&)>,
                               engine::field_mul);
  benchmark::RegisterBenchmark("field_mul/256/gmp", gmp_binary<void (*)(mpz_class&, const mpz_class&, const mpz_class&)>,
                               [](mpz_class& t, const mpz_class& a, const mpz_class& b) {
                                 mpz_mul(t.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
                               });
  // The second operand is ignored, so the chain squares its own result again and again.
  benchmark::RegisterBenchmark("field_square/256/brak", brak_binary<FieldElement (*)(const FieldElement&, const FieldElement&)>,
                               [](const FieldElement& a, const FieldElement&) { return engine::field_square(a); });
  benchmark::RegisterBenchmark("field_square/256/gmp", gmp_binary<void (*)(mpz_class&, const mpz_class&, const mpz_class&)>,
                               [](mpz_class& t, const mpz_class& a, const mpz_class&) {
                                 // Passing the same operand twice lets GMP use its faster
                                 // squaring, which makes this a fair partner for field_square.
                                 mpz_mul(t.get_mpz_t(), a.get_mpz_t(), a.get_mpz_t());
                               });
  benchmark::RegisterBenchmark("field_add/256/brak", brak_binary<FieldElement (*)(const FieldElement&, const FieldElement&)>,
                               engine::field_add);
  benchmark::RegisterBenchmark("field_add/256/gmp", gmp_binary<void (*)(mpz_class&, const mpz_class&, const mpz_class&)>,
                               [](mpz_class& t, const mpz_class& a, const mpz_class& b) {
                                 mpz_add(t.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
                               });
  benchmark::RegisterBenchmark("field_sub/256/brak", brak_binary<FieldElement (*)(const FieldElement&, const FieldElement&)>,
                               engine::field_sub);
  benchmark::RegisterBenchmark("field_sub/256/gmp", gmp_binary<void (*)(mpz_class&, const mpz_class&, const mpz_class&)>,
                               [](mpz_class& t, const mpz_class& a, const mpz_class& b) {
                                 mpz_sub(t.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
                               });
  // With the second operand ignored, the chain alternates between the first element and its
  // negative.
  benchmark::RegisterBenchmark("field_neg/256/brak", brak_binary<FieldElement (*)(const FieldElement&, const FieldElement&)>,
                               [](const FieldElement& a, const FieldElement&) { return engine::field_neg(a); });
  benchmark::RegisterBenchmark("field_neg/256/gmp", gmp_binary<void (*)(mpz_class&, const mpz_class&, const mpz_class&)>,
                               [](mpz_class& t, const mpz_class& a, const mpz_class&) {
                                 mpz_neg(t.get_mpz_t(), a.get_mpz_t());
                               });
  benchmark::RegisterBenchmark("field_invert/256/brak", brak_invert);
  benchmark::RegisterBenchmark("field_invert/256/gmp", gmp_invert);
  // The variable-time safegcd that interpolation uses on its public denominators.
  benchmark::RegisterBenchmark("field_invert_public/256/brak", brak_invert_public);
  // GMP has one inversion for both brak variants, so the same function is registered again to give
  // this operation its own partner row.
  benchmark::RegisterBenchmark("field_invert_public/256/gmp", gmp_invert);
  // The growing sizes show how the cost of the single inversion spreads: over 10 elements it still
  // weighs on each, over 1000 hardly at all.
  for (const std::size_t n : {std::size_t{10}, std::size_t{100}, std::size_t{1000}}) {
    const std::string stem = "field_batch_invert/" + std::to_string(n) + "_elements";
    benchmark::RegisterBenchmark((stem + "/brak").c_str(), brak_batch_invert, n);
    benchmark::RegisterBenchmark((stem + "/gmp").c_str(), gmp_batch_invert, n);
  }
  benchmark::RegisterBenchmark("field_horner_step/256/brak", brak_horner_step);
  benchmark::RegisterBenchmark("field_horner_step/256/gmp", gmp_horner_step);
  benchmark::RegisterBenchmark("field_encode/44_chars/brak", brak_field_encode);
  benchmark::RegisterBenchmark("field_encode/44_chars/integer_path", integer_to_base_64);
  benchmark::RegisterBenchmark("field_decode/44_chars/brak", brak_field_decode);
  benchmark::RegisterBenchmark("field_decode/44_chars/integer_path", integer_from_base_64);
  // All forms are registered on every processor; whether one can run is decided when its benchmark
  // starts.
  for (const auto& [name, form] : {std::pair{"scalar", DecodeForm::scalar}, std::pair{"avx2", DecodeForm::avx2},
                                    std::pair{"vbmi", DecodeForm::vbmi}}) {
    benchmark::RegisterBenchmark((std::string("field_decode_form/one/") + name).c_str(), decode_one_form, form);
    benchmark::RegisterBenchmark((std::string("field_decode_form/pair/") + name).c_str(), decode_pair_form, form);
  }
  return true;
}();

}  // namespace
