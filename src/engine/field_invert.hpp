#pragma once

#include <span>

#include "engine/field_element.hpp"

namespace brak::engine {

// a^(p - 2), which is the inverse of a non-zero a and 0 for a = 0: one fixed addition chain of 255
// squarings and 13 products, in constant time. The threshold check inverts values that depend on the y
// values with it; public values go through the faster field_invert_public, which is held against this one.
inline FieldElement field_invert(const FieldElement& a) {
  // p - 2 = 2^256 - 191: 248 one bits, then the byte 0x41 (01000001). a^(2^k - 1) for k = 1, 2, 3, 6, 12,
  // 24, 48, 96, 192, 240, 246, 248 by x_(m+n) = x_m^(2^n) * x_n, then eight squarings with a product after
  // the second and the eighth.
  const auto power = [](FieldElement x, int squarings) {
    for (int i = 0; i < squarings; ++i)
      x = field_square(x);
    return x;
  };
  FieldElement x[12];
  FieldElement& x1 = x[0];
  FieldElement& x2 = x[1];
  FieldElement& x3 = x[2];
  FieldElement& x6 = x[3];
  FieldElement& x12 = x[4];
  FieldElement& x24 = x[5];
  FieldElement& x48 = x[6];
  FieldElement& x96 = x[7];
  FieldElement& x192 = x[8];
  FieldElement& x240 = x[9];
  FieldElement& x246 = x[10];
  FieldElement& x248 = x[11];
  x1 = a;
  x2 = field_mul(field_square(x1), x1);
  x3 = field_mul(field_square(x2), x1);
  x6 = field_mul(power(x3, 3), x3);
  x12 = field_mul(power(x6, 6), x6);
  x24 = field_mul(power(x12, 12), x12);
  x48 = field_mul(power(x24, 24), x24);
  x96 = field_mul(power(x48, 48), x48);
  x192 = field_mul(power(x96, 96), x96);
  x240 = field_mul(power(x192, 48), x48);
  x246 = field_mul(power(x240, 6), x6);
  x248 = field_mul(power(x246, 2), x2);
  FieldElement r = field_mul(power(x248, 2), x1);  // ...01
  r = field_mul(power(r, 6), x1);                  // ...000001
  clear_field(x);
  return r;
}

}  // namespace brak::engine
