#include "engine/field_many.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/field_mulx_inline.hpp"
#include "platform/cpu_features.hpp"
#include "runtime/secret_memory.hpp"
#include "runtime/verify.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brak::engine {

namespace {

using u64 = std::uint64_t;

#if defined(__x86_64__)

// Eight products at once in radix 2^52: each lane of a 512-bit register holds one limb of one of eight
// elements. An element below 2^256 is five limbs (the top one below 2^48); vpmadd52luq and vpmadd52huq add
// the low and high 52 bits of a limb product into a column, so the 25 limb products of one lane make ten
// columns below 2^56 with no carry handled on the way. The upper five columns fold down with
// 2^260 = 16 * 2^256 = 3024 (mod p); what is then left above 2^256 folds with 189, and a last
// comparison with p (adding 189 carries out of 2^256 exactly when the value is at least p) gives the
// canonical form: every step the same for every value, the selection a mask from the carry bit.
#define BRAK_IFMA [[gnu::target("avx512f,avx512ifma")]] [[gnu::always_inline]] inline

using v8 = __m512i;

// Shifts by a constant through the compiler's vector types (vpsrlq and vpsllq with an immediate); g++
// 12's own shift intrinsics warn of an undefined source lane inside their header.
typedef unsigned long long u64x8 [[gnu::vector_size(64)]];
BRAK_IFMA v8 shr(v8 v, int bits) {
  return reinterpret_cast<v8>(reinterpret_cast<u64x8>(v) >> bits);
}
BRAK_IFMA v8 shl(v8 v, int bits) {
  return reinterpret_cast<v8>(reinterpret_cast<u64x8>(v) << bits);
}

BRAK_IFMA v8 splat(u64 v) {
  return _mm512_set1_epi64(static_cast<long long>(v));
}

BRAK_IFMA v8 permute(v8 a, v8 b, long long i0, long long i1, long long i2, long long i3, long long i4,
                     long long i5, long long i6, long long i7) {
  return _mm512_permutex2var_epi64(a, _mm512_set_epi64(i7, i6, i5, i4, i3, i2, i1, i0), b);
}

// Four registers of two elements each (limbs in memory order) into four registers of one limb each, lane
// e holding element e; the same permutations run backwards in from_lanes.
BRAK_IFMA void to_lanes(const FieldElement* e, v8 limb[4]) {
  const v8 v0 = _mm512_loadu_si512(e);
  const v8 v1 = _mm512_loadu_si512(e + 2);
  const v8 v2 = _mm512_loadu_si512(e + 4);
  const v8 v3 = _mm512_loadu_si512(e + 6);
  const v8 t0 = permute(v0, v1, 0, 4, 8, 12, 1, 5, 9, 13);
  const v8 t1 = permute(v0, v1, 2, 6, 10, 14, 3, 7, 11, 15);
  const v8 t2 = permute(v2, v3, 0, 4, 8, 12, 1, 5, 9, 13);
  const v8 t3 = permute(v2, v3, 2, 6, 10, 14, 3, 7, 11, 15);
  limb[0] = permute(t0, t2, 0, 1, 2, 3, 8, 9, 10, 11);
  limb[1] = permute(t0, t2, 4, 5, 6, 7, 12, 13, 14, 15);
  limb[2] = permute(t1, t3, 0, 1, 2, 3, 8, 9, 10, 11);
  limb[3] = permute(t1, t3, 4, 5, 6, 7, 12, 13, 14, 15);
}

BRAK_IFMA void from_lanes(const v8 limb[4], FieldElement* e) {
  const v8 t0 = permute(limb[0], limb[1], 0, 1, 2, 3, 8, 9, 10, 11);
  const v8 t1 = permute(limb[2], limb[3], 0, 1, 2, 3, 8, 9, 10, 11);
  const v8 t2 = permute(limb[0], limb[1], 4, 5, 6, 7, 12, 13, 14, 15);
  const v8 t3 = permute(limb[2], limb[3], 4, 5, 6, 7, 12, 13, 14, 15);
  _mm512_storeu_si512(e, permute(t0, t1, 0, 4, 8, 12, 1, 5, 9, 13));
  _mm512_storeu_si512(e + 2, permute(t0, t1, 2, 6, 10, 14, 3, 7, 11, 15));
  _mm512_storeu_si512(e + 4, permute(t2, t3, 0, 4, 8, 12, 1, 5, 9, 13));
  _mm512_storeu_si512(e + 6, permute(t2, t3, 2, 6, 10, 14, 3, 7, 11, 15));
}

// 64-bit limbs (a value below 2^256) into 52-bit ones.
BRAK_IFMA void to_radix52(const v8 w[4], v8 r[5]) {
  const v8 m = splat((u64{1} << 52) - 1);
  r[0] = _mm512_and_si512(w[0], m);
  r[1] = _mm512_and_si512(_mm512_or_si512(shr(w[0], 52), shl(w[1], 12)), m);
  r[2] = _mm512_and_si512(_mm512_or_si512(shr(w[1], 40), shl(w[2], 24)), m);
  r[3] = _mm512_and_si512(_mm512_or_si512(shr(w[2], 28), shl(w[3], 36)), m);
  r[4] = shr(w[3], 16);
}

// 52-bit limbs (each below 2^52, the top one below 2^48) back into 64-bit ones.
BRAK_IFMA void from_radix52(const v8 r[5], v8 w[4]) {
  w[0] = _mm512_or_si512(r[0], shl(r[1], 52));
  w[1] = _mm512_or_si512(shr(r[1], 12), shl(r[2], 40));
  w[2] = _mm512_or_si512(shr(r[2], 24), shl(r[3], 28));
  w[3] = _mm512_or_si512(shr(r[3], 36), shl(r[4], 16));
}

// Carries of c[0..count) passed up, every limb but the last left below 2^52; the last keeps its carry.
BRAK_IFMA void carry_up(v8* c, int count) {
  const v8 m = splat((u64{1} << 52) - 1);
  for (int k = 0; k + 1 < count; ++k) {
    c[k + 1] = _mm512_add_epi64(c[k + 1], shr(c[k], 52));
    c[k] = _mm512_and_si512(c[k], m);
  }
}

// u (limbs below 2^52, the top one below 2^48 + 2^48: a value below 2^257 that is less than 2p) made
// canonical: u + 189 reaches 2^256 exactly when u >= p, and then its low 256 bits are u - p. The bit at
// 2^256 falls off the top limb in from_radix52, and is cleared here for a value that goes on.
BRAK_IFMA void canonical52(const v8 u[5], v8 r[5]) {
  const v8 m48 = splat((u64{1} << 48) - 1);
  v8 s[5];
  s[0] = _mm512_add_epi64(u[0], splat(field_fold));
  for (int i = 1; i < 5; ++i)
    s[i] = u[i];
  carry_up(s, 5);
  const v8 take = _mm512_sub_epi64(_mm512_setzero_si512(), shr(s[4], 48));
  s[4] = _mm512_and_si512(s[4], m48);
  for (int i = 0; i < 5; ++i)
    r[i] = _mm512_xor_si512(u[i], _mm512_and_si512(_mm512_xor_si512(u[i], s[i]), take));
}

// x * y for canonical x and y in radix 2^52, canonical.
BRAK_IFMA void mul52(const v8 x[5], const v8 y[5], v8 r[5]) {
  v8 c[10];
  for (v8& column : c)
    column = _mm512_setzero_si512();
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      c[i + j] = _mm512_madd52lo_epu64(c[i + j], x[i], y[j]);
      c[i + j + 1] = _mm512_madd52hi_epu64(c[i + j + 1], x[i], y[j]);
    }
  }
  // The upper columns as 52-bit limbs (their value is below 2^512 / 2^260, so the last is below 2^44),
  // then folded onto the lower ones with 3024; the fold of the top limb leaves a word t below 2^4 above
  // 2^260.
  carry_up(c + 5, 5);
  const v8 fold260 = splat(3024);
  for (int i = 0; i < 4; ++i) {
    c[i] = _mm512_madd52lo_epu64(c[i], c[5 + i], fold260);
    c[i + 1] = _mm512_madd52hi_epu64(c[i + 1], c[5 + i], fold260);
  }
  c[4] = _mm512_madd52lo_epu64(c[4], c[9], fold260);
  v8 top = _mm512_madd52hi_epu64(_mm512_setzero_si512(), c[9], fold260);
  carry_up(c, 5);
  // The bits from 2^256 on (those of the top limb above 48, and t at 2^260) fold with 189: below 2^17.
  const v8 m48 = splat((u64{1} << 48) - 1);
  const v8 fold256 = splat(field_fold);
  top = _mm512_add_epi64(shr(c[4], 48), shl(top, 4));
  c[4] = _mm512_and_si512(c[4], m48);
  c[0] = _mm512_madd52lo_epu64(c[0], top, fold256);
  carry_up(c, 5);
  // Below 2^256 + 2^17 now; a carry past 2^256 leaves a value below 2^17 in the lowest limb alone, so its
  // fold cannot carry again.
  top = shr(c[4], 48);
  c[4] = _mm512_and_si512(c[4], m48);
  c[0] = _mm512_madd52lo_epu64(c[0], top, fold256);
  canonical52(c, r);
}

// x + y for canonical x and y in radix 2^52, canonical: the sum is below 2p.
BRAK_IFMA void add52(const v8 x[5], const v8 y[5], v8 r[5]) {
  v8 s[5];
  for (int i = 0; i < 5; ++i)
    s[i] = _mm512_add_epi64(x[i], y[i]);
  carry_up(s, 5);
  canonical52(s, r);
}

BRAK_IFMA void mul8_ifma(const FieldElement* a, const FieldElement* b, FieldElement* out) {
  v8 w[4];
  v8 x[5];
  v8 y[5];
  to_lanes(a, w);
  to_radix52(w, x);
  to_lanes(b, w);
  to_radix52(w, y);
  mul52(x, y, x);
  from_radix52(x, w);
  from_lanes(w, out);
}

// Element e of the eight at base + e * stride (in elements) into lanes, in radix 2^52.
BRAK_IFMA void gather52(const FieldElement* base, std::size_t stride, v8 r[5]) {
  const auto step = static_cast<long long>(stride * 4);
  const v8 index = _mm512_set_epi64(7 * step, 6 * step, 5 * step, 4 * step, 3 * step, 2 * step, step, 0);
  v8 w[4];
  for (int i = 0; i < 4; ++i)
    w[i] = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), 0xff, index, base->limbs.data() + i, 8);
  to_radix52(w, r);
}

// Horner's rule on eight pieces at their own x values, as evaluate in default_field_generate.cpp: the
// coefficient of x^k of piece l at coefficients[l * degree + k - 1].
BRAK_IFMA void horner8_ifma(const FieldElement* pieces, const FieldElement* coefficients, std::size_t degree,
                            const FieldElement* xs, FieldElement* ys) {
  v8 w[4];
  v8 x[5];
  v8 y[5];
  v8 c[5];
  to_lanes(xs, w);
  to_radix52(w, x);
  gather52(coefficients + degree - 1, degree, y);
  for (std::size_t k = degree - 1; k-- > 0;) {
    mul52(y, x, y);
    gather52(coefficients + k, degree, c);
    add52(y, c, y);
  }
  mul52(y, x, y);
  to_lanes(pieces, w);
  to_radix52(w, c);
  add52(y, c, y);
  from_radix52(y, w);
  from_lanes(w, ys);
}

#undef BRAK_IFMA

[[gnu::target("avx512f,avx512ifma")]] void mul_many_ifma(const FieldElement* a, const FieldElement* b,
                                                         FieldElement* out, std::size_t n) {
  std::size_t t = 0;
  for (; t + 8 <= n; t += 8)
    mul8_ifma(a + t, b + t, out + t);
  if (t == n) return;
  // The last products through a block of eight, its unused lanes zero; the copies are cleared after.
  FieldElement last_a[8];
  FieldElement last_b[8];
  for (std::size_t k = 0; k < 8; ++k) {
    last_a[k] = t + k < n ? a[t + k] : field_zero;
    last_b[k] = t + k < n ? b[t + k] : field_zero;
  }
  mul8_ifma(last_a, last_b, last_a);
  for (std::size_t k = 0; t + k < n; ++k)
    out[t + k] = last_a[k];
  secure_clear(last_a, sizeof last_a);
  secure_clear(last_b, sizeof last_b);
}

#endif

// Under MemorySanitizer, whose shadow values take registers of their own, the mulx asm finds its thirteen
// registers only in a function of its own.
#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define BRAK_MANY_MULX_CALLED 1
#endif
#endif
#if defined(BRAK_MANY_MULX_CALLED)
[[gnu::noinline]] FieldElement mul_one_mulx(const FieldElement& a, const FieldElement& b) {
  return field_inline::mul<true>(a, b);
}
#else
[[gnu::always_inline]] inline FieldElement mul_one_mulx(const FieldElement& a, const FieldElement& b) {
  return field_inline::mul<true>(a, b);
}
#endif

#if defined(__x86_64__)
[[gnu::target("avx512f,avx512ifma")]]
#endif
void horner_many_ifma_or_none(const FieldElement* pieces, const FieldElement* coefficients, std::size_t degree,
                              const FieldElement* xs, FieldElement* ys, std::size_t groups) {
#if defined(__x86_64__)
  for (std::size_t g = 0; g < groups; ++g)
    horner8_ifma(pieces + 8 * g, coefficients + 8 * g * degree, degree, xs + 8 * g, ys + 8 * g);
#else
  static_cast<void>(pieces), static_cast<void>(coefficients), static_cast<void>(degree);
  static_cast<void>(xs), static_cast<void>(ys), static_cast<void>(groups);
#endif
}

void mul_many_mulx(const FieldElement* a, const FieldElement* b, FieldElement* out, std::size_t n) {
  for (std::size_t t = 0; t < n; ++t)
    out[t] = mul_one_mulx(a[t], b[t]);
}

void mul_many_portable(const FieldElement* a, const FieldElement* b, FieldElement* out, std::size_t n) {
  for (std::size_t t = 0; t < n; ++t)
    out[t] = field_inline::mul<false>(a[t], b[t]);
}

detail::ManyForm probe_form() {
  const platform::CpuFeatures& cpu = platform::cpu_features();
#if defined(__x86_64__)
  if (cpu.avx512ifma) return detail::ManyForm::ifma;
#endif
  if (cpu.bmi2 && cpu.adx) return detail::ManyForm::mulx;
  return detail::ManyForm::portable;
}

const detail::ManyForm chosen_form = probe_form();

}  // namespace

namespace detail {

const char* form_name(ManyForm form) {
  switch (form) {
    case ManyForm::portable:
      return "portable";
    case ManyForm::mulx:
      return "mulx";
    case ManyForm::ifma:
      return "ifma";
  }
  return "?";
}

ManyForm field_many_form() {
  return chosen_form;
}

bool field_many_form_available(ManyForm form) {
  const platform::CpuFeatures& cpu = platform::cpu_features();
  switch (form) {
    case ManyForm::portable:
      return true;
    case ManyForm::mulx:
      return cpu.bmi2 && cpu.adx;
    case ManyForm::ifma:
#if defined(__x86_64__)
      return cpu.avx512ifma;
#else
      return false;
#endif
  }
  return false;
}

void field_mul_many_in(ManyForm form, std::span<const FieldElement> a, std::span<const FieldElement> b,
                       std::span<FieldElement> out) {
  BRAK_VERIFY_CHECK(a.size() == out.size() && b.size() == out.size());
  switch (form) {
    case ManyForm::portable:
      mul_many_portable(a.data(), b.data(), out.data(), out.size());
      return;
    case ManyForm::mulx:
      mul_many_mulx(a.data(), b.data(), out.data(), out.size());
      return;
    case ManyForm::ifma:
#if defined(__x86_64__)
      mul_many_ifma(a.data(), b.data(), out.data(), out.size());
#endif
      return;
  }
}

}  // namespace detail

void field_mul_many(std::span<const FieldElement> a, std::span<const FieldElement> b, std::span<FieldElement> out) {
  detail::field_mul_many_in(chosen_form, a, b, out);
}

void field_horner_eights(const FieldElement* pieces, const FieldElement* coefficients, std::size_t degree,
                         const FieldElement* xs, FieldElement* ys, std::size_t groups) {
  BRAK_VERIFY_CHECK(degree > 0 && chosen_form == detail::ManyForm::ifma);
  horner_many_ifma_or_none(pieces, coefficients, degree, xs, ys, groups);
}

bool field_batch_invert_many(std::span<FieldElement> values, std::span<FieldElement> scratch) {
  constexpr std::size_t lanes = 8;
  const std::size_t n = values.size();
  BRAK_VERIFY_CHECK(scratch.size() >= n);
  if (n < 2 * lanes) return field_batch_invert(values, scratch);
  // scratch[t] = values[t] * scratch[t - 8]: lane l holds the running product of the elements l, l + 8, ...
  for (std::size_t l = 0; l < lanes; ++l)
    scratch[l] = values[l];
  for (std::size_t t = lanes; t < n; t += lanes) {
    const std::size_t m = std::min(lanes, n - t);
    field_mul_many(values.subspan(t, m), scratch.subspan(t - lanes, m), scratch.subspan(t, m));
  }
  // The lanes' totals inverted at once; a total is 0 exactly when an element of its lane is.
  std::array<FieldElement, lanes> running;
  std::array<FieldElement, lanes> inverses;
  for (std::size_t l = 0; l < lanes; ++l)
    running[l] = scratch[l + (n - 1 - l) / lanes * lanes];
  if (!field_batch_invert(running, inverses)) return false;
  // Row by row from the last: running[l] is the inverse of lane l's product up to the row, so that times
  // the product up to the row before is the inverse of the row's element, and times the element it is
  // the inverse up to the row before.
  for (std::size_t row = (n - 1) / lanes; row > 0; --row) {
    const std::size_t t = row * lanes;
    const std::size_t m = std::min(lanes, n - t);
    const std::span<FieldElement> run = std::span(running).first(m);
    field_mul_many(run, scratch.subspan(t - lanes, m), std::span(inverses).first(m));
    field_mul_many(run, values.subspan(t, m), run);
    for (std::size_t l = 0; l < m; ++l)
      values[t + l] = inverses[l];
  }
  for (std::size_t l = 0; l < lanes; ++l)
    values[l] = running[l];
  return true;
}

}  // namespace brak::engine
