#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/field_element.hpp"

// The sum and the product of the default prime's field as header code, for loops that run many of them
// in a row (Horner's rule in gen): inlined there, with the choice between the mulx product and the
// portable one made once outside the loop rather than on every call. They give exactly the values of
// field_add and field_mul, in constant time: no branch and no index depends on a limb. field_mul's own
// mulx product is this one, reduced.
namespace brak::engine::field_inline {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;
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

// a when take is all zeros, b when it is all ones.
[[gnu::always_inline]] inline FieldElement select(u64 take, const FieldElement& a, const FieldElement& b) {
  take = value_barrier(take);
  FieldElement r;
  for (std::size_t i = 0; i < 4; ++i)
    r.limbs[i] = (a.limbs[i] & ~take) | (b.limbs[i] & take);
  return r;
}

// a + b on one carry chain, and the carry out of 2^256. As asm: g++ 12 compiles _addcarry_u64 in long
// inlined chains like Horner's with each word's result stored and loaded back through its out-pointer,
// a store forwarding on every word of the chain.
[[gnu::always_inline]] inline FieldElement add_limbs(const FieldElement& a, const FieldElement& b,
                                                     Carry& carry) {
  u64 r0 = a.limbs[0], r1 = a.limbs[1], r2 = a.limbs[2], r3 = a.limbs[3];
  Carry c;
  asm("addq %[b0], %[r0]\n\t"
      "adcq %[b1], %[r1]\n\t"
      "adcq %[b2], %[r2]\n\t"
      "adcq %[b3], %[r3]\n\t"
      "setc %[c]"
      : [r0] "+r"(r0), [r1] "+r"(r1), [r2] "+r"(r2), [r3] "+r"(r3), [c] "=r"(c)
      : [b0] "rme"(b.limbs[0]), [b1] "rme"(b.limbs[1]), [b2] "rme"(b.limbs[2]), [b3] "rme"(b.limbs[3])
      : "cc");
  carry = c;
  return FieldElement{{r0, r1, r2, r3}};
}

// A value below 2^256 made canonical: it is at least p exactly when adding 189 carries out of 2^256.
[[gnu::always_inline]] inline FieldElement canonical(const FieldElement& v) {
  Carry c;
  const FieldElement w = add_limbs(v, FieldElement{{field_fold, 0, 0, 0}}, c);
  return select(mask_of(c), v, w);
}

// a + b for canonical a and b.
[[gnu::always_inline]] inline FieldElement add(const FieldElement& a, const FieldElement& b) {
  Carry c;
  Carry d;
  const FieldElement s = add_limbs(a, b, c);
  const FieldElement w = add_limbs(s, FieldElement{{field_fold, 0, 0, 0}}, d);
  return select(mask_of(static_cast<u64>(c | d)), s, w);
}

// lo + hi * 189 for a small word hi, below 2^256 but not always canonical: when the sum carries out, its
// low bits are below 2^72, so adding the fold of that carry cannot carry again.
[[gnu::always_inline]] inline FieldElement fold_word_partly(const FieldElement& lo, u64 hi) {
  const u128 product = static_cast<u128>(hi) * field_fold;
  Carry c;
  const FieldElement r =
      add_limbs(lo, FieldElement{{static_cast<u64>(product), static_cast<u64>(product >> 64), 0, 0}}, c);
  Carry ignored;
  return add_limbs(r, FieldElement{{mask_of(c) & field_fold, 0, 0, 0}}, ignored);
}

// The same, then canonical.
[[gnu::always_inline]] inline FieldElement fold_word(const FieldElement& lo, u64 hi) {
  return canonical(fold_word_partly(lo, hi));
}

// The portable product: the schoolbook rows, then lo + hi * 189 and a second fold. Its operands may be
// any values below 2^256; reduced = false leaves the result below 2^256 but not always canonical.
template <bool reduced = true>
[[gnu::always_inline]] inline FieldElement mul_portable(const FieldElement& a, const FieldElement& b) {
  u64 t[8] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    u64 carry = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const u128 step = static_cast<u128>(a.limbs[i]) * b.limbs[j] + t[i + j] + carry;
      t[i + j] = static_cast<u64>(step);
      carry = static_cast<u64>(step >> 64);
    }
    t[i + 4] = carry;
  }
  FieldElement lo;
  u64 carry = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const u128 step = static_cast<u128>(t[4 + i]) * field_fold + t[i] + carry;
    lo.limbs[i] = static_cast<u64>(step);
    carry = static_cast<u64>(step >> 64);
  }
  return reduced ? fold_word(lo, carry) : fold_word_partly(lo, carry);
}

// One row of the mulx product: rdx = a_i times b added into r0..r4 on two carry chains (adox for the low
// halves, adcx for the high ones); the xor clears both flags.
// clang-format off
#define BRAK_INLINE_MULX_ROW(a_offset, r0, r1, r2, r3, r4) \
  "movq " #a_offset "(%[a]), %%rdx\n\t"                   \
  "xorl %k[zero], %k[zero]\n\t"                          \
  "mulxq 0(%[b]), %[lo], %[hi]\n\t"                      \
  "adoxq %[lo], %[" #r0 "]\n\t"                          \
  "adcxq %[hi], %[" #r1 "]\n\t"                          \
  "mulxq 8(%[b]), %[lo], %[hi]\n\t"                      \
  "adoxq %[lo], %[" #r1 "]\n\t"                          \
  "adcxq %[hi], %[" #r2 "]\n\t"                          \
  "mulxq 16(%[b]), %[lo], %[hi]\n\t"                     \
  "adoxq %[lo], %[" #r2 "]\n\t"                          \
  "adcxq %[hi], %[" #r3 "]\n\t"                          \
  "mulxq 24(%[b]), %[lo], %[" #r4 "]\n\t"                \
  "adoxq %[lo], %[" #r3 "]\n\t"                          \
  "adcxq %[zero], %[" #r4 "]\n\t"                        \
  "adoxq %[zero], %[" #r4 "]\n\t"
// clang-format on

// The product with mulx, adcx and adox (BMI2 and ADX): only where the processor has them. Its asm takes
// thirteen registers; under AddressSanitizer or ThreadSanitizer, whose checks keep more values live, it is
// called instead of inlined, so that it always finds them. `reduced` as for mul_portable.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRAK_INLINE_MULX_CALLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRAK_INLINE_MULX_CALLED 1
#endif
#endif
#if defined(BRAK_INLINE_MULX_CALLED)
template <bool reduced = true>
[[gnu::noinline]] inline FieldElement mul_mulx(const FieldElement& a, const FieldElement& b) {
#else
template <bool reduced = true>
[[gnu::always_inline]] inline FieldElement mul_mulx(const FieldElement& a, const FieldElement& b) {
#endif
  u64 r0, r1, r2, r3, r4, r5, r6, r7, lo, hi, zero;
  asm("movq 0(%[a]), %%rdx\n\t"
      "mulxq 0(%[b]), %[r0], %[r1]\n\t"
      "mulxq 8(%[b]), %[lo], %[r2]\n\t"
      "addq %[lo], %[r1]\n\t"
      "mulxq 16(%[b]), %[lo], %[r3]\n\t"
      "adcq %[lo], %[r2]\n\t"
      "mulxq 24(%[b]), %[lo], %[r4]\n\t"
      "adcq %[lo], %[r3]\n\t"
      "adcq $0, %[r4]\n\t" BRAK_INLINE_MULX_ROW(8, r1, r2, r3, r4, r5)
          BRAK_INLINE_MULX_ROW(16, r2, r3, r4, r5, r6) BRAK_INLINE_MULX_ROW(24, r3, r4, r5, r6, r7)
      // r0..r3 + 189 r4..r7 on the same two chains; the word above 2^256 ends in r4.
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
#if defined(__OPTIMIZE__)
      : [a] "r"(a.limbs.data()), [b] "r"(b.limbs.data()), "m"(a.limbs), "m"(b.limbs)
      : "rdx", "cc");
#else
      // Unoptimised code keeps the frame pointer and gives each memory operand its own address register:
      // thirteen are left, all taken by the operands above, so the reads are declared by a clobber.
      : [a] "r"(a.limbs.data()), [b] "r"(b.limbs.data())
      : "rdx", "cc", "memory");
#endif
  const FieldElement lo_words{{r0, r1, r2, r3}};
  return reduced ? fold_word(lo_words, r4) : fold_word_partly(lo_words, r4);
}

#undef BRAK_INLINE_MULX_ROW

// a + b for any a below 2^256 and a canonical b, below 2^256: when a + b carries out, what is left is at
// most (2^256 - 1) + (p - 1) - 2^256 = p - 2, so adding 189 for the carry cannot carry again.
[[gnu::always_inline]] inline FieldElement add_partly(const FieldElement& a, const FieldElement& b) {
  Carry c;
  const FieldElement s = add_limbs(a, b, c);
  Carry ignored;
  return add_limbs(s, FieldElement{{mask_of(c) & field_fold, 0, 0, 0}}, ignored);
}

template <bool mulx, bool reduced = true>
[[gnu::always_inline]] inline FieldElement mul(const FieldElement& a, const FieldElement& b) {
  if constexpr (mulx) {
    return mul_mulx<reduced>(a, b);
  } else {
    return mul_portable<reduced>(a, b);
  }
}

}  // namespace brak::engine::field_inline
