#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

// Base64 with the URL- and file-name-safe alphabet ("-" and "_" for 62 and 63) and no "=" padding.
[[nodiscard]] std::string url_encode(std::string_view bytes);

// url_encode into out, which must hold (bytes.size() + 2) / 3 * 4 characters; returns how many it wrote.
std::size_t url_encode_to(std::string_view bytes, char* out);

// A lenient base64 decoder. "-" and "+" (and ".") are 62, "_" and "/" (and ",") are 63, and every other
// character below code 123, "=" included, is 0; a missing "=" or "==" is restored from the length. A
// length that is then below 4 or no multiple of 4 gives no bytes. One or two final "=" drop as many bytes
// from the 3 per group. Fails for a character of code 123 or above, which no encoder writes. The bytes may
// be a share's y field: they come in a clearing text.
[[nodiscard]] Result<SecretString> url_decode(std::string_view text);

// url_decode into out, which must hold (text.size() + 3) / 4 * 3 bytes: the number of bytes written, or
// nothing where url_decode fails (or out is too short). No allocation, for the share fields.
[[nodiscard]] std::optional<std::size_t> url_decode_to(std::string_view text, std::span<std::uint8_t> out);

}  // namespace brak::engine
