#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/field_element.hpp"

// The field's arithmetic as inline code: field_element.cpp's routines are these, called out of line.
// Everything here is constant time, as field_element.hpp says; product_mulx may run only where
// detail::field_mulx_available(). (Inlined into comb's per-piece loop it saved about 2 %, but made g++ 12
// take minutes for that file under the sanitizers: the loop calls the out-of-line routines.)
namespace brak::engine::field_inline {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;
// The carry type of the intrinsics.
using Carry = unsigned char;

// v unchanged, but opaque to the optimiser: an empty asm that may have rewritten the register. A mask built
// from a carry or a comparison goes through it, so the compiler cannot see that the mask is 0 or all ones
// and turn the select that uses it back into a branch.
[[gnu::always_inline]] inline u64 value_barrier(u64 v) {
  asm("" : "+r"(v));
  return v;
}

// All ones when bit is 1, all zeros when it is 0.
[[gnu::always_inline]] inline u64 mask_of(u64 bit) {
  return 0 - value_barrier(bit);
}

// r = a when take is all zeros, b when it is all ones.
[[gnu::always_inline]] inline FieldElement select(u64 take, const FieldElement& a, const FieldElement& b) {
  take = value_barrier(take);
  FieldElement r;
  for (std::size_t i = 0; i < 4; ++i)
    r.limbs[i] = (a.limbs[i] & ~take) | (b.limbs[i] & take);
  return r;
}

// a + b (or a - b) over four limbs in one carry chain; the carry (or borrow) out in carry.
template <bool subtract>
[[gnu::always_inline]] inline FieldElement chain(const FieldElement& a, const FieldElement& b, Carry& carry) {
  FieldElement r;
  unsigned long long t;
  Carry c = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if constexpr (subtract) {
      c = _subborrow_u64(c, a.limbs[i], b.limbs[i], &t);
    } else {
      c = _addcarry_u64(c, a.limbs[i], b.limbs[i], &t);
    }
    r.limbs[i] = t;
  }
  carry = c;
  return r;
}

[[gnu::always_inline]] inline FieldElement add_limbs(const FieldElement& a, const FieldElement& b,
                                                     Carry& carry) {
  return chain<false>(a, b, carry);
}

[[gnu::always_inline]] inline FieldElement sub_limbs(const FieldElement& a, const FieldElement& b,
                                                     Carry& borrow) {
  return chain<true>(a, b, borrow);
}

// The one-limb value w as an element, for the carry chains.
[[gnu::always_inline]] inline FieldElement word(u64 w) {
  return FieldElement{{w, 0, 0, 0}};
}

// A value below 2^256 made canonical: v >= p exactly when v + 189 carries out of 2^256, and then v - p is
// that sum's low 256 bits.
[[gnu::always_inline]] inline FieldElement canonical(const FieldElement& v) {
  Carry c;
  const FieldElement w = add_limbs(v, word(field_fold), c);
  return select(mask_of(c), v, w);
}

// 1 when the limbs are equal, else 0: an OR of XORs, for values that need not be canonical.
[[gnu::always_inline]] inline u64 equal_limbs(const FieldElement& a, const FieldElement& b) {
  u64 diff = 0;
  for (std::size_t i = 0; i < 4; ++i)
    diff |= a.limbs[i] ^ b.limbs[i];
  // diff | -diff has its top bit set exactly when diff is not zero.
  return 1 ^ ((diff | (0 - diff)) >> 63);
}


// lo + hi * 189 for a carry word hi, then canonical. lo + hi * 189 < 2^256 + 2^72; when the sum carries
// out, its low 256 bits are below 2^72, so adding the fold of that carry (189) cannot carry again.
[[gnu::always_inline]] inline FieldElement fold_word(const FieldElement& lo, u64 hi) {
  const u128 product = static_cast<u128>(hi) * field_fold;
  Carry c;
  FieldElement r =
      add_limbs(lo, FieldElement{{static_cast<u64>(product), static_cast<u64>(product >> 64), 0, 0}}, c);
  Carry ignored;
  r = add_limbs(r, word(mask_of(c) & field_fold), ignored);
  return canonical(r);
}

// The 512-bit product t (eight limbs) modulo p. First fold: t_lo + t_hi * 189, where every t_hi limb times
// 189 plus the running carry fits 128 bits, leaving a fifth word of at most 189; that word is folded once
// more by fold_word.
[[gnu::always_inline]] inline FieldElement reduce_product(const u64 (&t)[8]) {
  FieldElement lo;
  u64 carry = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const u128 step = static_cast<u128>(t[4 + i]) * field_fold + t[i] + carry;
    lo.limbs[i] = static_cast<u64>(step);
    carry = static_cast<u64>(step >> 64);
  }
  return fold_word(lo, carry);
}

// The schoolbook product of a and b into t, one row per limb of a.
[[gnu::always_inline]] inline void product_portable(const FieldElement& a, const FieldElement& b,
                                                    u64 (&t)[8]) {
  // a_i * b_j + t_(i+j) + carry is at most 2^128 - 1.
  for (std::size_t i = 0; i < 8; ++i)
    t[i] = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    u64 carry = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const u128 step = static_cast<u128>(a.limbs[i]) * b.limbs[j] + t[i + j] + carry;
      t[i + j] = static_cast<u64>(step);
      carry = static_cast<u64>(step >> 64);
    }
    t[i + 4] = carry;
  }
}

// One row of the product: rdx = a_i times b into r0..r4, where r0..r3 hold what the rows before left and
// r4 is new. zero is cleared by the xor, which clears the carry and overflow flags too.
// clang-format off
#define BRAK_MULX_ROW(a_offset, r0, r1, r2, r3, r4) \
  "movq " #a_offset "(%[a]), %%rdx\n\t"            \
  "xorl %k[zero], %k[zero]\n\t"                   \
  "mulxq 0(%[b]), %[lo], %[hi]\n\t"               \
  "adoxq %[lo], %[" #r0 "]\n\t"                   \
  "adcxq %[hi], %[" #r1 "]\n\t"                   \
  "mulxq 8(%[b]), %[lo], %[hi]\n\t"               \
  "adoxq %[lo], %[" #r1 "]\n\t"                   \
  "adcxq %[hi], %[" #r2 "]\n\t"                   \
  "mulxq 16(%[b]), %[lo], %[hi]\n\t"              \
  "adoxq %[lo], %[" #r2 "]\n\t"                   \
  "adcxq %[hi], %[" #r3 "]\n\t"                   \
  "mulxq 24(%[b]), %[lo], %[" #r4 "]\n\t"         \
  "adoxq %[lo], %[" #r3 "]\n\t"                   \
  "adcxq %[zero], %[" #r4 "]\n\t"                 \
  "adoxq %[zero], %[" #r4 "]\n\t"
// clang-format on

// The same product with mulx, which leaves the flags alone, and two carry chains at once: adox adds the
// low halves of a row along the overflow flag while adcx adds the high halves along the carry flag. A row
// plus what the rows before it left is below 2^(64 (i + 5)), so neither chain carries out of its top word.
// The first fold of the reduction runs the same way, and the result is reduced and canonical.
// Written as asm, which needs no target attribute, so that it inlines into field_mul beside the portable
// product and the choice between them costs one predictable branch on a constant.
[[gnu::always_inline]] inline FieldElement product_mulx(const FieldElement& a, const FieldElement& b) {
  u64 r0, r1, r2, r3, r4, r5, r6, r7, lo, hi, zero;
  asm("movq 0(%[a]), %%rdx\n\t"
      "mulxq 0(%[b]), %[r0], %[r1]\n\t"
      "mulxq 8(%[b]), %[lo], %[r2]\n\t"
      "addq %[lo], %[r1]\n\t"
      "mulxq 16(%[b]), %[lo], %[r3]\n\t"
      "adcq %[lo], %[r2]\n\t"
      "mulxq 24(%[b]), %[lo], %[r4]\n\t"
      "adcq %[lo], %[r3]\n\t"
      "adcq $0, %[r4]\n\t"  // row 0 adds into nothing: one plain carry chain
      BRAK_MULX_ROW(8, r1, r2, r3, r4, r5) BRAK_MULX_ROW(16, r2, r3, r4, r5, r6)
          BRAK_MULX_ROW(24, r3, r4, r5, r6, r7)
      // The first fold, r0..r3 + 189 r4..r7, on the same two chains; the word above 2^256 ends in r4.
      "movl $189, %%edx\n\t"
      "xorl %k[zero], %k[zero]\n\t"
      "mulxq %[r4], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[r0]\n\t"
      "adcxq %[hi], %[r1]\n\t"
      "mulxq %[r5], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[r1]\n\t"
      "adcxq %[hi], %[r2]\n\t"
      "mulxq %[r6], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[r2]\n\t"
      "adcxq %[hi], %[r3]\n\t"
      "mulxq %[r7], %[lo], %[r4]\n\t"
      "adoxq %[lo], %[r3]\n\t"
      "adcxq %[zero], %[r4]\n\t"
      "adoxq %[zero], %[r4]\n\t"
      : [r0] "=&r"(r0), [r1] "=&r"(r1), [r2] "=&r"(r2), [r3] "=&r"(r3), [r4] "=&r"(r4), [r5] "=&r"(r5),
        [r6] "=&r"(r6), [r7] "=&r"(r7), [lo] "=&r"(lo), [hi] "=&r"(hi), [zero] "=&r"(zero)
      : [a] "r"(a.limbs.data()), [b] "r"(b.limbs.data()), "m"(a.limbs), "m"(b.limbs)
      : "rdx", "cc");
  // r4 is at most 190: the second fold and the canonical form as for the portable product.
  return fold_word(FieldElement{{r0, r1, r2, r3}}, r4);
}

#undef BRAK_MULX_ROW

// a + b, a - b and -a of canonical values, as field_add, field_sub and field_neg.
[[gnu::always_inline]] inline FieldElement add(const FieldElement& a, const FieldElement& b) {
  // s = a + b < 2p. With a carry out of 2^256, s - p is the low bits plus 189, which cannot carry again;
  // without one, s - p is needed exactly when the low bits plus 189 carry.
  Carry c;
  Carry d;
  const FieldElement s = add_limbs(a, b, c);
  const FieldElement w = add_limbs(s, word(field_fold), d);
  return select(mask_of(static_cast<u64>(c | d)), s, w);
}

[[gnu::always_inline]] inline FieldElement sub(const FieldElement& a, const FieldElement& b) {
  // With a borrow the low bits are a - b + 2^256, and a - b + p is that minus 189; it is at least 190, so
  // the second subtraction cannot borrow.
  Carry c;
  const FieldElement d = sub_limbs(a, b, c);
  Carry ignored;
  return sub_limbs(d, word(mask_of(c) & field_fold), ignored);
}

[[gnu::always_inline]] inline FieldElement neg(const FieldElement& a) {
  return sub(field_zero, a);
}

}  // namespace brak::engine::field_inline
