#include "engine/field_element.hpp"

#include <immintrin.h>

#include <cstring>

#include "engine/field_mulx_inline.hpp"
#include "platform/cpu_features.hpp"
#include "runtime/verify.hpp"

namespace brak::engine {

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;
// The carry type of the intrinsics.
using Carry = unsigned char;

// The value barrier, masks and selection of the inline header (field_mulx_inline.hpp).
using field_inline::mask_of;
using field_inline::select;
using field_inline::value_barrier;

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

// Whether v is below p: the contract of every public entry, checked in the checked build.
[[maybe_unused]] bool is_canonical(const FieldElement& v) {
  return equal_limbs(canonical(v), v) == 1;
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

// The product with mulx, adcx and adox (the asm in field_mulx_inline.hpp, shared with gen's Horner
// loop), reduced and canonical. Written as asm, which needs no target attribute, so that it inlines into
// field_mul beside the portable product and the choice between them costs one predictable branch on a
// constant.
[[gnu::always_inline]] inline FieldElement product_mulx(const FieldElement& a, const FieldElement& b) {
  return field_inline::mul_mulx<true>(a, b);
}

// Chosen once, before main, from one probe of the processor.
const bool mulx_and_adx = platform::cpu_features().bmi2 && platform::cpu_features().adx;

// ---- The variable-time inverse: safegcd (Bernstein and Yang) with the divstep batching of 62 steps and
// the variable-time shortcuts that skip runs of zero bits. Numbers are five signed limbs of 62 bits.

struct Signed62 {
  std::int64_t v[5];
};

// The transition matrix of 62 divsteps, scaled by 2^62.
struct Transition {
  std::int64_t u, v, q, r;
};

constexpr u64 m62 = ~u64{0} >> 2;
// p = 2^256 - 189 as 256 * 2^248 - 189, and p^-1 modulo 2^62.
constexpr Signed62 modulus62{{-189, 0, 0, 0, 256}};
constexpr u64 modulus_inverse62 = 0x1ac056b015ac056bULL;

Signed62 to_signed62(const FieldElement& a) {
  const auto& l = a.limbs;
  return Signed62{
      {static_cast<std::int64_t>(l[0] & m62), static_cast<std::int64_t>((l[0] >> 62 | l[1] << 2) & m62),
       static_cast<std::int64_t>((l[1] >> 60 | l[2] << 4) & m62),
       static_cast<std::int64_t>((l[2] >> 58 | l[3] << 6) & m62), static_cast<std::int64_t>(l[3] >> 56)}};
}

// Requires every limb in [0, 2^62) and the value below 2^256.
FieldElement from_signed62(const Signed62& s) {
  const auto limb = [&](int i) { return static_cast<u64>(s.v[i]); };
  return FieldElement{{limb(0) | limb(1) << 62, limb(1) >> 2 | limb(2) << 60, limb(2) >> 4 | limb(3) << 58,
                       limb(3) >> 6 | limb(4) << 56}};
}

// 62 divsteps on the low bits of f and g, from eta = -delta; returns the new eta and the matrix.
std::int64_t divsteps_62(std::int64_t eta, u64 f0, u64 g0, Transition& t) {
  u64 u = 1, v = 0, q = 0, r = 1;
  u64 f = f0, g = g0;
  int i = 62;
  for (;;) {
    // A sentinel bit stops the count of zeros at i.
    const int zeros = __builtin_ctzll(g | (~u64{0} << i));
    g >>= zeros;
    u <<= zeros;
    v <<= zeros;
    eta -= zeros;
    i -= zeros;
    if (i == 0) break;
    u64 m;
    u64 w;
    if (eta < 0) {
      eta = -eta;
      u64 tmp = f;
      f = g;
      g = 0 - tmp;
      tmp = u;
      u = q;
      q = 0 - tmp;
      tmp = v;
      v = r;
      r = 0 - tmp;
      // Cancel up to six bits of g, no more than i (the steps left) nor eta + 1 (before eta turns).
      const int limit = static_cast<int>(eta) + 1 > i ? i : static_cast<int>(eta) + 1;
      m = (~u64{0} >> (64 - limit)) & 63;
      w = (f * g * (f * f - 2)) & m;
    } else {
      // Up to four bits here, where eta tends to be small.
      const int limit = static_cast<int>(eta) + 1 > i ? i : static_cast<int>(eta) + 1;
      m = (~u64{0} >> (64 - limit)) & 15;
      w = f + (((f + 1) & 4) << 1);
      w = (0 - w * g) & m;
    }
    g += f * w;
    q += u * w;
    r += v * w;
  }
  t = Transition{static_cast<std::int64_t>(u), static_cast<std::int64_t>(v), static_cast<std::int64_t>(q),
                 static_cast<std::int64_t>(r)};
  return eta;
}

__extension__ typedef __int128 i128;

// [d, e] = t [d, e] / 2^62 modulo p, keeping both in (-2p, p): a multiple of p chosen to clear the low 62
// bits is added before the division.
void update_de(Signed62& d, Signed62& e, const Transition& t) {
  const std::int64_t sd = d.v[4] >> 63;
  const std::int64_t se = e.v[4] >> 63;
  std::int64_t md = (t.u & sd) + (t.v & se);
  std::int64_t me = (t.q & sd) + (t.r & se);
  i128 cd = static_cast<i128>(t.u) * d.v[0] + static_cast<i128>(t.v) * e.v[0];
  i128 ce = static_cast<i128>(t.q) * d.v[0] + static_cast<i128>(t.r) * e.v[0];
  md -= static_cast<std::int64_t>((modulus_inverse62 * static_cast<u64>(cd) + static_cast<u64>(md)) & m62);
  me -= static_cast<std::int64_t>((modulus_inverse62 * static_cast<u64>(ce) + static_cast<u64>(me)) & m62);
  cd += static_cast<i128>(modulus62.v[0]) * md;
  ce += static_cast<i128>(modulus62.v[0]) * me;
  cd >>= 62;
  ce >>= 62;
  for (int i = 1; i < 5; ++i) {
    cd += static_cast<i128>(t.u) * d.v[i] + static_cast<i128>(t.v) * e.v[i];
    ce += static_cast<i128>(t.q) * d.v[i] + static_cast<i128>(t.r) * e.v[i];
    if (i == 4) {
      cd += static_cast<i128>(modulus62.v[4]) * md;
      ce += static_cast<i128>(modulus62.v[4]) * me;
    }
    d.v[i - 1] = static_cast<std::int64_t>(static_cast<u64>(cd) & m62);
    e.v[i - 1] = static_cast<std::int64_t>(static_cast<u64>(ce) & m62);
    cd >>= 62;
    ce >>= 62;
  }
  d.v[4] = static_cast<std::int64_t>(cd);
  e.v[4] = static_cast<std::int64_t>(ce);
}

// [f, g] = t [f, g] / 2^62 on the len low limbs; the division is exact.
void update_fg(int len, Signed62& f, Signed62& g, const Transition& t) {
  i128 cf = static_cast<i128>(t.u) * f.v[0] + static_cast<i128>(t.v) * g.v[0];
  i128 cg = static_cast<i128>(t.q) * f.v[0] + static_cast<i128>(t.r) * g.v[0];
  cf >>= 62;
  cg >>= 62;
  for (int i = 1; i < len; ++i) {
    cf += static_cast<i128>(t.u) * f.v[i] + static_cast<i128>(t.v) * g.v[i];
    cg += static_cast<i128>(t.q) * f.v[i] + static_cast<i128>(t.r) * g.v[i];
    f.v[i - 1] = static_cast<std::int64_t>(static_cast<u64>(cf) & m62);
    g.v[i - 1] = static_cast<std::int64_t>(static_cast<u64>(cg) & m62);
    cf >>= 62;
    cg >>= 62;
  }
  f.v[len - 1] = static_cast<std::int64_t>(cf);
  g.v[len - 1] = static_cast<std::int64_t>(cg);
}

// r in (-2p, p) times the sign of sign, brought into [0, p) with limbs in [0, 2^62).
void normalize(Signed62& r, std::int64_t sign) {
  const auto carry = [&r] {
    for (int i = 0; i < 4; ++i) {
      r.v[i + 1] += r.v[i] >> 62;
      r.v[i] &= static_cast<std::int64_t>(m62);
    }
  };
  std::int64_t add = r.v[4] >> 63;
  for (int i = 0; i < 5; ++i)
    r.v[i] += modulus62.v[i] & add;
  const std::int64_t negate = sign >> 63;
  for (int i = 0; i < 5; ++i)
    r.v[i] = (r.v[i] ^ negate) - negate;
  carry();
  add = r.v[4] >> 63;
  for (int i = 0; i < 5; ++i)
    r.v[i] += modulus62.v[i] & add;
  carry();
}

}  // namespace

FieldElement field_add(const FieldElement& a, const FieldElement& b) {
  BRAK_VERIFY_CHECK(is_canonical(a) && is_canonical(b));
  // s = a + b < 2p. With a carry out of 2^256, s - p is the low bits plus 189, which cannot carry again;
  // without one, s - p is needed exactly when the low bits plus 189 carry.
  Carry c;
  Carry d;
  const FieldElement s = add_limbs(a, b, c);
  const FieldElement w = add_limbs(s, word(field_fold), d);
  return select(mask_of(static_cast<u64>(c | d)), s, w);
}

FieldElement field_sub(const FieldElement& a, const FieldElement& b) {
  BRAK_VERIFY_CHECK(is_canonical(a) && is_canonical(b));
  // With a borrow the low bits are a - b + 2^256, and a - b + p is that minus 189; it is at least 190, so
  // the second subtraction cannot borrow.
  Carry c;
  const FieldElement d = sub_limbs(a, b, c);
  Carry ignored;
  return sub_limbs(d, word(mask_of(c) & field_fold), ignored);
}

FieldElement field_neg(const FieldElement& a) {
  return field_sub(field_zero, a);
}

namespace detail {

FieldElement field_mul_portable(const FieldElement& a, const FieldElement& b) {
  return field_inline::mul_portable<true>(a, b);
}

FieldElement field_mul_mulx(const FieldElement& a, const FieldElement& b) {
  return product_mulx(a, b);
}

bool field_mulx_available() {
  return mulx_and_adx;
}

}  // namespace detail

FieldElement field_mul(const FieldElement& a, const FieldElement& b) {
  BRAK_VERIFY_CHECK(is_canonical(a) && is_canonical(b));
  if (mulx_and_adx) return product_mulx(a, b);
  return field_inline::mul_portable<true>(a, b);
}

FieldElement field_square(const FieldElement& a) {
  BRAK_VERIFY_CHECK(is_canonical(a));
  if (mulx_and_adx) return product_mulx(a, a);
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

FieldElement field_invert_public(const FieldElement& a) {
  BRAK_VERIFY_CHECK(is_canonical(a));
  if (field_is_zero(a) != 0) return field_zero;
  // d and e track f = d * a and g = e * a modulo p from f = p, g = a; when g reaches 0, f is +-1.
  Signed62 d{{0, 0, 0, 0, 0}};
  Signed62 e{{1, 0, 0, 0, 0}};
  Signed62 f = modulus62;
  Signed62 g = to_signed62(a);
  int len = 5;
  std::int64_t eta = -1;
  for (;;) {
    Transition t;
    eta = divsteps_62(eta, static_cast<u64>(f.v[0]), static_cast<u64>(g.v[0]), t);
    update_de(d, e, t);
    update_fg(len, f, g, t);
    if (g.v[0] == 0) {
      std::int64_t rest = 0;
      for (int j = 1; j < len; ++j)
        rest |= g.v[j];
      if (rest == 0) break;
    }
    // Drop the top limb of f and g once both fit in one limb less.
    const std::int64_t fn = f.v[len - 1];
    const std::int64_t gn = g.v[len - 1];
    std::int64_t keep = (static_cast<std::int64_t>(len) - 2) >> 63;
    keep |= fn ^ (fn >> 63);
    keep |= gn ^ (gn >> 63);
    if (keep == 0) {
      f.v[len - 2] = static_cast<std::int64_t>(static_cast<u64>(f.v[len - 2]) | static_cast<u64>(fn) << 62);
      g.v[len - 2] = static_cast<std::int64_t>(static_cast<u64>(g.v[len - 2]) | static_cast<u64>(gn) << 62);
      --len;
    }
  }
  normalize(d, f.v[len - 1]);
  return from_signed62(d);
}

bool field_batch_invert(std::span<FieldElement> values, std::span<FieldElement> scratch) {
  // scratch[t] = v_0 ... v_t; with r = (v_0 ... v_t)^-1, v_t^-1 = r * scratch[t - 1], and r * v_t is the
  // inverse of the prefix before t.
  BRAK_VERIFY_CHECK(scratch.size() >= values.size());
  for ([[maybe_unused]] const FieldElement& v : values)
    BRAK_VERIFY_CHECK(is_canonical(v));
  if (values.empty()) return true;
  scratch[0] = values[0];
  for (std::size_t t = 1; t < values.size(); ++t)
    scratch[t] = field_mul(scratch[t - 1], values[t]);
  if (field_is_zero(scratch[values.size() - 1]) != 0) return false;
  FieldElement running = field_invert_public(scratch[values.size() - 1]);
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
  if (at_or_above_p != nullptr) *at_or_above_p = 1 ^ equal_limbs(r, v);
  secure_clear(&v, sizeof v);
  return r;
}

void field_to_bytes(const FieldElement& a, std::span<std::uint8_t, 32> bytes) {
  BRAK_VERIFY_CHECK(is_canonical(a));
  for (std::size_t i = 0; i < 4; ++i) {
    const u64 limb = __builtin_bswap64(a.limbs[i]);
    std::memcpy(bytes.data() + 8 * (3 - i), &limb, sizeof limb);
  }
}

std::uint64_t field_equal(const FieldElement& a, const FieldElement& b) {
  BRAK_VERIFY_CHECK(is_canonical(a) && is_canonical(b));
  return equal_limbs(a, b);
}

std::uint64_t field_is_zero(const FieldElement& a) {
  BRAK_VERIFY_CHECK(is_canonical(a));
  return equal_limbs(a, field_zero);
}

}  // namespace brak::engine
