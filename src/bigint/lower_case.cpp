#include "bigint/lower_case.hpp"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

namespace brak::bigint::detail {

namespace {

// The UTF-8 character-type locale, made once; null when the system lacks it, and then nothing outside
// ASCII is mapped.
locale_t utf8_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

std::uint8_t utf8_lead_byte(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  if (c < 0x800) return static_cast<std::uint8_t>(0xC0 | (c >> 6));
  if (c < 0x10000) return static_cast<std::uint8_t>(0xE0 | (c >> 12));
  return static_cast<std::uint8_t>(0xF0 | (c >> 18));
}

}  // namespace

std::uint8_t lower_case_lead_byte(std::string_view text) {
  const auto first = static_cast<std::uint8_t>(text.front());
  if (first < 0x80) return static_cast<std::uint8_t>(ascii_lower(text.front()));
  const locale_t locale = utf8_locale();
  if (locale == locale_t{}) return first;

  const locale_t previous = uselocale(locale);
  mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t used = mbrtowc(&wide, text.data(), text.size(), &state);
  uselocale(previous);
  // 0 (a NUL), (size_t)-1 (invalid) and (size_t)-2 (truncated) all leave the byte as it is
  if (used == 0 || used > text.size()) return first;

  const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(wide), locale));
  if (lower < 0x80) return first;
  return utf8_lead_byte(lower);
}

}  // namespace brak::bigint::detail
