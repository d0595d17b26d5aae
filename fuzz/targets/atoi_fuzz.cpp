// atoi and atoi_common on arbitrary text, against a plain reference that follows the accepted syntax
// step by step in 128-bit arithmetic (so it cannot wrap where the product must not).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "platform/atoi.hpp"

namespace {

using Reference = std::variant<std::int64_t, std::string>;

// The whole message is compared with the library's, so a change of wording there must be repeated
// here.
std::string message(std::string_view text, std::string_view ending) {
  return "strconv.atoi: parsing \"" + std::string(text) + "\"" + std::string(ending);
}

// The order of the tests decides which message a text with several faults gets. After the sign and
// underscore tests the scan runs left to right, so "1__a" is refused for its underscores before
// the letter is seen.
Reference reference_atoi(std::string_view text, std::int64_t minimum, std::int64_t maximum) {
  if (text.empty()) return std::string("strconv.atoi: parsing \"\": empty string");
  std::size_t start = 0;
  int sign = 1;
  if (text[0] == '-' || text[0] == '+') {
    sign = text[0] == '-' ? -1 : 1;
    start = 1;
  }
  if (start == text.size()) return message(text, ": no number after sign");
  // Looking at text[start] rather than text[0] also refuses an underscore right after a sign, as
  // in "-_1".
  if (text[start] == '_' || text.back() == '_')
    return message(text, ": values cannot start or end with underscores");
  __int128 value = 0;
  bool underscore = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      if (underscore) return message(text, ": consecutives underscores are not allowed");
      underscore = true;
      continue;
    }
    if (c < '0' || c > '9') return message(text, ": invalid radix 10 character");
    underscore = false;
    // The sign goes into each digit, so a negative number grows downwards and the minimum itself
    // is reachable: -214748364 * 10 - 8 gives -2147483648 without passing through +2147483648.
    value = value * 10 + (c - '0') * sign;
    // Testing after each digit keeps the value within the 64-bit limits before the next
    // multiplication, so 128 bits are enough for a text of any length.
    if (sign > 0 && value > maximum) return message(text, ": integer overflow");
    // This test applies to positive numbers too, and to each prefix: with a minimum of 5, "12" is
    // refused at its first digit, because 1 is below 5.
    if (value < minimum) return message(text, ": integer underflow");
  }
  // The cast loses nothing, since a value outside the 64-bit limits has already returned.
  return static_cast<std::int64_t>(value);
}

[[noreturn]] void report(std::string_view what, std::string_view text) {
  std::fprintf(stderr, "atoi_fuzz: %.*s for text of %zu bytes\n", static_cast<int>(what.size()), what.data(),
               text.size());
  std::abort();
}

// Both sides must agree on accepting or refusing, then on the exact value or message. A refusal
// must also carry code 0 and an empty kind.
template <class T>
void check(const brak::Result<T>& got, const Reference& want, std::string_view text) {
  if (const auto* value = std::get_if<std::int64_t>(&want)) {
    if (!got) report("refused a text that the reference accepts: " + got.error().message, text);
    if (static_cast<std::int64_t>(*got) != *value) report("value differs from the reference", text);
    return;
  }
  const auto& expected = std::get<std::string>(want);
  if (got) report("accepted a text that the reference refuses with: " + expected, text);
  if (got.error().message != expected)
    report("message \"" + got.error().message + "\" instead of \"" + expected + "\"", text);
  if (got.error().code != 0 || !got.error().kind.empty()) report("error carries a code or kind", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  // The 32-bit entry point on the whole input, always.
  check(
      brak::platform::atoi(all),
      reference_atoi(all, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()),
      all);
  // Arbitrary 64-bit limits from the first 16 bytes, on the rest.
  if (size >= 16) {
    // The limits are used as they come, so a may be greater than b. memcpy is used because the
    // input need not be aligned for 64-bit reads.
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::memcpy(&a, data, 8);
    std::memcpy(&b, data + 8, 8);
    const std::string_view text = all.substr(16);
    check(brak::platform::atoi_common(text, a, b), reference_atoi(text, a, b), text);
  }
  return 0;
}
