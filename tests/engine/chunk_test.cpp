#include "engine/chunk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/test_values.hpp"
#include "support/integer_print.hpp"

namespace brak::engine {
namespace {

using bigint::Integer;
using test::bytes_of;
using test::from_hex;
using test::small;

// Builds hexadecimal digits for whole pieces: "01" taken 32 times gives the 64 digits of one
// 32-byte piece.
std::string repeat(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i)
    result += text;
  return result;
}

// For 00 00 41 the piece is 41 followed by 29 zero bytes; the two leading zero bytes vanish from
// the number but still count towards its 32 bytes. An empty secret gives no piece at all, whereas
// 40 zero bytes give two pieces of value 0.
TEST(Split, CutsThirtyTwoBytePiecesAndFillsTheLastOneAtItsEnd) {
  struct Case {
    std::string name;
    std::string secret;
    std::vector<std::string> pieces;  // hexadecimal
  };
  const std::string ones(32, '\x01');
  const std::string ones_hex = repeat("01", 32);
  const Case cases[] = {
      {"empty", "", {}},
      {"abc", "abc", {"616263" + std::string(58, '0')}},
      {"32 bytes", ones, {ones_hex}},
      {"33 bytes", ones + "\x7f", {ones_hex, "7f" + std::string(62, '0')}},
      {"64 bytes", ones + std::string(32, '\xfe'), {ones_hex, repeat("fe", 32)}},
      {"leading zero bytes", bytes_of({0, 0, 0x41}), {"41" + std::string(58, '0')}},
      {"zero bytes only", std::string(40, '\0'), {"0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pieces = split(c.secret);
    ASSERT_TRUE(pieces.has_value()) << pieces.error().message;
    // Must stop the test on a mismatch, since the loop below indexes the result by the expected
    // count.
    ASSERT_EQ(pieces->size(), c.pieces.size());
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
      EXPECT_EQ((*pieces)[i], from_hex(c.pieces[i])) << i;
  }
}

TEST(Merge, WritesEveryValueAs32BytesAndDropsTrailingZeroBytes) {
  struct Case {
    std::string name;
    std::vector<Integer> values;
    std::string bytes;
  };
  std::string above_bytes(32, '\0');
  above_bytes[0] = '\x01';
  above_bytes += 'A';
  const Case cases[] = {
      {"no value", {}, ""},
      {"zero", {small(0)}, bytes_of({0})},
      {"zeros", {small(0), small(0)}, bytes_of({0})},
      {"2^256 - 1", {from_hex(std::string(64, 'f'))}, std::string(32, '\xff')},
      {"small value at the end", {small(0), small(0x4142)}, std::string(62, '\0') + "AB"},
      {"value padded at its end", {from_hex("6162" + std::string(60, '0'))}, "ab"},
      // A value of more than 64 digits is written whole; its odd first digit becomes a byte alone.
      {"above 2^256", {from_hex("1" + std::string(62, '0') + "41")}, above_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = merge(c.values);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_EQ(std::string_view(*bytes), c.bytes);
  }
  const auto negative = merge(std::vector<Integer>{small(1), small(-1)});
  ASSERT_FALSE(negative.has_value());
  EXPECT_EQ(negative.error().message, "merge error decoding secret: invalid hex char -");
}

TEST(SplitMerge, KeepEveryByteButTrailingZeros) {
  struct Case {
    std::string name;
    std::string secret;
    std::string back;
  };
  const Case cases[] = {
      {"leading zeros", bytes_of({0, 0, 'a', 'b'}), bytes_of({0, 0, 'a', 'b'})},
      {"zeros inside", bytes_of({'a', 0, 0, 'b'}), bytes_of({'a', 0, 0, 'b'})},
      {"zeros at the end", bytes_of({'a', 'b', 0, 0}), "ab"},
      {"only zeros", std::string(70, '\0'), bytes_of({0})},
      {"65 bytes", std::string(64, 'x') + "y", std::string(64, 'x') + "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pieces = split(c.secret);
    ASSERT_TRUE(pieces.has_value());
    const auto back = merge(*pieces);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::string_view(*back), c.back);
  }
}

}  // namespace
}  // namespace brak::engine
