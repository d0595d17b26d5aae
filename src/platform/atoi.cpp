#include "platform/atoi.hpp"

#include <limits>
#include <string>

namespace brak::platform {

namespace {

// The message for text: the head, the quoted input, then the ending (which starts with the closing quote).
std::unexpected<Error> parse_error(std::string_view text, std::string_view ending) {
  std::string message = "strconv.atoi: parsing \"";
  message += text;
  message += '"';
  message += ending;
  return fail(std::move(message));
}

}  // namespace

Result<AtoiStart> atoi_common_check(std::string_view text) {
  if (text.empty()) return fail("strconv.atoi: parsing \"\": empty string");
  AtoiStart result{};
  if (text.front() == '-' || text.front() == '+') {
    result.sign = text.front() == '-' ? -1 : 1;
    result.start = 1;
  }
  if (result.start >= text.size()) return parse_error(text, ": no number after sign");
  if (text[result.start] == '_' || text.back() == '_') {
    return parse_error(text, ": values cannot start or end with underscores");
  }
  return result;
}

Result<std::int64_t> atoi_common(std::string_view text, std::int64_t minimum, std::int64_t maximum) {
  const auto checked = atoi_common_check(text);
  if (!checked) return std::unexpected(checked.error());
  const std::int64_t sign = checked->sign;

  std::int64_t value = 0;
  bool underscore_before = false;
  for (std::size_t i = checked->start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      if (underscore_before) return parse_error(text, ": consecutives underscores are not allowed");
      underscore_before = true;
      continue;
    }
    if (c < '0' || c > '9') return parse_error(text, ": invalid radix 10 character");
    underscore_before = false;
    // With limits near the ends of the 64-bit range the step itself could wrap; a wrapped step is past
    // the limit on the side of the sign.
    std::int64_t next = 0;
    if (__builtin_mul_overflow(value, std::int64_t{10}, &next) ||
        __builtin_add_overflow(next, (c - '0') * sign, &next)) {
      return parse_error(text, sign > 0 ? ": integer overflow" : ": integer underflow");
    }
    value = next;
    if (sign > 0 && value > maximum) return parse_error(text, ": integer overflow");
    if (value < minimum) return parse_error(text, ": integer underflow");
  }
  return value;
}

Result<std::int32_t> atoi(std::string_view text) {
  const auto value =
      atoi_common(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  if (!value) return std::unexpected(value.error());
  return static_cast<std::int32_t>(*value);
}

}  // namespace brak::platform
