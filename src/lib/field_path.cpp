#include "lib/field_path.hpp"

#include "engine/prime.hpp"

namespace brak::lib {

bool on_default_field(const bigint::Integer& prime) {
  return prime == engine::default_prime();
}

bool field_path_of(const engine::PrimeConfig& config) {
  const auto prime = engine::resolve_prime(config);
  return prime && on_default_field(*prime);
}

}  // namespace brak::lib
