#pragma once

#include <string>
#include <string_view>

#include "bigint/integer.hpp"
#include "runtime/error.hpp"

namespace brak::engine {

// 2^256 - 189 in decimal.
inline constexpr std::string_view prime_str =
    "115792089237316195423570985008687907853269984665640564039457584007913129639747";

// The value of prime_str, built on first use.
[[nodiscard]] const bigint::Integer& default_prime();

// The prime setting of every engine operation. A handler builds {flag text, default_prime()}; an operation
// that calls another passes {"", the prime it resolved}, so the text is parsed once per command.
struct PrimeConfig {
  std::string prime_text{};  // decimal text chosen by the user; empty when none was chosen
  bigint::Integer prime{};   // the prime when prime_text is empty
};

// The prime of a setting: prime_text parsed as a decimal integer when it is not empty, else the prime
// field. No test of primality, sign or size. Fails with "bad prime value " followed by the text.
[[nodiscard]] Result<bigint::Integer> resolve_prime(const PrimeConfig& config);

// Whether work at this prime runs on the fixed-width field of the default prime (constant time,
// field_element.hpp) rather than on Integer values: the one place where that is decided, for every path
// of split and combine.
[[nodiscard]] bool on_default_field(const bigint::Integer& prime);

// The setting that passes an already resolved prime down.
[[nodiscard]] PrimeConfig resolved(const bigint::Integer& prime);

}  // namespace brak::engine
