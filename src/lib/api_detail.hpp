#pragma once

#include <brak/brak.hpp>

#include <string_view>

#include "runtime/error.hpp"

namespace brak::lib {

// The refusal of a secret whose last byte is zero, the same as gen's for standard input.
inline constexpr std::string_view trailing_zero_message =
    "secret ends in a zero byte, which shares cannot keep";

// The failure as the framework's Error: a failing random source keeps the source's named kind.
[[nodiscard]] Error error_of(const Failure& failure);

}  // namespace brak::lib
