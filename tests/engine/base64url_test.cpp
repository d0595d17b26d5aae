#include "engine/base64url.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/test_values.hpp"

namespace brak::engine {
namespace {

using test::bytes_of;

// The bytes fb ff split into the 6-bit groups 62, 63 and 60, so one case reaches both characters
// that differ from standard base64.
TEST(UrlEncode, UsesTheUrlAlphabetWithoutPadding) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {bytes_of({0xfb, 0xff}), "-_8"},
      {bytes_of({0x00, 0x00, 0x00}), "AAAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(url_encode(c.bytes), c.text);
  }
}

TEST(UrlDecode, IsLenientAboutAlphabetAndPadding) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"Z", ""},      // one character holds no byte
      {"Zm9vY", ""},  // nor does a length of 1 modulo 4
      {"Zg", "f"},
      {"Zg==", "f"},
      {"Zm8", "fo"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"-_8", bytes_of({0xfb, 0xff})},
      {"+/8", bytes_of({0xfb, 0xff})},
      {".,8", bytes_of({0xfb, 0xff})},
      // Every other character below code 123, "=" in the middle included, counts as 0.
      {"Z=9v", bytes_of({0x64, 0x0f, 0x6f})},
      {"Z*9v", bytes_of({0x64, 0x0f, 0x6f})},
      {"Zh==", "f"},  // bits beyond the kept bytes are dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bytes = url_decode(c.text);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_EQ(std::string_view(*bytes), c.bytes);
  }
}

// The bytes c3 and a9 are negative where char is signed, so a bound checked on plain char would
// miss them.
TEST(UrlDecode, RefusesCharactersOutsideTheTable) {
  const std::string texts[] = {"Zm9{", "Zm9|", "~m9v", "\xc3\xa9Zg", "Zm9v\x7f"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(url_decode(text).has_value());
  }
}

TEST(UrlCodec, RoundTripsEveryLength) {
  std::mt19937_64 random(7);
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    std::string bytes(length, '\0');
    for (char& c : bytes)
      c = static_cast<char>(random());
    const auto back = url_decode(url_encode(bytes));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::string_view(*back), bytes);
  }
}

}  // namespace
}  // namespace brak::engine
