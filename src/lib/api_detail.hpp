#pragma once

#include <brak/brak.hpp>

#include <string_view>


namespace brak::lib {

// The refusal of a secret whose last byte is zero, the same as gen's for standard input.
inline constexpr std::string_view trailing_zero_message =
    "secret ends in a zero byte, which shares cannot keep";

}  // namespace brak::lib
