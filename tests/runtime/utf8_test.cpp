#include "runtime/utf8.hpp"

#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <cstdint>
#include <string>

namespace brak {
namespace {

// The C library's reading of the first character of `bytes` in its C.UTF-8 locale, as a Utf8Char
// (length 0 for an invalid or incomplete sequence).
class CLibraryDecoder {
 public:
  CLibraryDecoder() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
  ~CLibraryDecoder() {
    if (locale_ != locale_t{}) ::freelocale(locale_);
  }
  CLibraryDecoder(const CLibraryDecoder&) = delete;
  CLibraryDecoder& operator=(const CLibraryDecoder&) = delete;

  bool available() const { return locale_ != locale_t{}; }

  Utf8Char decode(std::string_view bytes) const {
    const locale_t previous = ::uselocale(locale_);
    mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t used = ::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
    ::uselocale(previous);
    if (used == 0) return {.code = 0, .length = 1};  // the NUL character
    if (used > bytes.size()) return {};              // (size_t)-1 invalid, (size_t)-2 incomplete
    return {.code = static_cast<char32_t>(wide), .length = used};
  }

 private:
  locale_t locale_;
};

// The C library also reads four-byte forms of U+110000 to U+1FFFFF, which are no Unicode characters and
// which decode_utf8 refuses; no case mapping exists there, so the two readings change no result.
void expect_same(const CLibraryDecoder& reference, std::string_view bytes) {
  Utf8Char expected = reference.decode(bytes);
  if (expected.code > 0x10FFFF) expected = {};
  const Utf8Char got = decode_utf8(bytes);
  if (got.length != expected.length || (got.length != 0 && got.code != expected.code)) {
    ADD_FAILURE() << "bytes " << testing::PrintToString(std::string(bytes)) << ": length " << got.length
                  << " code " << std::uint32_t{got.code} << ", the C library " << expected.length << " "
                  << std::uint32_t{expected.code};
  }
}

// Every text of one to three bytes, and four-byte texts over every lead from F0 up with continuation
// bytes at the edges of their range: overlong forms, surrogates, values above U+10FFFF, truncation,
// stray continuation bytes and C0, C1, F5 to FF all fall inside.
TEST(DecodeUtf8, AgreesWithTheCLibraryOnEveryShortSequence) {
  const CLibraryDecoder reference;
  ASSERT_TRUE(reference.available()) << "the C library has no C.UTF-8 locale";
  char bytes[4] = {};
  for (int a = 0; a < 256; ++a) {
    bytes[0] = static_cast<char>(a);
    expect_same(reference, {bytes, 1});
    for (int b = 0; b < 256; ++b) {
      bytes[1] = static_cast<char>(b);
      expect_same(reference, {bytes, 2});
      for (int c = 0; c < 256; ++c) {
        bytes[2] = static_cast<char>(c);
        expect_same(reference, {bytes, 3});
      }
    }
  }
  constexpr std::uint8_t edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0, 0xFF};
  for (int a = 0xF0; a < 256; ++a) {
    bytes[0] = static_cast<char>(a);
    for (int b = 0; b < 256; ++b) {
      bytes[1] = static_cast<char>(b);
      for (const std::uint8_t c : edges) {
        bytes[2] = static_cast<char>(c);
        for (const std::uint8_t d : edges) {
          bytes[3] = static_cast<char>(d);
          expect_same(reference, {bytes, 4});
        }
      }
    }
  }
}

TEST(DecodeUtf8, RoundTripsEveryScalarValue) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::string text;
    append_utf8(code, text);
    const std::size_t encoded = text.size();
    text.push_back('x');  // a following character is not taken in
    const Utf8Char c = decode_utf8(text);
    ASSERT_EQ(c.code, code);
    ASSERT_EQ(c.length, encoded) << std::uint32_t{code};
    ASSERT_EQ(c.length, code < 0x80 ? 1u : code < 0x800 ? 2u : code < 0x10000 ? 3u : 4u);
  }
  EXPECT_EQ(decode_utf8("").length, 0u);
}

}  // namespace
}  // namespace brak
