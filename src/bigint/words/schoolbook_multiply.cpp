#include "bigint/words/schoolbook_multiply.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bigint/words/contracts.hpp"
#include "bigint/words/limbs.hpp"

namespace brak::bigint {

namespace {

using detail::Limb;
using detail::Limb2;

// row[0 .. n] = x[0 .. n) * y: the first row of a product, stored.
[[gnu::always_inline]] inline void store_row(const Limb* x, std::size_t n, Limb y, Limb* row) {
  Limb carry = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const Limb2 t = Limb2{x[j]} * y + carry;
    row[j] = static_cast<Limb>(t);
    carry = static_cast<Limb>(t >> 64);
  }
  row[n] = carry;
}

// row[0 .. n] = row[0 .. n) + x[0 .. n) * y: one later row, added; row[n] is new.
[[gnu::always_inline]] inline void add_row(const Limb* x, std::size_t n, Limb y, Limb* row) {
  Limb carry = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const Limb2 t = Limb2{x[j]} * y + row[j] + carry;
    row[j] = static_cast<Limb>(t);
    carry = static_cast<Limb>(t >> 64);
  }
  row[n] = carry;
}

// out[0 .. xn + yn) = x * y. The first row is stored, the others are added two at a time: the limbs of y
// at i and i + 1 go over x in one pass, so each limb of out is loaded and stored once per two rows.
void multiply_limbs(const Limb* x, std::size_t xn, const Limb* y, std::size_t yn, Limb* out) {
  store_row(x, xn, y[0], out);
  std::size_t i = 1;
  for (; i + 1 < yn; i += 2) {
    const Limb y0 = y[i];
    const Limb y1 = y[i + 1];
    Limb* row = out + i;
    // r0 is owed to row[j] and r1 to row[j + 1], both from the y1 products of the limbs before j
    Limb r0 = 0;
    Limb r1 = 0;
    for (std::size_t j = 0; j < xn; ++j) {
      // x[j] * y + row[j] + r < 2^128 for limbs x[j], y, row[j], r
      const Limb2 a = Limb2{x[j]} * y0 + row[j] + r0;
      row[j] = static_cast<Limb>(a);
      const Limb2 b = Limb2{x[j]} * y1 + static_cast<Limb>(a >> 64) + r1;
      r0 = static_cast<Limb>(b);
      r1 = static_cast<Limb>(b >> 64);
    }
    // the rows before reach row[xn - 1]; row[xn] and row[xn + 1] are new
    row[xn] = r0;
    row[xn + 1] = r1;
  }
  if (i < yn) add_row(x, xn, y[i], out + i);
}

// multiply_limbs for operands of the same fixed length: with the loops known at compile time the rows
// stay in registers, which is where small products spend their time.
template <std::size_t N>
void multiply_limbs_fixed(const Limb* x, const Limb* y, Limb* out) {
  store_row(x, N, y[0], out);
  for (std::size_t i = 1; i < N; ++i)
    add_row(x, N, y[i], out + i);
}

// True when it has formed the product of two operands of the same small length.
bool multiply_limbs_same_length(const Limb* x, std::size_t xn, const Limb* y, std::size_t yn, Limb* out) {
  if (xn != yn) return false;
  switch (xn) {
    case 2:
      multiply_limbs_fixed<2>(x, y, out);
      return true;
    case 3:
      multiply_limbs_fixed<3>(x, y, out);
      return true;
    case 4:
      multiply_limbs_fixed<4>(x, y, out);
      return true;
    case 5:
      multiply_limbs_fixed<5>(x, y, out);
      return true;
    default:
      return false;
  }
}

// The field's products (seven or eight words each, four limbs): fixed-size copies in, which the compiler
// turns into a few moves instead of library calls, around the fixed four-limb product.
bool is_field_sized(std::size_t xn, std::size_t yn) {
  return std::endian::native == std::endian::little && xn == 4 && yn == 4;
}

void multiply_field_sized(WordSpan x, WordSpan y, Limb* product) {
  Word words[16];
  for (std::size_t i = 0; i < 8; ++i) {
    words[i] = i < x.size() ? x[i] : 0;
    words[8 + i] = i < y.size() ? y[i] : 0;
  }
  Limb in[8];
  std::memcpy(in, words, sizeof in);
  multiply_limbs_fixed<4>(in, in + 4, product);
}

}  // namespace

// The rows are formed on 64-bit limbs, pairs of words, so that one 64 x 64 -> 128-bit product does the
// work of four word products; the product is the same number, unpacked into words at the end.
std::size_t simple_multiply_words(std::span<Word> out, WordSpan x, WordSpan y) {
  BRAK_VERIFY_CHECK(out.size() == x.size() + y.size());
  BRAK_VERIFY_CHECK(contract::disjoint(out, x) && contract::disjoint(out, y));
  if (x.empty() || y.empty()) {
    std::fill(out.begin(), out.end(), 0);
    return 0;
  }
  const std::size_t xn = detail::limb_count(x.size());
  const std::size_t yn = detail::limb_count(y.size());
  if (is_field_sized(xn, yn)) {
    Limb product[8];
    multiply_field_sized(x, y, product);
    detail::unpack_words(product, out);
    return detail::significant_words(product, out.size());
  }
  detail::LimbBuffer buffer(2 * (xn + yn));
  Limb* xl = buffer.data();
  Limb* yl = xl + xn;
  Limb* product = yl + yn;
  detail::pack(x, xl);
  detail::pack(y, yl);
  if (!multiply_limbs_same_length(xl, xn, yl, yn, product)) multiply_limbs(xl, xn, yl, yn, product);
  // The product has length x + length y words; the limbs above that are zero.
  detail::unpack_words(product, out);
  return detail::significant_words(product, out.size());
}

void simple_multiply_digit_array(WordSpan x, WordSpan y, Digits& s) {
  BRAK_VERIFY_CHECK(contract::apart(s, x) && contract::apart(s, y));
  BRAK_VERIFY_ENSURE(contract::is_normal(s));
  if (!x.empty() && !y.empty() &&
      is_field_sized(detail::limb_count(x.size()), detail::limb_count(y.size()))) {
    Limb product[8];
    multiply_field_sized(x, y, product);
    // s holds at least inline_words >= 16 words of storage, so the whole product can be copied at once
    static_assert(Digits::inline_words >= 16, "a field product is copied into inline storage whole");
    s.resize_for_overwrite(detail::significant_words(product, x.size() + y.size()));
    std::memcpy(s.data(), product, sizeof product);
    return;
  }
  s.resize_for_overwrite(x.size() + y.size());
  s.resize_for_overwrite(simple_multiply_words(s, x, y));
}

}  // namespace brak::bigint
