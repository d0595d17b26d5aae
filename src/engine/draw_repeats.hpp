#pragma once

// The check that the values drawn in one call of generation (coefficients, then x values) are non-zero
// and distinct, at the default prime, and the table of used values of the sequential rule that only a
// repeat takes. Neither branches on, nor addresses memory by, a value itself: each value is known to
// them only by its keyed hash, of which 32 bits are declassified (as a sort key and a bit-map address).
//
// Why those bits may be seen: the hash is SipHash-2-4, a pseudo-random function, under a 128-bit key that
// no one outside the call knows. Without the key its outputs look like independent random words, so the
// bits declassified (for every value, the public x values included) say nothing about any value beyond
// which of them are equal, and that is public anyway (a repeat is redrawn in the open). The key is
// derived through the same function from the call's random coefficients, secret and uniform, which no
// one outside the call sees: finding it from hashes of known x values means searching 2^128 keys.
// Every table is wiped before it is freed, as it holds those hashes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>

#include "engine/declassify.hpp"
#include "engine/field_element.hpp"
#include "runtime/fatal_fault.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine::detail {

using RepeatsKey = std::array<std::uint64_t, 2>;

// The key of the check for a call whose coefficients are `coefficients`: SipHash-2-4 of them under a
// fixed key. (Without coefficients the key is fixed, and every value hashed is a public x.)
[[nodiscard]] RepeatsKey repeats_key(std::span<const FieldElement> coefficients);

// SipHash-2-4 under key of a value's 32 bytes (its four limbs, least significant first). Constant time.
[[nodiscard]] std::uint64_t repeats_hash(const RepeatsKey& key, const FieldElement& value);

// count words from the heap with no fill of their own (a large block comes as fresh pages from the
// kernel), wiped before they are freed.
template <class T>
class WipedWords {
 public:
  explicit WipedWords(std::size_t count)
      : count_(std::max<std::size_t>(count, 1)), words_(static_cast<T*>(std::malloc(count_ * sizeof(T)))) {
    if (words_ == nullptr) throw std::bad_alloc();
  }
  ~WipedWords() {
    secure_clear(words_, count_ * sizeof(T));
    std::free(words_);
  }
  WipedWords(const WipedWords&) = delete;
  WipedWords& operator=(const WipedWords&) = delete;

  [[nodiscard]] T* get() const { return words_; }
  T& operator[](std::size_t i) const { return words_[i]; }

 private:
  std::size_t count_;
  T* words_;
};

// Whether all values drawn in a call are non-zero and distinct, settled once after all draws. Each value
// is recorded in the order of drawing as the high 32 bits of its keyed hash, declassified, beside its
// ordinal: no address and no branch depends on a value itself. At the end the entries are sorted in place
// into a few parts by the hash's high bits, and each part is checked in bit maps small enough for the
// second-level cache (instead of one access to a random place of a large index per value); values are
// compared only when their hashes agree, as equal values' do. Reorders the entries: check once.
class DistinctValues {
 public:
  // expected: the number of values that the call records.
  DistinctValues(std::size_t expected, const RepeatsKey& key)
      : expected_(expected), key_(key), entries_(expected) {
    // An entry keeps 1 + its ordinal in 32 bits.
    if (expected >= 0xffffffffULL) fatal_fault("more values than the check of repeats can name");
  }

  // Records the next values in the order of drawing; notes whether one of them is 0.
  void record(std::span<const FieldElement> values) {
    if (count_ + values.size() > expected_) fatal_fault("more values than expected for the check of repeats");
    std::uint64_t zero = 0;
    for (const FieldElement& value : values) {
      zero |= field_is_zero(value);
      ++count_;
      entries_[count_ - 1] = (declassified(repeats_hash(key_, value)) & 0xffffffff00000000ULL) | count_;
    }
    zero_ |= zero;
  }

  // 1 when a value recorded is 0 or equal to another, else 0, without a branch on a value; value_at gives
  // the value of an ordinal, in the order of drawing.
  template <class ValueAt>
  [[nodiscard]] std::uint64_t repeated(ValueAt value_at) {
    const std::size_t n = count_;
    std::uint64_t* const entries = entries_.get();
    // Parts of about 16 384 entries, from the hash's high bits (within the share text bound at most about
    // 5 * 10^7 values: 12 bits of parts, apart from the 20 low bits of the maps).
    int part_bits = 0;
    while ((n >> part_bits) > 16384)
      ++part_bits;
    const std::size_t parts = std::size_t{1} << part_bits;
    const auto part_of = [part_bits](std::uint64_t e) {
      return part_bits == 0 ? std::size_t{0} : static_cast<std::size_t>(e >> (64 - part_bits));
    };
    WipedWords<std::size_t> ends(parts + 1);
    std::fill_n(ends.get(), parts + 1, std::size_t{0});
    for (std::size_t k = 0; k < n; ++k)
      ++ends[part_of(entries[k]) + 1];
    for (std::size_t b = 0; b < parts; ++b)
      ends[b + 1] += ends[b];
    // The entries into their parts in place: each taken entry is carried to the next free place of its
    // part, and the entry found there carried on, until one belongs where the cycle began. With few
    // parts each carry lands next to the last one into that part.
    {
      WipedWords<std::size_t> heads(parts);
      std::copy_n(ends.get(), parts, heads.get());
      for (std::size_t b = 0; b < parts; ++b) {
        while (heads[b] < ends[b + 1]) {
          std::uint64_t e = entries[heads[b]];
          for (std::size_t d = part_of(e); d != b; d = part_of(e))
            std::swap(e, entries[heads[d]++]);
          entries[heads[b]++] = e;
        }
      }
    }
    // Within a part, two bit maps of the hash's low bits find, without a branch, the bits that come up
    // more than once; only the few entries with such bits are then sorted and their equal hashes compared
    // by value. A map has at least 16 bits for each entry of a part (so at most about one entry in 16
    // shares its bit and is sorted), 32 for the full parts of a large call: at most 2^19 bits, 64 KiB,
    // small enough to come from the heap rather than from pages mapped and unmapped for it, and no more
    // than a small call needs, as it is cleared for every part.
    int map_bits = 6;
    while (map_bits < 19 && (std::size_t{1} << map_bits) < 16 * (n >> part_bits))
      ++map_bits;
    const std::size_t map_mask = (std::size_t{1} << map_bits) - 1;
    const std::size_t map_words = (std::size_t{1} << map_bits) / 64;
    WipedWords<std::uint64_t> seen(map_words);
    WipedWords<std::uint64_t> twice(map_words);
    SecretVector<std::uint64_t> pending;
    std::uint64_t repeated = zero_;
    for (std::size_t b = 0; b < parts; ++b) {
      std::fill_n(seen.get(), map_words, std::uint64_t{0});
      std::fill_n(twice.get(), map_words, std::uint64_t{0});
      for (std::size_t k = ends[b]; k < ends[b + 1]; ++k) {
        const auto bit = static_cast<std::size_t>(entries[k] >> 32) & map_mask;
        const std::uint64_t m = std::uint64_t{1} << (bit & 63);
        twice[bit >> 6] |= seen[bit >> 6] & m;
        seen[bit >> 6] |= m;
      }
      pending.clear();
      for (std::size_t k = ends[b]; k < ends[b + 1]; ++k) {
        const auto bit = static_cast<std::size_t>(entries[k] >> 32) & map_mask;
        if ((twice[bit >> 6] >> (bit & 63) & 1) != 0) pending.push_back(entries[k]);
      }
      std::sort(pending.begin(), pending.end());
      for (std::size_t i = 0; i < pending.size(); ++i) {
        for (std::size_t j = i + 1; j < pending.size() && pending[j] >> 32 == pending[i] >> 32; ++j) {
          repeated |= field_equal(value_at(static_cast<std::size_t>(pending[i] & 0xffffffffULL) - 1),
                                  value_at(static_cast<std::size_t>(pending[j] & 0xffffffffULL) - 1));
        }
      }
    }
    return repeated;
  }

 private:
  std::size_t expected_;
  RepeatsKey key_;
  WipedWords<std::uint64_t> entries_;  // the hash's high 32 bits, then 1 + the ordinal
  std::size_t count_ = 0;
  std::uint64_t zero_ = 0;
};

// The list of used values of the sequential rule (0 and every value kept so far), for the path that only
// a repeat takes: an open-addressing index over the values where they already live (value_at gives the
// value of an ordinal, in the order of keeping), under the keyed hash.
template <class ValueAt>
class UsedValues {
 public:
  UsedValues(std::size_t expected, const RepeatsKey& key, ValueAt value_at)
      : size_(expected + expected / 2 + 1), slots_(size_), key_(key), value_at_(std::move(value_at)) {
    std::fill_n(slots_.get(), size_, std::uint64_t{0});
  }

  // False when value is 0 or was kept before; otherwise records it (value_at must then give it as the
  // next ordinal).
  [[nodiscard]] bool accept(const FieldElement& value) {
    if (field_is_zero(value) != 0) return false;
    __extension__ using wide = unsigned __int128;
    const std::uint64_t h = declassified(repeats_hash(key_, value));
    const std::uint64_t tag = h & index_mask;
    std::size_t i = static_cast<std::size_t>((static_cast<wide>(h) * size_) >> 64);
    std::uint64_t repeated = 0;
    for (; slots_[i] != 0; i = i + 1 == size_ ? 0 : i + 1) {
      if (slots_[i] >> 32 == tag) repeated |= field_equal(value_at_((slots_[i] & index_mask) - 1), value);
    }
    if (repeated != 0) return false;
    if (count_ + 1 >= size_ || count_ >= index_mask - 1) {
      fatal_fault("more values than expected for the table of used values");
    }
    ++count_;
    slots_[i] = (tag << 32) | count_;
    return true;
  }

 private:
  static constexpr std::uint64_t index_mask = 0xffffffffULL;
  std::size_t size_;
  WipedWords<std::uint64_t> slots_;  // a tag above 1 + the ordinal of a value; 0 for a free slot
  RepeatsKey key_;
  std::uint64_t count_ = 0;
  ValueAt value_at_;
};

}  // namespace brak::engine::detail
