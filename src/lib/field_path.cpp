/*
 * Resolves the prime setting first, so on_default_field sees only a prime that parsed.
 */
#include "lib/field_path.hpp"

#include "engine/prime.hpp"

namespace brak::lib {

bool field_path_of(const engine::PrimeConfig& config) {
  const auto prime = engine::resolve_prime(config);
  return prime && engine::on_default_field(*prime);
}

}  // namespace brak::lib
