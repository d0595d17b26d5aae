#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bigint/integer.hpp"
#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

// The bytes in a piece of the secret.
inline constexpr std::size_t piece_bytes = 32;

// The secret cut into 32-byte pieces, each read as a big-endian unsigned number; the last piece is filled
// up with zero bytes at its end. An empty secret gives no pieces.
[[nodiscard]] Result<std::vector<bigint::Integer>> split(std::string_view secret);

// The pieces joined again: each value as 32 big-endian bytes (more when it needs more), then trailing
// zero bytes dropped, never the first byte, in a clearing text. Fails for a negative value with
// "merge error decoding secret: invalid hex char -".
[[nodiscard]] Result<SecretString> merge(std::span<const bigint::Integer> values);

// merge written into room (recovered.hpp); on a failure nothing written is left in it.
[[nodiscard]] Status merge(std::span<const bigint::Integer> values, const SecretRoom& room);

}  // namespace brak::engine
