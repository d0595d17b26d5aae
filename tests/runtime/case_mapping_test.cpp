#include "runtime/case_mapping.hpp"

#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <string>

namespace brak {
namespace {

// The generated table against the C library's C.UTF-8 tables, which come from the same version of the
// Unicode data. Only this test opens a locale; the product never does.
TEST(SimpleCaseMapping, MatchesTheCLibraryAtEveryCodePoint) {
  const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  ASSERT_NE(utf8, locale_t{}) << "the C library has no C.UTF-8 locale";
  int mismatches = 0;
  for (char32_t code = 0; code <= 0x10FFFF && mismatches < 20; ++code) {
    const auto wide = static_cast<wint_t>(code);
    const auto lower = static_cast<char32_t>(::towlower_l(wide, utf8));
    const auto upper = static_cast<char32_t>(::towupper_l(wide, utf8));
    if (simple_lower_case(code) != lower) {
      ++mismatches;
      ADD_FAILURE() << "lower case of U+" << std::hex << std::uint32_t{code} << ": "
                    << std::uint32_t{simple_lower_case(code)} << ", the C library " << std::uint32_t{lower};
    }
    if (simple_upper_case(code) != upper) {
      ++mismatches;
      ADD_FAILURE() << "upper case of U+" << std::hex << std::uint32_t{code} << ": "
                    << std::uint32_t{simple_upper_case(code)} << ", the C library " << std::uint32_t{upper};
    }
  }
  ::freelocale(utf8);
  // Past the last code point nothing maps.
  for (const char32_t code : {char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    EXPECT_EQ(simple_lower_case(code), code);
    EXPECT_EQ(simple_upper_case(code), code);
  }
}

TEST(UpperCase, MapsWellFormedCharactersAndKeepsOtherBytes) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  constexpr Case cases[] = {
      {"brak-gen_2", "BRAK-GEN_2"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"},                // été
      {"\xce\xb1\xce\xb2\xcf\x82", "\xce\x91\xce\x92\xce\xa3"},  // αβς: final sigma to capital sigma
      {"\xc3\x9f", "\xc3\x9f"},                                  // ß has no one-character capital
      {"\xe1\xbe\xb3", "\xe1\xbe\xbc"},                          // ᾳ to ᾼ, its title case
      {"\xc4\xb1", "I"},                                         // dotless ı to ASCII I
      {"\xf0\x90\x90\xa8", "\xf0\x90\x90\x80"},                  // Deseret, four bytes
      {"a\xff\xc3z", "A\xff\xc3Z"},                              // an invalid byte and a truncated sequence
      {"\xc0\xa1\xed\xa0\x80", "\xc0\xa1\xed\xa0\x80"},          // an overlong form and a surrogate
      {"\xf4\x90\x80\x80x", "\xf4\x90\x80\x80X"},                // above U+10FFFF
      {"\x80\xbf", "\x80\xbf"},                                  // stray continuation bytes
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(upper_case(c.text), c.expected);
  }
}

}  // namespace
}  // namespace brak
