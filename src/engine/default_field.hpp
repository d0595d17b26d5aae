#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/random.hpp"
#include "runtime/error.hpp"

namespace brak::engine::detail {

// The work of new_ at the default prime in FieldElement arithmetic, once new_ has made all of its checks:
// 1 <= minimum <= share_count and every piece of the secret below the prime. It draws the same values in
// the same order from source, with the same rejections, and returns the same lines or the same error as
// the general Integer path.
[[nodiscard]] Result<std::vector<std::string>> generate_default_field(std::int32_t minimum,
                                                                      std::int32_t share_count,
                                                                      std::string_view secret,
                                                                      platform::RandomSource& source);

// The work of combine at the default prime in FieldElement arithmetic, once combine has found at least one
// line: the same secret or the same error, in the same order, as keys, lpi and merge.
[[nodiscard]] Result<std::string> combine_default_field(std::span<const std::string> shares);

}  // namespace brak::engine::detail
