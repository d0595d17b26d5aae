#pragma once

// The check that the values drawn in one call of generation (coefficients, then x values) are non-zero
// and distinct, at the default prime, and the table of used values of the sequential rule that only a
// repeat takes. Neither branches on, nor addresses memory by, a value itself: each value is known to
// them only by its keyed hash, of which 32 bits are declassified (as a sort key and a bit-map address).
//
// Why those bits may be seen: the hash is SipHash-2-4, a pseudo-random function, under a 128-bit key
// drawn from the call's random stream right after the values it checks, so the key is independent of
// every value and no one outside the call knows it. Without the key its outputs look like independent
// random words, so the bits declassified (for every value, the public x values included) say nothing
// about any value beyond which of them are equal, and that is public anyway (a repeat is redrawn in the
// open). The values are first folded to 64-bit fingerprints (SipHash under a fixed key, kept secret and
// never declassified) as they are drawn, and the call's key is applied to the fingerprints once it is
// drawn; equal values have equal fingerprints, and two values whose fingerprints agree by chance are
// told apart by comparing them, so the fold changes nothing but the work. Only a stream that ends right
// after the values (a caller's fill, never the run's keystream once keyed) leaves the key to be derived
// from the secret random coefficients, as a pseudo-random function of them that no one outside the
// call sees. Every table is wiped before it is freed, as it holds fingerprints and hashes.

#include <algorithm>
#include <array>
#include <atomic>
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

inline constexpr std::size_t repeats_key_bytes = 16;

// The key of the check from 16 bytes of the call's stream, taken right after the values it checks (two
// words, least significant byte first).
[[nodiscard]] RepeatsKey repeats_key_of(std::span<const std::uint8_t, repeats_key_bytes> bytes);

// The key for a stream that ends right after the values: SipHash-2-4 of the coefficients under a fixed
// key. (Without coefficients the key is fixed, and every value hashed is a public x.)
[[nodiscard]] RepeatsKey repeats_key(std::span<const FieldElement> coefficients);

// SipHash-2-4 under key of a value's 32 bytes (its four limbs, least significant first). Constant time.
[[nodiscard]] std::uint64_t repeats_hash(const RepeatsKey& key, const FieldElement& value);

// A value's fingerprint, before the call's key is known: repeats_hash under a fixed key. Secret.
[[nodiscard]] std::uint64_t repeats_fingerprint(const FieldElement& value);

// SipHash-2-4 under key of a fingerprint's 8 bytes (least significant first). Constant time.
[[nodiscard]] std::uint64_t repeats_hash_word(const RepeatsKey& key, std::uint64_t word);

// Told the key of every check of repeats, so that a test can see where it comes from; never set outside
// tests.
inline std::atomic<void (*)(const RepeatsKey&)> repeats_key_seen{nullptr};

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
// is recorded in the order of drawing as its fingerprint; once the call's key is drawn, each entry
// becomes the high 32 bits of the fingerprint's keyed hash, declassified, beside its ordinal: no address
// and no branch depends on a value itself. At the end the entries are sorted in place
// into a few parts by the hash's high bits, and each part is checked in bit maps small enough for the
// second-level cache (instead of one access to a random place of a large index per value); values are
// compared only when their hashes agree, as equal values' do. Reorders the entries: check once.
class DistinctValues {
 public:
  // expected: the number of values that the call records.
  explicit DistinctValues(std::size_t expected) : expected_(expected), entries_(expected) {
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
      entries_[count_ - 1] = repeats_fingerprint(value);
    }
    zero_ |= zero;
  }

  // 1 when a value recorded is 0 or equal to another, else 0, without a branch on a value; key is the
  // call's key, value_at gives the value of an ordinal, in the order of drawing.
  template <class ValueAt>
  [[nodiscard]] std::uint64_t repeated(const RepeatsKey& key, ValueAt value_at) {
    const std::size_t n = count_;
    std::uint64_t* const entries = entries_.get();
    for (std::size_t k = 0; k < n; ++k)
      entries[k] = (declassified(repeats_hash_word(key, entries[k])) & 0xffffffff00000000ULL) | (k + 1);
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
  // Fingerprints until the check, then the keyed hash's high 32 bits above 1 + the ordinal.
  WipedWords<std::uint64_t> entries_;
  std::size_t count_ = 0;
  std::uint64_t zero_ = 0;
};

// The list of used values of the sequential rule (0 and every value kept so far), for the path that only
// a repeat takes: an open-addressing index over the values where they already live (value_at gives the
// value of an ordinal, in the order of keeping), under the keyed hash. Its key is the check's, whose bytes
// the first draw past the checked values takes again as the start of a value: this path is taken only
// when the stream gave a zero or a repeat of a 256-bit value, which the run's keystream does with a
// chance below 2^-200, so a key that is part of a value meets only a caller's fill that gives such values.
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
