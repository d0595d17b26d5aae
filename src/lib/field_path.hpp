#pragma once

#include "bigint/integer.hpp"
#include "engine/prime.hpp"

namespace brak::lib {

// Whether the work at this prime runs on the fixed-width field of the default prime (constant time,
// engine/field_element.hpp) rather than on Integer values: the one place where that is decided.
[[nodiscard]] bool on_default_field(const bigint::Integer& prime);

// on_default_field for a prime setting; false for a text that does not parse (the engine then refuses it).
// Split and combine hand this to the engine as its choice of path.
[[nodiscard]] bool field_path_of(const engine::PrimeConfig& config);

}  // namespace brak::lib
