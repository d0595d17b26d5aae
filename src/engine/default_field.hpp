#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/progress.hpp"
#include "platform/random.hpp"
#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

// Is handed one finished line (without a line feed) at a time; the line's storage is reused after it
// returns.
using LineSink = std::function<void(std::string_view line)>;

}  // namespace brak::engine

namespace brak::engine::detail {

// The index of the first 32-byte piece of the secret (the last one filled up with zero bytes) that is not
// below the default prime, or nothing. Each piece is compared on its limbs in constant time; only when one
// is not below does the search for its index take variable time, on the way to an error.
[[nodiscard]] std::optional<std::size_t> first_piece_not_below_prime(std::string_view secret);

// The work of new_ at the default prime in FieldElement arithmetic, once new_ has made all of its checks:
// 1 <= minimum <= share_count, a non-empty secret and every piece of it below the prime. It draws the same
// values in the same order from source, with the same rejections, and returns the same lines or the same
// error as the general Integer path. progress steps once per finished line.
//
// With each set, the lines are handed to it one at a time instead, in order, from one buffer that is
// reused for every line and wiped at the end (the result is then empty): every value is drawn and
// checked before the first line is made, so a failing source hands out no line; only a line that fails
// its own check (a fault of the machine) ends the call after the lines before it were handed out.
[[nodiscard]] Result<std::vector<std::string>> generate_default_field(std::int32_t minimum,
                                                                      std::int32_t share_count,
                                                                      std::string_view secret,
                                                                      platform::RandomSource& source,
                                                                      const Progress& progress = {},
                                                                      const LineSink& each = {});

// The work of combine at the default prime in FieldElement arithmetic, once combine has found at least one
// line: the same secret or the same error, in the same order, as keys, lpi and merge.
[[nodiscard]] Result<SecretString> combine_default_field(std::span<const std::string> shares,
                                                         const Progress& progress = {});

}  // namespace brak::engine::detail
