#include "bigint/words/digits.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace brak::bigint {
namespace {

constexpr std::size_t inline_words = Digits::inline_words;

// Words 1, 2, ..., n: every position distinct, so a word copied to the wrong place shows.
Digits counting(std::size_t n, Word first = 1) {
  Digits d(n);
  std::iota(d.begin(), d.end(), first);
  return d;
}

std::vector<Word> counting_words(std::size_t n, Word first = 1) {
  std::vector<Word> w(n);
  std::iota(w.begin(), w.end(), first);
  return w;
}

// Heap storage shows as a capacity above the inline block: the heap is only taken for more words than
// that, and kept once taken.
bool on_heap(const Digits& d) {
  return d.capacity() > inline_words;
}

// Each row builds a value through a sequence of inline and heap transitions and names the words it must
// end with and where they must live. The sanitizer build runs the same table, where a read of freed or
// uninitialized storage, a double free or a leak fails the row.
TEST(Digits, InlineAndHeapTransitions) {
  struct Case {
    const char* name;
    std::function<Digits()> build;
    std::vector<Word> words;
    bool heap;
  };
  const std::size_t big = 3 * inline_words;
  const Case cases[] = {
      {"short copy assigned over a heap value",
       [&] {
         Digits d = counting(big);
         const Digits small = counting(3, 7);
         d = small;
         return d;
       },
       {7, 8, 9},
       false},
      {"short copy constructed from a value on the heap",
       [&] {
         Digits heap = counting(big);
         heap.resize(4);
         Digits copy(heap);
         return copy;
       },
       {1, 2, 3, 4},
       false},
      {"heap copy assigned over an inline value",
       [&] {
         Digits d = counting(2);
         const Digits source = counting(big);
         d = source;
         return d;
       },
       counting_words(big), true},
      {"heap copy assigned over a heap value",
       [&] {
         Digits d = counting(2 * big, 100);
         const Digits source = counting(big);
         d = source;
         return d;
       },
       counting_words(big), true},
      {"inline move construction",
       [&] {
         Digits source = counting(inline_words);
         Digits d(std::move(source));
         EXPECT_TRUE(source.empty());  // the moved-from state is part of the contract
         return d;
       },
       counting_words(inline_words), false},
      {"inline move assigned over a heap value",
       [&] {
         Digits d = counting(big);
         Digits source = counting(5, 40);
         d = std::move(source);
         EXPECT_TRUE(source.empty());
         return d;
       },
       counting_words(5, 40), false},
      {"heap move takes the block",
       [&] {
         Digits source = counting(big);
         const Word* block = source.data();
         Digits d(std::move(source));
         EXPECT_EQ(d.data(), block);
         EXPECT_TRUE(source.empty());
         EXPECT_FALSE(on_heap(source));
         source.push_back(9);  // a moved-from array is usable again
         EXPECT_EQ(source.size(), 1u);
         return d;
       },
       counting_words(big), true},
      {"copy self-assignment, inline",
       [&] {
         Digits d = counting(6);
         const Digits& alias = d;
         d = alias;
         return d;
       },
       counting_words(6), false},
      {"copy self-assignment, heap",
       [&] {
         Digits d = counting(big);
         const Digits& alias = d;
         d = alias;
         return d;
       },
       counting_words(big), true},
      {"move self-assignment",
       [&] {
         Digits d = counting(big);
         Digits& alias = d;
         d = std::move(alias);
         return d;
       },
       counting_words(big), true},
      {"insert at the front that grows out of the inline block",
       [&] {
         Digits d = counting(inline_words - 1);
         d.insert(d.begin(), 4, 0);
         return d;
       },
       [&] {
         std::vector<Word> w(4, 0);
         const std::vector<Word> rest = counting_words(inline_words - 1);
         w.insert(w.end(), rest.begin(), rest.end());
         return w;
       }(),
       true},
      {"insert of a range in the middle that grows",
       [&] {
         Digits d = counting(inline_words);
         const std::vector<Word> extra = {90, 91, 92};
         d.insert(d.begin() + 2, extra.begin(), extra.end());
         return d;
       },
       [&] {
         std::vector<Word> w = counting_words(inline_words);
         w.insert(w.begin() + 2, {90, 91, 92});
         return w;
       }(),
       true},
      {"push_back past the inline block",
       [&] {
         Digits d = counting(inline_words);
         d.push_back(inline_words + 1);
         return d;
       },
       counting_words(inline_words + 1), true},
      {"shrink keeps the heap block and the low words",
       [&] {
         Digits d = counting(big);
         d.resize(3);
         d.pop_back();
         return d;
       },
       {1, 2},
       true},
      {"shrink to nothing, then grow with zeros",
       [&] {
         Digits d = counting(big);
         d.clear();
         d.resize(big + 1);
         return d;
       },
       std::vector<Word>(big + 1, 0), true},
      {"shrink_tail_zeros on an inline value",
       [&] {
         Digits d = {5, 0, 6, 0, 0};
         shrink_tail_zeros(d);
         return d;
       },
       {5, 0, 6},
       false},
      {"assign a long range over a short value, then a short one",
       [&] {
         Digits d = counting(2);
         const std::vector<Word> words = counting_words(big, 3);
         d.assign(words.begin(), words.end());
         d.assign(std::size_t{2}, Word{8});
         return d;
       },
       {8, 8},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Digits d = c.build();
    EXPECT_EQ(std::vector<Word>(d.begin(), d.end()), c.words);
    EXPECT_EQ(on_heap(d), c.heap);
  }
}

// True when one of the words first, first + 1, ..., first + n - 1 appears in the bytes at any offset.
bool holds_any_word(const unsigned char* bytes, std::size_t size, Word first, std::size_t n) {
  for (std::size_t at = 0; at + sizeof(Word) <= size; ++at) {
    Word w;
    std::memcpy(&w, bytes + at, sizeof w);
    if (w - first < n) return true;
  }
  return false;
}

// Integer words may be secret: an array that ends, or is moved from, leaves none of its inline words in
// the object's storage. (A heap block is cleared before it is freed, which no test can read afterwards.)
TEST(Digits, ClearsInlineWordsWhenDestroyedOrMovedFrom) {
  constexpr Word secret = 0xA5A50001;
  alignas(Digits) unsigned char storage[sizeof(Digits)];
  auto* ended = new (storage) Digits(counting(inline_words, secret));
  ASSERT_TRUE(holds_any_word(storage, sizeof storage, secret, inline_words));
  ended->~Digits();
  EXPECT_FALSE(holds_any_word(storage, sizeof storage, secret, inline_words));

  // an inline value that moved to the heap keeps its old inline words until it ends
  auto* grown = new (storage) Digits(counting(inline_words, secret));
  grown->push_back(1);
  grown->~Digits();
  EXPECT_FALSE(holds_any_word(storage, sizeof storage, secret, inline_words));

  Digits source = counting(5, secret);
  Digits target(std::move(source));
  EXPECT_FALSE(holds_any_word(reinterpret_cast<const unsigned char*>(&source), sizeof source, secret, 5));
  Digits assigned;
  assigned = std::move(target);
  EXPECT_FALSE(holds_any_word(reinterpret_cast<const unsigned char*>(&target), sizeof target, secret, 5));
  EXPECT_EQ(assigned, counting(5, secret));
}

TEST(Digits, EqualityComparesLengthAndWords) {
  EXPECT_EQ(counting(4), counting(4));
  EXPECT_NE(counting(4), counting(5));
  EXPECT_NE(counting(4), counting(4, 2));
  Digits heap = counting(3 * inline_words);
  heap.resize(4);
  EXPECT_EQ(heap, counting(4));  // storage does not matter
  EXPECT_EQ(Digits{}, Digits(std::size_t{0}));
}

}  // namespace
}  // namespace brak::bigint
