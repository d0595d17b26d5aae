#include "engine/share_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/cpu_features.hpp"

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

namespace brak::engine {
namespace {

// The run's end at every position of buffers of every length up to 80, each byte of the buffer in turn
// the one that ends the run, over every byte value: both ways against a byte-by-byte reading.
TEST(ShareBytes, TextRunEndsAtTheFirstBlankOrLineFeed) {
  const auto reference = [](const char* at, std::size_t n) {
    std::size_t i = 0;
    while (i < n && classify_share_byte(at[i]) == ShareByte::text)
      ++i;
    return i;
  };
  std::string text(80, 'A');
  for (int c = 0; c < 256; ++c) {
    for (std::size_t stop = 0; stop < text.size(); ++stop) {
      // Text on both sides of the byte, with bytes at and above 128 among it.
      for (std::size_t k = 0; k < text.size(); ++k)
        text[k] = static_cast<char>(k % 3 == 0 ? 0x80 + k : 'a' + k % 26);
      text[stop] = static_cast<char>(c);
      for (const std::size_t n : {stop, stop + 1, text.size()}) {
        const std::size_t expected = reference(text.data(), n);
        EXPECT_EQ(share_text_run(text.data(), n), expected) << c << " " << stop << " " << n;
        EXPECT_EQ(detail::share_text_run_scalar(text.data(), n), expected) << c << " " << stop << " " << n;
        if (platform::cpu_features().avx2) {
          EXPECT_EQ(detail::share_text_run_avx2(text.data(), n), expected) << c << " " << stop << " " << n;
        }
      }
    }
  }
}

}  // namespace
}  // namespace brak::engine
