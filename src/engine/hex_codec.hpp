#pragma once

#include <string>
#include <string_view>

#include "runtime/error.hpp"

namespace brak::engine {

// Two lower-case hexadecimal digits per byte, in order; no bytes give the empty text. The text is sized
// exactly once, so no copy of it is left behind; the caller clears it when the bytes are secret.
[[nodiscard]] std::string encode(std::string_view bytes);

// Hexadecimal digits of either case to bytes. A leading "0x" or "0X" is skipped when the text is longer
// than one character; with an odd number of digits the first digit alone is the first byte. Fails at the
// first other character with "invalid hex char " followed by that character. As for encode, only the
// returned text holds the bytes.
[[nodiscard]] Result<std::string> decode(std::string_view text);

}  // namespace brak::engine
