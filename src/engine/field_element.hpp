#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <x86intrin.h>

#include "runtime/secret_memory.hpp"

namespace brak::engine {

// An element of the field of the default prime p = 2^256 - 189, in four 64-bit limbs, least significant
// first. Every public operation takes canonical operands (below p) and gives a canonical result; only
// field_from_bytes and field_reduce_wide accept values at or above p.
//
// Constant time: every routine here except field_invert_public and field_batch_invert runs the same
// instructions and touches the same memory whatever the limbs hold: no branch and no index depends on a
// value. The type itself is a plain aggregate, so that the arithmetic keeps its operands in registers;
// callers that hold secret values (pieces, coefficients, y values, sums) keep them in clearing containers or
// clear them with clear_field when their scope ends.
struct FieldElement {
  std::array<std::uint64_t, 4> limbs{};
};

// 2^256 = 189 (mod p): the constant that every reduction folds the bits above 2^256 with.
inline constexpr std::uint64_t field_fold = 189;

// p itself, limb by limb.
inline constexpr FieldElement field_prime{
    {0xffffffffffffff43ULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL}};

inline constexpr FieldElement field_zero{};
inline constexpr FieldElement field_one{{1, 0, 0, 0}};

[[nodiscard]] FieldElement field_add(const FieldElement& a, const FieldElement& b);
[[nodiscard]] FieldElement field_sub(const FieldElement& a, const FieldElement& b);
[[nodiscard]] FieldElement field_neg(const FieldElement& a);
// The product takes mulx, adcx and adox where the processor has BMI2 and ADX (chosen once, before main),
// the portable schoolbook product otherwise; both give the same value in constant time.
[[nodiscard]] FieldElement field_mul(const FieldElement& a, const FieldElement& b);
[[nodiscard]] FieldElement field_square(const FieldElement& a);

// The inverse of a non-zero a by safegcd (Bernstein and Yang) with steps and a loop count that depend on a:
// for public values only (the denominators of interpolation, built from x coordinates). 0 gives 0.
[[nodiscard]] FieldElement field_invert_public(const FieldElement& a);

// Replaces every element of values by its inverse with one field_invert_public and three products per element
// (Montgomery's trick); scratch must be as long as values. False, with values unchanged, when any element
// is 0. The one branch is on that answer: meant for public values (the denominators of interpolation,
// built from x coordinates), for which a zero is an input error.
[[nodiscard]] bool field_batch_invert(std::span<FieldElement> values, std::span<FieldElement> scratch);

// The value lo + top * 2^256 (lo any four limbs, top any word) reduced modulo p, as lo + top * 189.
[[nodiscard]] FieldElement field_reduce_wide(const FieldElement& lo, std::uint64_t top);

// The 32 big-endian bytes as a value below 2^256, reduced modulo p; at_or_above_p (when given) is 1 when
// the bytes were at or above p, else 0. Constant time.
[[nodiscard]] FieldElement field_from_bytes(std::span<const std::uint8_t, 32> bytes,
                                            std::uint64_t* at_or_above_p = nullptr);
// The value low + top * 2^256 (low any four limbs, top any word) reduced modulo p, as field_from_bytes of
// low's bytes and field_reduce_wide give it; is_prime is set to 1 when the value is p itself, else 0. The
// last step of the decoding of a field, inline so that the limbs stay in registers (defined below).
// Constant time.
[[nodiscard]] FieldElement field_from_wide_limbs(const FieldElement& low, std::uint64_t top,
                                                 std::uint64_t& is_prime);
// The 32 big-endian bytes of a canonical value. Constant time.
void field_to_bytes(const FieldElement& a, std::span<std::uint8_t, 32> bytes);

// 1 when a == b, else 0: an OR of XORs, without a branch.
[[nodiscard]] std::uint64_t field_equal(const FieldElement& a, const FieldElement& b);
[[nodiscard]] std::uint64_t field_is_zero(const FieldElement& a);

namespace detail {

// The two products behind field_mul, for the tests that hold one against the other; field_mul_mulx may be
// called only where field_mulx_available().
[[nodiscard]] FieldElement field_mul_portable(const FieldElement& a, const FieldElement& b);
[[nodiscard]] FieldElement field_mul_mulx(const FieldElement& a, const FieldElement& b);
[[nodiscard]] bool field_mulx_available();

}  // namespace detail

#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define BRAK_FIELD_WIDE_MSAN 1
#endif
#endif

[[gnu::always_inline]] inline FieldElement field_from_wide_limbs(const FieldElement& low, std::uint64_t top,
                                                                 std::uint64_t& is_prime) {
  using u64 = std::uint64_t;
  // A word that the compiler cannot see through: a mask from a carry goes through it, so that it is not
  // known to be 0 or all ones and the selection below cannot become a branch; the limbs go through it
  // too, so that they stay in general registers.
  // Under MemorySanitizer, which reports any poisoned operand of an asm statement or of the carry
  // intrinsic, the constant-time checker's build takes a volatile round trip for the barrier and a
  // 128-bit sum for the carries, both of which it follows; every other build is unchanged.
#if defined(BRAK_FIELD_WIDE_MSAN)
  const auto opaque = [](u64 v) {
    volatile u64 kept = v;
    return static_cast<u64>(kept);
  };
  const auto add_carry = [](unsigned char carry, u64 a, u64 b, unsigned long long* sum) {
    __extension__ const auto wide = static_cast<unsigned __int128>(a) + b + carry;
    *sum = static_cast<u64>(wide);
    return static_cast<unsigned char>(wide >> 64);
  };
#else
  const auto opaque = [](u64 v) {
    asm("" : "+r"(v));
    return v;
  };
  const auto add_carry = [](unsigned char carry, u64 a, u64 b, unsigned long long* sum) {
    return _addcarry_u64(carry, a, b, sum);
  };
#endif
  // The value is p exactly when nothing lies above 2^256 and the low part is p.
  u64 differ = 0;
  for (std::size_t i = 0; i < 4; ++i)
    differ |= low.limbs[i] ^ field_prime.limbs[i];
  const u64 top_is_zero = ((top | (0 - top)) >> 63) ^ 1;
  is_prime = top_is_zero & (((differ | (0 - differ)) >> 63) ^ 1);
  // low + 189 top is below 2^256 + 2^72; when it carries out, its low 256 bits are below 2^72, so adding
  // the fold of that carry (189) cannot carry again. Any low part below 2^256 is taken: no canonical form
  // of it first.
  __extension__ typedef unsigned __int128 u128;
  const u128 product = static_cast<u128>(top) * field_fold;
  unsigned long long r0, r1, r2, r3;
  unsigned char c = add_carry(0, low.limbs[0], static_cast<u64>(product), &r0);
  c = add_carry(c, low.limbs[1], static_cast<u64>(product >> 64), &r1);
  c = add_carry(c, low.limbs[2], 0, &r2);
  c = add_carry(c, low.limbs[3], 0, &r3);
  const u64 fold = (0 - opaque(c)) & field_fold;
  c = add_carry(0, r0, fold, &r0);
  c = add_carry(c, r1, 0, &r1);
  c = add_carry(c, r2, 0, &r2);
  static_cast<void>(add_carry(c, r3, 0, &r3));
  // The canonical form: r >= p exactly when r + 189 carries out of 2^256, and then r - p is that sum's
  // low 256 bits.
  unsigned long long w0, w1, w2, w3;
  c = add_carry(0, r0, field_fold, &w0);
  c = add_carry(c, r1, 0, &w1);
  c = add_carry(c, r2, 0, &w2);
  c = add_carry(c, r3, 0, &w3);
  const u64 take = 0 - opaque(c);
  return FieldElement{{opaque((r0 & ~take) | (w0 & take)), opaque((r1 & ~take) | (w1 & take)),
                       opaque((r2 & ~take) | (w2 & take)), opaque((r3 & ~take) | (w3 & take))}};
}

// Clears field elements that held secret values, with the program's one clearing routine.
inline void clear_field(std::span<FieldElement> elements) {
  secure_clear(elements.data(), elements.size_bytes());
}

}  // namespace brak::engine
