/*
 * Checks the hex codec against fixed texts and a round trip of the 256 byte values through encode
 * and decode. Bad input must give an error naming the first wrong character, and must leave the
 * caller's buffer empty.
 */
#include "engine/hex_codec.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/test_values.hpp"

namespace brak::engine {
namespace {

using test::bytes_of;

TEST(HexEncode, WritesTwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode(bytes_of({0x00, 0xff, 0x10, 0xab})), "00ff10ab");
  std::string all;
  // The counter is an int because a char could not reach 256 to end the loop.
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  const std::string digits = encode(all);
  ASSERT_EQ(digits.size(), 512u);
  const auto back = decode(digits);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::string_view(*back), all);
}

TEST(HexDecode, SkipsThePrefixAndPairsDigitsFromTheEnd) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  // After the prefix, "0a0" has an odd digit count, so its first digit stands alone: 0 and a0.
  const Case cases[] = {
      {"", ""},
      {"0x", ""},
      {"0x0a0", bytes_of({0x00, 0xa0})},
      {"0XfF", bytes_of({0xff})},
      {"0", bytes_of({0x00})},
      {"abc", bytes_of({0x0a, 0xbc})},
      {"AbCd01", bytes_of({0xab, 0xcd, 0x01})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bytes = decode(c.text);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_EQ(std::string_view(*bytes), c.bytes);
  }
}

TEST(HexDecode, NamesTheFirstCharacterThatIsNoDigit) {
  struct Case {
    std::string text;
    std::string message;
  };
  // An x counts as a prefix just after a leading 0, and once: "0x0x" fails at its second x. "g0z"
  // reports g, the leftmost, although pairs form from the end.
  const Case cases[] = {
      {"z", "invalid hex char z"},    {"x", "invalid hex char x"},     {"0xz1", "invalid hex char z"},
      {"12-4", "invalid hex char -"}, {"00-ab", "invalid hex char -"}, {"0x0x", "invalid hex char x"},
      {"g0z", "invalid hex char g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bytes = decode(c.text);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().message, c.message);
    // Written into a caller's room, the bytes before the bad digit do not stay behind there.
    SecretBytes room;
    EXPECT_FALSE(decode(c.text, SecretRoom(room)).has_value());
    EXPECT_TRUE(room.empty());
  }
}

}  // namespace
}  // namespace brak::engine
