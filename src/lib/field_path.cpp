#include "lib/field_path.hpp"

#include "engine/prime.hpp"

namespace brak::lib {

bool on_default_field(const bigint::Integer& prime) {
  return prime == engine::default_prime();
}

}  // namespace brak::lib
