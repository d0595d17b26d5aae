#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bigint/integer.hpp"
#include "engine/default_field.hpp"
#include "engine/prime.hpp"
#include "engine/progress.hpp"
#include "platform/random.hpp"
#include "runtime/error.hpp"

namespace brak::engine {

// The most share text that one call makes, line feeds included: 1 GiB, as much as comb reads back from
// standard input, so that a whole set of lines can be combed. The lines and the table of drawn values
// take about twice this at the bound.
inline constexpr std::size_t max_share_text = std::size_t{1} << 30;

// share_count share lines of the secret, any minimum of which rebuild it. Every 32-byte piece of the
// secret is the constant term of its own random polynomial of degree minimum - 1; every line holds, per
// piece, the x field and the y field of one point on that polynomial. All random coefficients and x
// coordinates of one call are drawn from source with random, and are distinct and non-zero: the
// coefficients are drawn first, piece by piece, then the x values, share by share and piece by piece
// within a share.
//
// Checked in this order before anything is drawn: the prime setting ("bad prime value ..."); minimum
// above share_count ("M can't exceed N"); minimum below 1; a prime above 2^264, whose values no longer
// fit a field; then, for a prime above 1, a piece that is not below the prime and a field too small for
// the distinct values needed; then share text of more than max_share_text bytes ("share text would be
// longer than 1073741824 bytes"). Drawing then fails with the error of the random source, or of int_big for
// a prime of 1 or less; a line that fails is_valid_share fails with "invalid share " and the line (so an
// empty secret fails with "invalid share "). progress steps once per finished line, out of pieces times
// share_count.
//
// field_path chooses the arithmetic, as the library decides it once (lib/field_path.cpp): true runs the
// work after the checks in FieldElement arithmetic at the default prime, given or not (at any other prime
// it changes nothing); false runs the general Integer path for every prime, the reference that the fast
// path is tested against. Both give the same lines, draws and errors. With each set, the field path hands
// its lines to each one at a time and returns none (generate_default_field); the Integer path returns
// them as always.
[[nodiscard]] Result<std::vector<std::string>> new_(std::int32_t minimum, std::int32_t share_count,
                                                    std::string_view secret, const PrimeConfig& config,
                                                    platform::RandomSource& source, bool field_path,
                                                    const Progress& progress = {},
                                                    const LineSink& each = {});

// The checks of new_ that need no secret, in its order: the prime setting, minimum above share_count,
// minimum below 1, a prime above 2^264. Gives the resolved prime. new_ starts with them; a caller that
// must fetch the secret first (from standard input) runs them before, so that a request that would be
// refused anyway asks for no secret.
[[nodiscard]] Result<bigint::Integer> resolve_request(std::int32_t minimum, std::int32_t share_count,
                                                      const PrimeConfig& config);

}  // namespace brak::engine
