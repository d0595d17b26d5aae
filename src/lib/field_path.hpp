#pragma once

#include "bigint/integer.hpp"

namespace brak::lib {

// Whether the work at this prime runs on the fixed-width field of the default prime (constant time,
// engine/field_element.hpp) rather than on Integer values: the one place where that is decided.
[[nodiscard]] bool on_default_field(const bigint::Integer& prime);

}  // namespace brak::lib
