#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>

#include "runtime/secret_memory.hpp"

namespace brak::bigint {

using Word = std::uint32_t;
using DoubleWord = std::uint64_t;

// A magnitude in base 2^32, least significant word first: a growable word array that keeps up to
// inline_words words inside the object itself. The field's values (eight words) and their products
// (sixteen, plus a carry word) then never touch the heap; longer arrays move to heap storage and stay
// there. The interface is the part of std::vector that the algorithms use.
//
// The words may be secret (a share's pieces and coefficients are Integers), so the storage clears itself:
// a heap block is cleared whole before it is freed, when the array ends, grows into a new block or takes
// a short value, and the inline words are cleared when the array ends or is moved from.
class Digits {
 public:
  static constexpr std::size_t inline_words = 18;

  using value_type = Word;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Word&;
  using const_reference = const Word&;
  using pointer = Word*;
  using const_pointer = const Word*;
  using iterator = Word*;
  using const_iterator = const Word*;

  Digits() noexcept {}  // leaves the inline words uninitialized: size_ says none is in use
  explicit Digits(size_type n) { assign(n, 0); }
  Digits(size_type n, Word value) { assign(n, value); }
  template <std::forward_iterator It>
  Digits(It first, It last) {
    assign(first, last);
  }
  Digits(std::initializer_list<Word> words) { assign(words.begin(), words.end()); }

  Digits(const Digits& other) { copy_from(other); }
  Digits(Digits&& other) noexcept { take(other); }
  Digits& operator=(const Digits& other) {
    if (this != &other) copy_from(other);
    return *this;
  }
  Digits& operator=(Digits&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  Digits& operator=(std::initializer_list<Word> words) {
    assign(words.begin(), words.end());
    return *this;
  }
  ~Digits() {
    release();
    clear_inline();
  }

  [[nodiscard]] size_type size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] size_type capacity() const noexcept { return capacity_; }
  [[nodiscard]] Word* data() noexcept { return data_; }
  [[nodiscard]] const Word* data() const noexcept { return data_; }
  [[nodiscard]] iterator begin() noexcept { return data_; }
  [[nodiscard]] iterator end() noexcept { return data_ + size_; }
  [[nodiscard]] const_iterator begin() const noexcept { return data_; }
  [[nodiscard]] const_iterator end() const noexcept { return data_ + size_; }
  [[nodiscard]] Word& operator[](size_type i) noexcept { return data_[i]; }
  [[nodiscard]] const Word& operator[](size_type i) const noexcept { return data_[i]; }
  [[nodiscard]] Word& front() noexcept { return data_[0]; }
  [[nodiscard]] const Word& front() const noexcept { return data_[0]; }
  [[nodiscard]] Word& back() noexcept { return data_[size_ - 1]; }
  [[nodiscard]] const Word& back() const noexcept { return data_[size_ - 1]; }

  void reserve(size_type n) {
    if (n > capacity_) grow_to(n);
  }
  void clear() noexcept { size_ = 0; }
  void push_back(Word w) {
    if (size_ == capacity_) grow_to(2 * capacity_);
    data_[size_++] = w;
  }
  void pop_back() noexcept { --size_; }
  // New words are zero, or value.
  void resize(size_type n, Word value = 0) {
    reserve(n);
    if (n > size_) std::fill(data_ + size_, data_ + n, value);
    size_ = n;
  }
  // New words are left uninitialized, for a caller that writes all of them next.
  void resize_for_overwrite(size_type n) {
    reserve(n);
    size_ = n;
  }
  void assign(size_type n, Word value) {
    size_ = 0;
    resize(n, value);
  }
  // The range must not be part of this array.
  template <std::forward_iterator It>
  void assign(It first, It last) {
    const auto n = static_cast<size_type>(std::distance(first, last));
    size_ = 0;
    reserve(n);
    std::copy(first, last, data_);
    size_ = n;
  }
  // Inserts n copies of value before pos.
  iterator insert(const_iterator pos, size_type n, Word value) {
    const size_type at = open_gap(pos, n);
    std::fill(data_ + at, data_ + at + n, value);
    return data_ + at;
  }
  // Inserts the range before pos; the range must not be part of this array.
  template <std::forward_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const auto n = static_cast<size_type>(std::distance(first, last));
    const size_type at = open_gap(pos, n);
    std::copy(first, last, data_ + at);
    return data_ + at;
  }

  friend bool operator==(const Digits& a, const Digits& b) noexcept {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  [[nodiscard]] bool on_heap() const noexcept { return data_ != inline_; }

  void grow_to(size_type n) {
    n = std::max(n, inline_words);
    Word* grown = new Word[n];
    if (size_ != 0) std::memcpy(grown, data_, size_ * sizeof(Word));
    release();
    data_ = grown;
    capacity_ = n;
  }

  // Moves the words from pos up by n, growing the storage as needed; returns pos as an index.
  size_type open_gap(const_iterator pos, size_type n) {
    const auto at = static_cast<size_type>(pos - data_);
    reserve(size_ + n);
    std::memmove(data_ + at + n, data_ + at, (size_ - at) * sizeof(Word));
    size_ += n;
    return at;
  }

  void release() noexcept {
    if (on_heap()) {
      secure_clear(data_, capacity_ * sizeof(Word));
      delete[] data_;
    }
    data_ = inline_;
    capacity_ = inline_words;
  }

  // Out of line (digits.cpp): a fixed-size clear that the optimiser may not drop.
  void clear_inline() noexcept;

// The inline block is copied whole, words beyond the size included; g++ cannot see that those are never
// read and warns about copying them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  // Takes other's words and leaves it empty; this array must hold no heap storage.
  void take(Digits& other) noexcept {
    size_ = other.size_;
    if (other.on_heap()) {
      data_ = other.data_;
      capacity_ = other.capacity_;
      other.data_ = other.inline_;
      other.capacity_ = inline_words;
    } else {
      // the whole inline block, a fixed size the compiler copies in a few moves
      std::memcpy(inline_, other.inline_, sizeof inline_);
    }
    other.size_ = 0;
    other.clear_inline();
  }

  // A short array is copied as a whole inline block (every array holds at least inline_words words of
  // storage, so the read stays inside it); a longer one word by word.
  void copy_from(const Digits& other) {
    if (other.size_ <= inline_words) {
      if (on_heap()) release();
      std::memcpy(inline_, other.data_, sizeof inline_);
      size_ = other.size_;
    } else {
      assign(other.begin(), other.end());
    }
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

  Word* data_ = inline_;
  size_type size_ = 0;
  size_type capacity_ = inline_words;
  Word inline_[inline_words];
};

using WordSpan = std::span<const Word>;

// Drops zero words from the top until the top word is non-zero or the array is empty.
inline void shrink_tail_zeros(Digits& s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == 0)
    --n;
  s.resize(n);
}

}  // namespace brak::bigint
