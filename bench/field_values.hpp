#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <vector>

// Operands of the default prime's field shared by the engine and field benchmarks.
namespace brak::bench {

// 2^256 - 189 as mpz.
[[nodiscard]] const mpz_class& default_prime_mpz();

// count distinct non-zero values below the default prime, as share generation guarantees for x
// coordinates, drawn from a generator with the given seed.
[[nodiscard]] std::vector<mpz_class> distinct_field_values(std::size_t count, unsigned long seed);

}  // namespace brak::bench
