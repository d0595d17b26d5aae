#include "engine/field_element.hpp"

#include <immintrin.h>

#include <cstring>


namespace brak::engine {

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;
// The carry type of the intrinsics.
using Carry = unsigned char;

// All ones when bit is 1, all zeros when it is 0.
[[gnu::always_inline]] inline u64 mask_of(u64 bit) {
  return 0 - bit;
}

// r = a when take is all zeros, b when it is all ones.
[[gnu::always_inline]] inline FieldElement select(u64 take, const FieldElement& a, const FieldElement& b) {
  FieldElement r;
  for (std::size_t i = 0; i < 4; ++i)
    r.limbs[i] = (a.limbs[i] & ~take) | (b.limbs[i] & take);
  return r;
}

// A value below 2^256 made canonical: v >= p exactly when v + 189 carries out of 2^256, and then v - p is
// that sum's low 256 bits.
[[gnu::always_inline]] inline FieldElement canonical(const FieldElement& v) {
  FieldElement w;
  unsigned long long t;
  Carry c = _addcarry_u64(0, v.limbs[0], field_fold, &t);
  w.limbs[0] = t;
  c = _addcarry_u64(c, v.limbs[1], 0, &t);
  w.limbs[1] = t;
  c = _addcarry_u64(c, v.limbs[2], 0, &t);
  w.limbs[2] = t;
  c = _addcarry_u64(c, v.limbs[3], 0, &t);
  w.limbs[3] = t;
  return select(mask_of(c), v, w);
}

// lo + hi * 189 for a carry word hi, then canonical. lo + hi * 189 < 2^256 + 2^72; when the sum carries
// out, its low 256 bits are below 2^72, so adding the fold of that carry (189) cannot carry again.
[[gnu::always_inline]] inline FieldElement fold_word(const FieldElement& lo, u64 hi) {
  const u128 product = static_cast<u128>(hi) * field_fold;
  FieldElement r;
  unsigned long long t;
  Carry c = _addcarry_u64(0, lo.limbs[0], static_cast<u64>(product), &t);
  r.limbs[0] = t;
  c = _addcarry_u64(c, lo.limbs[1], static_cast<u64>(product >> 64), &t);
  r.limbs[1] = t;
  c = _addcarry_u64(c, lo.limbs[2], 0, &t);
  r.limbs[2] = t;
  c = _addcarry_u64(c, lo.limbs[3], 0, &t);
  r.limbs[3] = t;
  c = _addcarry_u64(0, r.limbs[0], mask_of(c) & field_fold, &t);
  r.limbs[0] = t;
  c = _addcarry_u64(c, r.limbs[1], 0, &t);
  r.limbs[1] = t;
  c = _addcarry_u64(c, r.limbs[2], 0, &t);
  r.limbs[2] = t;
  (void)_addcarry_u64(c, r.limbs[3], 0, &t);
  r.limbs[3] = t;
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

}  // namespace

FieldElement field_add(const FieldElement& a, const FieldElement& b) {
  // s = a + b < 2p. With a carry out of 2^256, s - p is the low bits plus 189, which cannot carry again;
  // without one, s - p is needed exactly when the low bits plus 189 carry.
  FieldElement s;
  FieldElement w;
  unsigned long long t;
  Carry c = _addcarry_u64(0, a.limbs[0], b.limbs[0], &t);
  s.limbs[0] = t;
  c = _addcarry_u64(c, a.limbs[1], b.limbs[1], &t);
  s.limbs[1] = t;
  c = _addcarry_u64(c, a.limbs[2], b.limbs[2], &t);
  s.limbs[2] = t;
  c = _addcarry_u64(c, a.limbs[3], b.limbs[3], &t);
  s.limbs[3] = t;
  Carry d = _addcarry_u64(0, s.limbs[0], field_fold, &t);
  w.limbs[0] = t;
  d = _addcarry_u64(d, s.limbs[1], 0, &t);
  w.limbs[1] = t;
  d = _addcarry_u64(d, s.limbs[2], 0, &t);
  w.limbs[2] = t;
  d = _addcarry_u64(d, s.limbs[3], 0, &t);
  w.limbs[3] = t;
  return select(mask_of(static_cast<u64>(c | d)), s, w);
}

FieldElement field_sub(const FieldElement& a, const FieldElement& b) {
  // With a borrow the low bits are a - b + 2^256, and a - b + p is that minus 189; it is at least 190, so
  // the second subtraction cannot borrow.
  FieldElement d;
  unsigned long long t;
  Carry c = _subborrow_u64(0, a.limbs[0], b.limbs[0], &t);
  d.limbs[0] = t;
  c = _subborrow_u64(c, a.limbs[1], b.limbs[1], &t);
  d.limbs[1] = t;
  c = _subborrow_u64(c, a.limbs[2], b.limbs[2], &t);
  d.limbs[2] = t;
  c = _subborrow_u64(c, a.limbs[3], b.limbs[3], &t);
  d.limbs[3] = t;
  c = _subborrow_u64(0, d.limbs[0], mask_of(c) & field_fold, &t);
  d.limbs[0] = t;
  c = _subborrow_u64(c, d.limbs[1], 0, &t);
  d.limbs[1] = t;
  c = _subborrow_u64(c, d.limbs[2], 0, &t);
  d.limbs[2] = t;
  (void)_subborrow_u64(c, d.limbs[3], 0, &t);
  d.limbs[3] = t;
  return d;
}

FieldElement field_neg(const FieldElement& a) {
  return field_sub(field_zero, a);
}

FieldElement field_mul(const FieldElement& a, const FieldElement& b) {
  // Schoolbook, one row per limb of a: a_i * b_j + t_(i+j) + carry is at most 2^128 - 1.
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
  return reduce_product(t);
}

FieldElement field_square(const FieldElement& a) {
  // The six products a_i a_j with i < j once, doubled by a shift, then the four squares a_i^2 added.
  u64 t[8] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    u64 carry = 0;
    for (std::size_t j = i + 1; j < 4; ++j) {
      const u128 step = static_cast<u128>(a.limbs[i]) * a.limbs[j] + t[i + j] + carry;
      t[i + j] = static_cast<u64>(step);
      carry = static_cast<u64>(step >> 64);
    }
    t[i + 4] = carry;
  }
  t[7] = t[6] >> 63;
  for (std::size_t k = 6; k > 0; --k)
    t[k] = (t[k] << 1) | (t[k - 1] >> 63);
  t[0] <<= 1;
  unsigned long long out;
  Carry c = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const u128 sq = static_cast<u128>(a.limbs[i]) * a.limbs[i];
    c = _addcarry_u64(c, t[2 * i], static_cast<u64>(sq), &out);
    t[2 * i] = out;
    c = _addcarry_u64(c, t[2 * i + 1], static_cast<u64>(sq >> 64), &out);
    t[2 * i + 1] = out;
  }
  return reduce_product(t);
}

FieldElement field_invert(const FieldElement& a) {
  // p - 2 = 2^256 - 191: 248 one bits, then the byte 0x41 (01000001). a^(2^k - 1) for k = 1, 2, 3, 6, 12,
  // 24, 48, 96, 192, 240, 246, 248 by x_(m+n) = x_m^(2^n) * x_n, then eight squarings with a product after
  // the second and the eighth.
  const auto power = [](FieldElement x, int squarings) {
    for (int i = 0; i < squarings; ++i)
      x = field_square(x);
    return x;
  };
  FieldElement x1 = a;
  FieldElement x2 = field_mul(field_square(x1), x1);
  FieldElement x3 = field_mul(field_square(x2), x1);
  FieldElement x6 = field_mul(power(x3, 3), x3);
  FieldElement x12 = field_mul(power(x6, 6), x6);
  FieldElement x24 = field_mul(power(x12, 12), x12);
  FieldElement x48 = field_mul(power(x24, 24), x24);
  FieldElement x96 = field_mul(power(x48, 48), x48);
  FieldElement x192 = field_mul(power(x96, 96), x96);
  FieldElement x240 = field_mul(power(x192, 48), x48);
  FieldElement x246 = field_mul(power(x240, 6), x6);
  FieldElement x248 = field_mul(power(x246, 2), x2);
  FieldElement r = field_mul(power(x248, 2), x1);  // ...01
  r = field_mul(power(r, 6), x1);                  // ...000001
  clear_field(std::span(&x1, 1));
  clear_field(std::span(&x2, 1));
  clear_field(std::span(&x3, 1));
  clear_field(std::span(&x6, 1));
  clear_field(std::span(&x12, 1));
  clear_field(std::span(&x24, 1));
  clear_field(std::span(&x48, 1));
  clear_field(std::span(&x96, 1));
  clear_field(std::span(&x192, 1));
  clear_field(std::span(&x240, 1));
  clear_field(std::span(&x246, 1));
  clear_field(std::span(&x248, 1));
  return r;
}

bool field_batch_invert(std::span<FieldElement> values, std::span<FieldElement> scratch) {
  // scratch[t] = v_0 ... v_t; with r = (v_0 ... v_t)^-1, v_t^-1 = r * scratch[t - 1], and r * v_t is the
  // inverse of the prefix before t.
  if (values.empty()) return true;
  scratch[0] = values[0];
  for (std::size_t t = 1; t < values.size(); ++t)
    scratch[t] = field_mul(scratch[t - 1], values[t]);
  if (field_is_zero(scratch[values.size() - 1]) != 0) return false;
  FieldElement running = field_invert(scratch[values.size() - 1]);
  for (std::size_t t = values.size(); t-- > 1;) {
    const FieldElement inverse = field_mul(running, scratch[t - 1]);
    running = field_mul(running, values[t]);
    values[t] = inverse;
  }
  values[0] = running;
  return true;
}

FieldElement field_reduce_wide(const FieldElement& lo, std::uint64_t top) {
  return fold_word(lo, top);
}

FieldElement field_from_bytes(std::span<const std::uint8_t, 32> bytes, std::uint64_t* at_or_above_p) {
  FieldElement v;
  for (std::size_t i = 0; i < 4; ++i) {
    u64 limb;
    std::memcpy(&limb, bytes.data() + 8 * (3 - i), sizeof limb);
    v.limbs[i] = __builtin_bswap64(limb);
  }
  const FieldElement r = canonical(v);
  if (at_or_above_p != nullptr) *at_or_above_p = 1 ^ field_equal(r, v);
  clear_bytes(&v, sizeof v);
  return r;
}

void field_to_bytes(const FieldElement& a, std::span<std::uint8_t, 32> bytes) {
  for (std::size_t i = 0; i < 4; ++i) {
    const u64 limb = __builtin_bswap64(a.limbs[i]);
    std::memcpy(bytes.data() + 8 * (3 - i), &limb, sizeof limb);
  }
}

std::uint64_t field_equal(const FieldElement& a, const FieldElement& b) {
  u64 diff = 0;
  for (std::size_t i = 0; i < 4; ++i)
    diff |= a.limbs[i] ^ b.limbs[i];
  // diff | -diff has its top bit set exactly when diff is not zero.
  return 1 ^ ((diff | (0 - diff)) >> 63);
}

std::uint64_t field_is_zero(const FieldElement& a) {
  return field_equal(a, field_zero);
}

}  // namespace brak::engine
