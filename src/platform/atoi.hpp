#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/error.hpp"

namespace brak::platform {

// Where the digits of a decimal text start, and the sign written in front of them.
struct AtoiStart {
  std::int32_t sign = 1;  // +1 or -1
  std::size_t start = 0;  // index of the first character after the sign
};

// The checks made before any digit is read: the text is not empty, has something after its sign, and
// neither starts (after the sign) nor ends with "_". Every message begins "strconv.atoi: parsing ".
[[nodiscard]] Result<AtoiStart> atoi_common_check(std::string_view text);

// A decimal integer in [minimum, maximum]: an optional sign, digits, single underscores between digits.
// The value is checked after every digit, so no intermediate step wraps.
[[nodiscard]] Result<std::int64_t> atoi_common(std::string_view text, std::int64_t minimum,
                                               std::int64_t maximum);

// atoi_common over the range of a 32-bit signed integer.
[[nodiscard]] Result<std::int32_t> atoi(std::string_view text);

}  // namespace brak::platform
