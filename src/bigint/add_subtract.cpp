/*
 * Adds and subtracts magnitudes held as 32-bit words, lowest word first, using 64-bit steps to
 * catch each carry or borrow. Both subtractions and the in-place addition run through two helpers
 * that cover the second operand's words, then ripple what is left upward. A final carry becomes a
 * new top word; a final borrow means the result would be negative and goes to fatal_fault.
 */
#include "bigint/add_subtract.hpp"

#include <algorithm>

#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

namespace {

// Adds t into s[0, t.size()) and propagates the carry up to s's top; returns the carry out of the top.
Word add_into(Word* s, std::size_t s_len, WordSpan t) {
  DoubleWord carry = 0;
  std::size_t i = 0;
  // Requires s_len >= t.size(); this loop does not check it.
  for (; i < t.size(); ++i) {
    const DoubleWord sum = DoubleWord{s[i]} + t[i] + carry;
    s[i] = static_cast<Word>(sum);
    carry = sum >> 32;
  }
  for (; carry != 0 && i < s_len; ++i) {
    s[i] += 1;
    // Only 0xFFFFFFFF wraps to 0 and carries on.
    carry = s[i] == 0 ? 1 : 0;
  }
  return static_cast<Word>(carry);
}

// Subtracts t from s[0, t.size()) and propagates the borrow up; returns the borrow out of the top.
Word subtract_from(Word* s, std::size_t s_len, WordSpan t) {
  Word borrow = 0;
  std::size_t i = 0;
  for (; i < t.size(); ++i) {
    const DoubleWord diff = DoubleWord{s[i]} - t[i] - borrow;
    s[i] = static_cast<Word>(diff);
    // A negative difference wraps modulo 2^64, setting bit 32: 0 - 1 stores 0xFFFFFFFF and borrows
    // 1.
    borrow = static_cast<Word>((diff >> 32) & 1);
  }
  for (; borrow != 0 && i < s_len; ++i) {
    // Tested before the decrement, since only a zero word borrows again.
    borrow = s[i] == 0 ? 1 : 0;
    s[i] -= 1;
  }
  return borrow;
}

}  // namespace

void add_digit_array(WordSpan x, WordSpan y, Digits& s) {
  if (x.size() < y.size()) std::swap(x, y);
  // x is the longer operand
  s.resize(x.size() + 1);
  DoubleWord carry = 0;
  std::size_t i = 0;
  for (; i < y.size(); ++i) {
    const DoubleWord sum = DoubleWord{x[i]} + y[i] + carry;
    s[i] = static_cast<Word>(sum);
    carry = sum >> 32;
  }
  for (; i < x.size(); ++i) {
    const DoubleWord sum = DoubleWord{x[i]} + carry;
    s[i] = static_cast<Word>(sum);
    carry = sum >> 32;
  }
  s[i] = static_cast<Word>(carry);
  if (carry == 0) s.pop_back();
}

void subtract_digit_array(WordSpan x, WordSpan y, Digits& s) {
  if (y.size() > x.size()) fatal_fault("math.big: subtraction of a larger magnitude");
  s.assign(x.begin(), x.end());
  // With equal lengths, only the final borrow shows that y was larger.
  if (subtract_from(s.data(), s.size(), y) != 0) fatal_fault("math.big: subtraction of a larger magnitude");
  shrink_tail_zeros(s);
}

void add_in_place(Digits& s, WordSpan t) {
  if (s.size() < t.size()) s.resize(t.size(), 0);
  const Word carry = add_into(s.data(), s.size(), t);
  if (carry != 0) s.push_back(carry);
}

void subtract_in_place(Digits& s, WordSpan t) {
  // High zero words in t must not make it count as longer than s.
  const WordSpan tt = trimmed(t);
  if (tt.size() > s.size() || subtract_from(s.data(), s.size(), tt) != 0) {
    fatal_fault("math.big: subtraction of a larger magnitude");
  }
  shrink_tail_zeros(s);
}

void left_shift_digits_in_place(Digits& s, std::size_t n) {
  if (s.empty() || n == 0) return;
  s.insert(s.begin(), n, 0);
}

}  // namespace brak::bigint
