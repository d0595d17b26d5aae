#pragma once

#include <ostream>

#include "bigint/convert.hpp"
#include "bigint/integer.hpp"

namespace brak::bigint {

// Lets GoogleTest show a failing Integer as hexadecimal.
inline void PrintTo(const Integer& a, std::ostream* out) { *out << "0x" << hex(a); }

}  // namespace brak::bigint
