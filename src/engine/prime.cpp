/*
 * Settles which prime is used: non-empty text in the setting is parsed and overrides the numeric
 * prime, which is otherwise returned as it is.
 */
#include "engine/prime.hpp"

#include "bigint/convert.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::engine {

const bigint::Integer& default_prime() {
  // Parsed once, on the first call; later calls return the same object.
  static const bigint::Integer prime = [] {
    auto parsed = bigint::integer_from_string(prime_str);
    if (!parsed) fatal_fault("the default prime does not parse: " + parsed.error().message);
    return *std::move(parsed);
  }();
  return prime;
}

Result<bigint::Integer> resolve_prime(const PrimeConfig& config) {
  if (config.prime_text.empty()) return config.prime;
  auto parsed = bigint::integer_from_string(config.prime_text);
  // The converter's own message is dropped: the user learns which text was refused.
  if (!parsed) return fail("bad prime value " + config.prime_text);
  return *std::move(parsed);
}

bool on_default_field(const bigint::Integer& prime) {
  return prime == default_prime();
}

PrimeConfig resolved(const bigint::Integer& prime) {
  // With the text empty, resolve_prime returns this prime without parsing again.
  return PrimeConfig{.prime_text = {}, .prime = prime};
}

}  // namespace brak::engine
