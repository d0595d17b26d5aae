#include "engine/share_bytes.hpp"

#include <gtest/gtest.h>

namespace brak::engine {
namespace {

TEST(ShareBytes, ClassifiesEveryByteAsTheReaderDoes) {
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const ShareByte expected = byte == '\n' ? ShareByte::line_feed
                               : (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\v' || byte == '\f')
                                   ? ShareByte::blank
                                   : ShareByte::text;
    EXPECT_EQ(classify_share_byte(byte), expected) << c;
  }
}

}  // namespace
}  // namespace brak::engine
