#pragma once

#include <string>
#include <string_view>

#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

// Two lower-case hexadecimal digits per byte, in order; no bytes give the empty text. The text is sized
// exactly once, so no copy of it is left behind; the caller clears it when the bytes are secret.
[[nodiscard]] std::string encode(std::string_view bytes);

// Hexadecimal digits of either case to bytes. A leading "0x" or "0X" is skipped when the text is longer
// than one character; with an odd number of digits the first digit alone is the first byte. Fails at the
// first other character with "invalid hex char " followed by that character. The bytes may be a secret's
// (a piece, a share's field): they come in a clearing text, sized once, and nothing else holds them.
[[nodiscard]] Result<SecretString> decode(std::string_view text);

// decode written into room, which it sizes once; on a failure nothing written is left in it.
[[nodiscard]] Status decode(std::string_view text, const SecretRoom& room);

}  // namespace brak::engine
