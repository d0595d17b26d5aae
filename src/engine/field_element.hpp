#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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
// low's bytes and field_reduce_wide give it; is_prime is set to 1 when the value is p itself, else 0. One call for the
// decoding of a field. Constant time.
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

// Clears field elements that held secret values, with the program's one clearing routine.
inline void clear_field(std::span<FieldElement> elements) {
  secure_clear(elements.data(), elements.size_bytes());
}

}  // namespace brak::engine
