#pragma once

#include <cstddef>
#include <span>

#include "bigint/words/digits.hpp"
#include "bigint/words/scratch.hpp"

namespace brak::bigint {

// In the word forms out is the caller's result, exactly length x + length y words, not sharing storage
// with x or y; it receives the whole product, high zero words included. Operands may have high zero
// words and may be empty. scratch must hold multiply_scratch_words(longer operand) words beyond those in
// use.

// Picks schoolbook, Karatsuba or Toom-3 by the longer operand's length (see thresholds.hpp); every partial
// product comes back here. Returns the product's length without high zero words.
std::size_t multiply_words(std::span<Word> out, WordSpan x, WordSpan y, WordScratch& scratch);

// Words of scratch that multiply_words, or any of the algorithms called directly, may use at once for a
// longer operand of n words. Each level of recursion takes at most 4n + 32 words and hands on operands of
// at most n / 2 + 2 words, which gives a bound of about 8n without looking at the thresholds.
[[nodiscard]] std::size_t multiply_scratch_words(std::size_t n);

// The base cases shared by the recursive multiplications: an empty operand, an x shorter than y (handed
// back to multiply_words with the operands swapped) and a one-word y. Returns true when it has produced
// the product in out; otherwise x is at least as long as y and y has two words or more.
[[nodiscard]] bool found_multiplication_base_case(std::span<Word> out, WordSpan x, WordSpan y,
                                                  WordScratch& scratch);

// out = x times the one word d, over length x + 1 words.
void multiply_words_by_word(std::span<Word> out, WordSpan x, Word d);

// Array forms: s is the caller's result array, not sharing storage with x or y; on return it holds the
// product, trimmed.

// multiply_words with a scratch area of its own (the same choice of algorithm, made in one place).
void multiply_digit_array(WordSpan x, WordSpan y, Digits& s);

// x times the one word d.
void multiply_array_by_digit(WordSpan x, Word d, Digits& s);

// Runs one of the word-form algorithms as an array form, with a scratch area of its own, so that each
// algorithm can be called alone on the same operands.
using WordMultiplier = void (*)(std::span<Word>, WordSpan, WordSpan, WordScratch&);
void multiply_digit_array_with(WordMultiplier multiply, WordSpan x, WordSpan y, Digits& s);

}  // namespace brak::bigint
