#pragma once

#include <string>
#include <string_view>

#include "runtime/error.hpp"

namespace brak::engine {

// Base64 with the URL- and file-name-safe alphabet ("-" and "_" for 62 and 63) and no "=" padding.
[[nodiscard]] std::string url_encode(std::string_view bytes);

// A lenient base64 decoder. "-" and "+" (and ".") are 62, "_" and "/" (and ",") are 63, and every other
// character below code 123, "=" included, is 0; a missing "=" or "==" is restored from the length. A
// length that is then below 4 or no multiple of 4 gives no bytes. One or two final "=" drop as many bytes
// from the 3 per group. Fails for a character of code 123 or above, which no encoder writes.
[[nodiscard]] Result<std::string> url_decode(std::string_view text);

}  // namespace brak::engine
