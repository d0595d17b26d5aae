// The run's random source and the field product, path by path: ChaCha20 blocks portable and with AVX2,
// draws from the keystream against one getrandom call, and the default prime's product portable and with
// mulx/adcx/adox, in a dependent chain (latency) and over independent operands (throughput).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/field_element.hpp"
#include "engine/field_many.hpp"
#include "platform/chacha20.hpp"
#include "platform/cpu_features.hpp"
#include "platform/random.hpp"

namespace {

using brak::engine::FieldElement;

// The routine is fixed at compile time, so each instantiation measures one of them. Every
// iteration gets the same key, 0 and nonce and writes into one buffer allocated before timing
// starts.
template <auto blocks>
void chacha20(benchmark::State& state) {
  // Only the AVX2 instantiation can leave here; without this exit it would run into an illegal
  // instruction on a processor that lacks AVX2.
  if (!brak::platform::cpu_features().avx2 && blocks == &brak::platform::detail::chacha20_blocks_avx2) {
    state.SkipWithError("no AVX2");
    return;
  }
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 12> nonce{};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    blocks(key, 0, nonce, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void keystream_draw(benchmark::State& state) {
  // Made before the loop, so setting up the source is not timed and all draws of a run come from
  // this one object.
  brak::platform::RandomSource source = brak::platform::kernel_random_source();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (!brak::platform::read_into(source, out)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The buffer holds 256 bytes while the count comes from the registration, so no Arg registered for
// this may exceed 256.
void getrandom_call(benchmark::State& state) {
  std::array<std::uint8_t, 256> out{};
  const auto count = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(brak::platform::getrandom(count, out));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The seed is fixed, so runs are repeatable and two calls give the same sequence: operands(1025)
// is the 1024 values of operands(1024) and one more.
std::vector<FieldElement> operands(std::size_t n) {
  std::mt19937_64 random(16);
  std::vector<FieldElement> values(n);
  for (FieldElement& v : values) {
    for (auto& limb : v.limbs)
      limb = random();
    v.limbs[3] >>= 1;  // below p
  }
  return values;
}

// Each product takes the previous result as its left operand, so it cannot finish ahead of that
// result, and the time of one iteration is that of one whole product.
template <FieldElement (*mul)(const FieldElement&, const FieldElement&)>
void product_latency(benchmark::State& state) {
  // The test compares addresses, so an instantiation with field_mul, a different function, is not
  // skipped on any processor.
  if (mul == &brak::engine::detail::field_mul_mulx && !brak::engine::detail::field_mulx_available()) {
    state.SkipWithError("no BMI2 and ADX");
    return;
  }
  const auto v = operands(2);
  FieldElement x = v[0];
  for (auto _ : state) {
    x = mul(x, v[1]);
    benchmark::DoNotOptimize(x);
  }
}

// No product uses another's result, so the processor may overlap them; comparing this with
// product_latency shows how much it does.
template <FieldElement (*mul)(const FieldElement&, const FieldElement&)>
void product_throughput(benchmark::State& state) {
  if (mul == &brak::engine::detail::field_mul_mulx && !brak::engine::detail::field_mulx_available()) {
    state.SkipWithError("no BMI2 and ADX");
    return;
  }
  const auto a = operands(1024);
  const auto b = operands(1025);
  std::vector<FieldElement> r(1024);
  for (auto _ : state) {
    // Both vectors begin with the same values, so the offset pairs each value with its successor
    // and not with itself. The last step reads b[1024], which is why b has 1025 elements.
    for (std::size_t i = 0; i < a.size(); ++i)
      r[i] = mul(a[i], b[i + 1]);
    benchmark::DoNotOptimize(r.data());
  }
  // One iteration is 1024 products: the item rate is products per second, while the time shown is
  // for the whole batch.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}

// field_mul_many in one form over 1 024 independent pairs.
void many_throughput(benchmark::State& state, brak::engine::detail::ManyForm form) {
  if (!brak::engine::detail::field_many_form_available(form)) {
    state.SkipWithError("form not available on this processor");
    return;
  }
  const auto a = operands(1024);
  const auto b = operands(1025);
  std::vector<FieldElement> r(1024);
  for (auto _ : state) {
    brak::engine::detail::field_mul_many_in(form, a, std::span(b).first(1024), r);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}

}  // namespace

// Registered by name from plain functions: the macro cannot take a template argument that is an address.
void chacha20_portable(benchmark::State& state) {
  chacha20<&brak::platform::detail::chacha20_blocks_portable>(state);
}
void chacha20_avx2(benchmark::State& state) {
  chacha20<&brak::platform::detail::chacha20_blocks_avx2>(state);
}
void latency_portable(benchmark::State& state) {
  product_latency<&brak::engine::detail::field_mul_portable>(state);
}
void latency_mulx(benchmark::State& state) {
  product_latency<&brak::engine::detail::field_mul_mulx>(state);
}
void latency_chosen(benchmark::State& state) {
  product_latency<&brak::engine::field_mul>(state);
}
// The squaring counterpart of product_latency; one start value is enough, since each result is the
// next input.
void square_latency_chosen(benchmark::State& state) {
  const auto v = operands(1);
  FieldElement x = v[0];
  for (auto _ : state) {
    x = brak::engine::field_square(x);
    benchmark::DoNotOptimize(x);
  }
}
void throughput_portable(benchmark::State& state) {
  product_throughput<&brak::engine::detail::field_mul_portable>(state);
}
void throughput_mulx(benchmark::State& state) {
  product_throughput<&brak::engine::detail::field_mul_mulx>(state);
}
void throughput_chosen(benchmark::State& state) {
  product_throughput<&brak::engine::field_mul>(state);
}

// 1024 bytes are 16 ChaCha20 blocks of 64 bytes.
BENCHMARK(chacha20_portable)->Name("chacha20/portable")->Arg(1024);
BENCHMARK(chacha20_avx2)->Name("chacha20/avx2")->Arg(1024);
BENCHMARK(keystream_draw)->Name("keystream/draw")->Arg(32)->Arg(65536);
BENCHMARK(getrandom_call)->Name("getrandom/call")->Arg(32)->Arg(256);
BENCHMARK(latency_portable)->Name("field_mul/latency/portable");
BENCHMARK(latency_mulx)->Name("field_mul/latency/mulx");
BENCHMARK(latency_chosen)->Name("field_mul/latency/chosen");
BENCHMARK(square_latency_chosen)->Name("field_square/latency/chosen");
BENCHMARK(throughput_portable)->Name("field_mul/throughput/portable");
BENCHMARK(throughput_mulx)->Name("field_mul/throughput/mulx");
BENCHMARK(throughput_chosen)->Name("field_mul/throughput/chosen");
// The form is an ordinary run-time argument, so the capture macro can pass it and no wrapper
// function is needed.
BENCHMARK_CAPTURE(many_throughput, portable, brak::engine::detail::ManyForm::portable)
    ->Name("field_mul_many/portable");
BENCHMARK_CAPTURE(many_throughput, mulx, brak::engine::detail::ManyForm::mulx)->Name("field_mul_many/mulx");
BENCHMARK_CAPTURE(many_throughput, ifma, brak::engine::detail::ManyForm::ifma)->Name("field_mul_many/ifma");
