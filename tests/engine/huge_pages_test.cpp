#include "engine/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace brak::engine {
namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

TEST(HugePages, RoundsALargeBlockToWholeHugePagesWhereItAddsAtMostHalf) {
  struct Case {
    std::size_t size;
    std::size_t capacity;
  };
  const Case cases[] = {
      {0, 0},
      {65536, 65536},
      {2 * mib - 1, 2 * mib - 1},  // below the threshold
      {2 * mib, 2 * mib},          // the allocator's few bytes do not fit in 2 MiB, and 4 MiB would double it
      {3 * mib, 4 * mib - 64},
      {2883585, 4 * mib - 64},  // the line of a 1 MiB secret
      {4 * mib - 64, 4 * mib - 64},
      {4 * mib - 63, 4 * mib - 63},  // 6 MiB would add more than half
      {5 * mib, 6 * mib - 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(huge_page_capacity(c.size), c.capacity);
  }
}

TEST(HugePages, AdvisedBlocksKeepTheirBytes) {
  for (const std::size_t size : {std::size_t{4096}, 3 * mib, 5 * mib}) {
    std::string block;
    block.reserve(huge_page_capacity(size));
    advise_huge_block(block.data(), block.capacity());
    block.assign(size, 'x');
    advise_huge_pages(block.data(), block.size());
    EXPECT_EQ(block, std::string(size, 'x'));
  }
}

}  // namespace
}  // namespace brak::engine
