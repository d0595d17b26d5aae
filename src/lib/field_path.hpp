#pragma once

#include "engine/prime.hpp"

namespace brak::lib {

// engine::on_default_field for a prime setting; false for a text that does not parse (the engine then
// refuses it). Split and combine hand this to the engine as its choice of path.
[[nodiscard]] bool field_path_of(const engine::PrimeConfig& config);

}  // namespace brak::lib
