#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/chunk.hpp"
#include "engine/declassify.hpp"
#include "engine/default_field.hpp"
#include "engine/field_codec.hpp"
#include "engine/field_element.hpp"
#include "engine/field_many.hpp"
#include "engine/field_mulx_inline.hpp"
#include "engine/huge_pages.hpp"
#include "engine/share_text.hpp"
#include "runtime/fatal_fault.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine::detail {

namespace {

using u64 = std::uint64_t;
__extension__ using u128 = unsigned __int128;

// p - 1, the first value that a draw of random (a value in [0, p - 1)) rejects.
constexpr FieldElement p_minus_one{
    {0xffffffffffffff42ULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL}};

// The one place where this path reads random bytes. A draw of random at the default prime is int_big over
// the bound p - 1: 32 bytes read big-endian with no bit masked (p - 2 has 256 bits), kept when at most
// p - 2, drawn again otherwise. Whether a candidate is kept is declassified: it says only that a value
// thrown away was at least p - 1.
Result<FieldElement> draw_field(platform::RandomSource& source) {
  std::array<std::uint8_t, 32> bytes{};
  for (;;) {
    if (auto filled = platform::read_into(source, bytes); !filled) return std::unexpected(filled.error());
    std::uint64_t at_or_above_p = 0;
    const FieldElement candidate = field_from_bytes(bytes, &at_or_above_p);
    const u64 rejected = at_or_above_p | field_equal(candidate, p_minus_one);
    if (declassified(rejected) == 0) {
      secure_clear(bytes.data(), bytes.size());
      return candidate;
    }
  }
}

// Piece i of the secret as an element, the last piece filled up with zero bytes at its end as split
// does; not_below (1 or 0) says whether its 32 bytes were at or above p. Constant time in the bytes.
FieldElement load_piece(std::string_view secret, std::size_t i, std::uint64_t& not_below) {
  std::array<std::uint8_t, piece_bytes> bytes{};
  const std::string_view piece = secret.substr(i * piece_bytes, piece_bytes);
  std::copy(piece.begin(), piece.end(), bytes.begin());
  const FieldElement value = field_from_bytes(bytes, &not_below);
  secure_clear(bytes.data(), bytes.size());
  return value;
}

// The key of the keyed hash of used values, made of the call's random coefficients: uniform secret values
// that nothing outside the call sees. (Without coefficients the key is fixed, and every value hashed is a
// public x.)
std::array<u64, 4> hash_key(std::span<const FieldElement> coefficients) {
  std::array<u64, 4> key = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL,
                            0x082efa98ec4e6c89ULL};
  for (const FieldElement& c : coefficients) {
    for (std::size_t i = 0; i < 4; ++i) {
      const u128 product = static_cast<u128>(key[i] ^ c.limbs[i]) * 0x9e3779b97f4a7c15ULL;
      key[i] = static_cast<u64>(product) ^ static_cast<u64>(product >> 64) ^ c.limbs[(i + 1) & 3];
    }
  }
  return key;
}

// The keyed hash of a value: equal values have equal hashes; only the hash is declassified.
[[gnu::always_inline]] inline u64 keyed_hash(const std::array<u64, 4>& key, const FieldElement& v) {
  const u128 a = static_cast<u128>(v.limbs[0] ^ key[0]) * (v.limbs[1] ^ key[1] ^ 1);
  const u128 b = static_cast<u128>(v.limbs[2] ^ key[2]) * (v.limbs[3] ^ key[3] ^ 1);
  u64 h = static_cast<u64>(a >> 64) ^ static_cast<u64>(b) ^ (static_cast<u64>(b >> 64) + static_cast<u64>(a));
  h = (h ^ (h >> 31)) * 0xff51afd7ed558ccdULL;
  h ^= h >> 29;
  return h;
}

struct FreeWords {
  void operator()(void* p) const { std::free(p); }
};

// Allocates count words with no fill of its own (a large block comes as fresh pages from the kernel).
template <class T>
std::unique_ptr<T[], FreeWords> words_of(std::size_t count) {
  auto* p = static_cast<T*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(T)));
  if (p == nullptr) throw std::bad_alloc();
  return std::unique_ptr<T[], FreeWords>(p);
}

// Whether all values drawn in a call are non-zero and distinct, settled once after all draws. Each value
// is recorded in the order of drawing as the high 32 bits of its keyed hash, declassified, beside its
// ordinal: no address and no branch depends on a value itself. At the end the entries are sorted in place
// into a few parts by the hash's high bits, and each part is checked in bit maps small enough for the
// second-level cache (instead of one access to a random place of a large index per value); values are
// compared only when their hashes agree, as equal values' do. Reorders the entries: check once.
class DistinctValues {
 public:
  // expected: the number of values that the call records.
  DistinctValues(std::size_t expected, const std::array<u64, 4>& key)
      : expected_(expected), key_(key), entries_(words_of<u64>(expected)) {
    // An entry keeps 1 + its ordinal in 32 bits.
    if (expected >= 0xffffffffULL) fatal_fault("more values than the check of repeats can name");
  }

  // Records the next values in the order of drawing; notes whether one of them is 0.
  void record(std::span<const FieldElement> values) {
    if (count_ + values.size() > expected_) fatal_fault("more values than expected for the check of repeats");
    u64 zero = 0;
    for (const FieldElement& value : values) {
      zero |= field_is_zero(value);
      ++count_;
      entries_[count_ - 1] = (declassified(keyed_hash(key_, value)) & 0xffffffff00000000ULL) | count_;
    }
    zero_ |= zero;
  }

  // 1 when a value recorded is 0 or equal to another, else 0, without a branch on a value; value_at gives
  // the value of an ordinal, in the order of drawing.
  template <class ValueAt>
  [[nodiscard]] u64 repeated(ValueAt value_at) {
    const std::size_t n = count_;
    u64* const entries = entries_.get();
    // Parts of about 16 384 entries, from the hash's high bits (within the share text bound at most about
    // 5 * 10^7 values: 12 bits of parts, apart from the 20 low bits of the maps).
    int part_bits = 0;
    while ((n >> part_bits) > 16384)
      ++part_bits;
    const std::size_t parts = std::size_t{1} << part_bits;
    const auto part_of = [part_bits](u64 e) {
      return part_bits == 0 ? std::size_t{0} : static_cast<std::size_t>(e >> (64 - part_bits));
    };
    auto ends = words_of<std::size_t>(parts + 1);
    std::fill_n(ends.get(), parts + 1, std::size_t{0});
    for (std::size_t k = 0; k < n; ++k)
      ++ends[part_of(entries[k]) + 1];
    for (std::size_t b = 0; b < parts; ++b)
      ends[b + 1] += ends[b];
    // The entries into their parts in place: each taken entry is carried to the next free place of its
    // part, and the entry found there carried on, until one belongs where the cycle began. With few
    // parts each carry lands next to the last one into that part.
    {
      auto heads = words_of<std::size_t>(parts);
      std::copy_n(ends.get(), parts, heads.get());
      for (std::size_t b = 0; b < parts; ++b) {
        while (heads[b] < ends[b + 1]) {
          u64 e = entries[heads[b]];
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
    auto seen = words_of<u64>(map_words);
    auto twice = words_of<u64>(map_words);
    std::vector<u64> pending;
    u64 repeated = zero_;
    for (std::size_t b = 0; b < parts; ++b) {
      std::fill_n(seen.get(), map_words, u64{0});
      std::fill_n(twice.get(), map_words, u64{0});
      for (std::size_t k = ends[b]; k < ends[b + 1]; ++k) {
        const auto bit = static_cast<std::size_t>(entries[k] >> 32) & map_mask;
        const u64 m = u64{1} << (bit & 63);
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
  std::array<u64, 4> key_;
  std::unique_ptr<u64[], FreeWords> entries_;  // the hash's high 32 bits, then 1 + the ordinal
  std::size_t count_ = 0;
  u64 zero_ = 0;
};

// The list of used values of the sequential rule (0 and every value kept so far), for the path that only
// a repeat takes: an open-addressing index over the values where they already live (value_at gives the
// value of an ordinal, in the order of keeping), under the keyed hash.
template <class ValueAt>
class UsedValues {
 public:
  UsedValues(std::size_t expected, const std::array<u64, 4>& key, ValueAt value_at)
      : size_(expected + expected / 2 + 1),
        slots_(static_cast<u64*>(std::calloc(size_, sizeof(u64)))),
        key_(key),
        value_at_(std::move(value_at)) {
    if (slots_ == nullptr) throw std::bad_alloc();
  }

  // False when value is 0 or was kept before; otherwise records it (value_at must then give it as the
  // next ordinal).
  [[nodiscard]] bool accept(const FieldElement& value) {
    if (field_is_zero(value) != 0) return false;
    const u64 h = declassified(keyed_hash(key_, value));
    const u64 tag = h & index_mask;
    std::size_t i = static_cast<std::size_t>((static_cast<u128>(h) * size_) >> 64);
    u64 repeated = 0;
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
  static constexpr u64 index_mask = 0xffffffffULL;
  std::size_t size_;
  std::unique_ptr<u64[], FreeWords> slots_;  // a tag above 1 + the ordinal of a value; 0 for a free slot
  std::array<u64, 4> key_;
  u64 count_ = 0;
  ValueAt value_at_;
};

// Fills out with draws of random, in order, as that many calls of draw_field would: the bytes are read a
// batch at a time, and a rejected candidate is dropped and made up for by the next batch.
Status draw_fields(platform::RandomSource& source, std::span<FieldElement> out) {
  constexpr std::size_t batch = 128;
  std::array<std::uint8_t, batch * 32> bytes;
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t want = std::min(batch, out.size() - done);
    const std::span<std::uint8_t> taken = std::span(bytes).first(want * 32);
    if (auto filled = platform::read_units(source, taken, 32); !filled) {
      clear_field(out.first(done));
      return filled;
    }
    // A candidate is rejected exactly when it is at least p - 1 = 2^256 - 190, that is, when adding 190
    // carries out of 2^256; a kept one is below p as it stands.
    for (std::size_t k = 0; k < want; ++k) {
      FieldElement candidate;
      for (std::size_t i = 0; i < 4; ++i) {
        u64 limb;
        std::memcpy(&limb, bytes.data() + 32 * k + 8 * (3 - i), sizeof limb);
        candidate.limbs[i] = __builtin_bswap64(limb);
      }
      field_inline::Carry carry;
      static_cast<void>(field_inline::add_limbs(candidate, FieldElement{{field_fold + 1, 0, 0, 0}}, carry));
      out[done] = candidate;
      done += 1 - declassified(static_cast<u64>(carry));
    }
    secure_clear(taken);
  }
  return {};
}

// Horner's rule on `lanes` pieces side by side, pieces [j, j + lanes) at their own x values (piece j's
// coefficient of x^k at j * degree + k - 1). The sums and products before the last stay below 2^256 but
// are not made canonical (the product takes any such operand, and the coefficients are canonical); the
// last ones are, so each value is exactly the canonical one. The chains of different pieces are
// interleaved, so that one product's latency is spent on the others. Constant time: the same products
// and sums for every value.
template <bool mulx, std::size_t lanes>
[[gnu::always_inline]] inline void evaluate(const FieldElement* pieces, const FieldElement* coefficients,
                                            std::size_t degree, const FieldElement* xs, FieldElement* ys) {
  if (degree == 0) {
    for (std::size_t l = 0; l < lanes; ++l)
      ys[l] = pieces[l];
    return;
  }
  for (std::size_t l = 0; l < lanes; ++l)
    ys[l] = coefficients[l * degree + degree - 1];
  for (std::size_t k = degree - 1; k-- > 0;) {
    for (std::size_t l = 0; l < lanes; ++l)
      ys[l] = field_inline::add_partly(field_inline::mul<mulx, false>(ys[l], xs[l]),
                                       coefficients[l * degree + k]);
  }
  for (std::size_t l = 0; l < lanes; ++l)
    ys[l] = field_inline::add(field_inline::mul<mulx>(ys[l], xs[l]), pieces[l]);
}

// Pieces evaluated side by side.
constexpr std::size_t horner_lanes = 4;

// Chunks of a line encoded before they are read back, while they are in the first-level cache.
constexpr std::size_t check_run = 32;

// Writes chunks [begin, end) of one line (for piece j, x_j and the value at it of piece j's polynomial)
// and reads each run of chunks back as the field test of is_valid_share does: 1 when every field passes,
// else 0. Nothing is written outside the range's chunks.
template <bool mulx>
u64 write_chunks(char* text, std::span<const FieldElement> pieces, std::span<const FieldElement> coefficients,
                 std::span<const FieldElement> xs, std::size_t degree, std::size_t begin, std::size_t end,
                 bool ifma) {
  u64 valid = 1;
  // Overwritten for every run of chunks and cleared once at the end (a clear of a few words for each
  // group cost a tenth of this loop).
  std::array<FieldElement, check_run> ys;
  for (std::size_t from = begin; from < end; from += check_run) {
    const std::size_t to = std::min(end, from + check_run);
    std::size_t j = from;
    // Eight pieces at once where the processor has IFMA; the rest four or one at a time.
    if (ifma && degree > 0) {
      const std::size_t groups = (to - from) / 8;
      field_horner_eights(pieces.data() + from, coefficients.data() + from * degree, degree, xs.data() + from,
                          ys.data(), groups);
      j += 8 * groups;
    }
    while (j < to) {
      if (j + horner_lanes <= to) {
        evaluate<mulx, horner_lanes>(pieces.data() + j, coefficients.data() + j * degree, degree,
                                     xs.data() + j, ys.data() + (j - from));
        j += horner_lanes;
      } else {
        evaluate<mulx, 1>(pieces.data() + j, coefficients.data() + j * degree, degree, xs.data() + j,
                          ys.data() + (j - from));
        ++j;
      }
    }
    for (j = from; j < to; ++j) {
      char* chunk = text + j * chunk_width;
      field_encode_ahead(xs[j], chunk);
      if (j + 1 < end) {
        field_encode_ahead(ys[j - from], chunk + field_width);
      } else {
        field_encode(ys[j - from], std::span<char, 44>(chunk + field_width, field_width));
      }
    }
    valid &= fields_valid(std::string_view(text + from * chunk_width, (to - from) * chunk_width));
  }
  clear_field(ys);
  return valid;
}

// One range of chunks of a line, for a thread of its own.
struct ChunkRange {
  char* text;
  std::span<const FieldElement> pieces;
  std::span<const FieldElement> coefficients;
  std::span<const FieldElement> xs;
  std::size_t degree;
  std::size_t begin;
  std::size_t end;
  bool mulx;
  bool ifma;
  u64 valid;
};

void write_range(ChunkRange& range) {
  range.valid = range.mulx ? write_chunks<true>(range.text, range.pieces, range.coefficients, range.xs,
                                                range.degree, range.begin, range.end, range.ifma)
                           : write_chunks<false>(range.text, range.pieces, range.coefficients, range.xs,
                                                 range.degree, range.begin, range.end, range.ifma);
}

void* write_range_thread(void* range) {
  write_range(*static_cast<ChunkRange*>(range));
  return nullptr;
}

// From this many pieces a line, its chunks are shared among threads: Horner's rule, the encoding and the
// check are most of gen's work there, and starting and joining a thread costs about 75 us.
constexpr std::size_t parallel_pieces = 16384;
constexpr std::size_t pieces_per_writer = 8192;
constexpr std::size_t most_writers = 4;

// The threads that write the chunks of a large line. Their stacks hold y values and whatever else of the
// polynomials the compiler spills, so they are the program's own: mapped here with a guard page below
// each, locked, and cleared before they are unmapped. A thread or stack that cannot be had leaves its
// range to the calling thread; the lines are the same however they are shared.
class ChunkWriters {
 public:
  explicit ChunkWriters(std::size_t pieces) {
    // The processor count is asked for only when threads may pay: it reads a file of the kernel.
    if (pieces < parallel_pieces) return;
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t wanted = std::min({most_writers, std::size_t{hardware}, pieces / pieces_per_writer});
    if (wanted <= 1) return;
    const std::size_t span = (wanted - 1) * (stack_bytes + guard_bytes);
    void* mapped =
        ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) return;
    mapping_ = static_cast<char*>(mapped);
    span_ = span;
    for (std::size_t t = 0; t + 1 < wanted; ++t) {
      char* guard = mapping_ + t * (stack_bytes + guard_bytes);
      char* stack = guard + guard_bytes;
      if (::mprotect(guard, guard_bytes, PROT_NONE) != 0 || ::mlock(stack, stack_bytes) != 0) break;
      stacks_.push_back(stack);
    }
  }

  ~ChunkWriters() {
    if (mapping_ == nullptr) return;
    for (char* stack : stacks_) {
      secure_clear(stack, stack_bytes);
      (void)::munlock(stack, stack_bytes);
    }
    (void)::munmap(mapping_, span_);
  }

  ChunkWriters(const ChunkWriters&) = delete;
  ChunkWriters& operator=(const ChunkWriters&) = delete;

  // Writes all chunks of a line, the first range on this thread: 1 when every field passes the check.
  u64 write(ChunkRange whole) {
    const std::size_t count = whole.end;
    const std::size_t ranges = stacks_.size() + 1;
    if (ranges == 1) {
      write_range(whole);
      return whole.valid;
    }
    const std::size_t step = (count + ranges - 1) / ranges;
    std::array<ChunkRange, most_writers> parts{};
    std::array<pthread_t, most_writers> threads{};
    std::array<bool, most_writers> started{};
    for (std::size_t r = 0; r < ranges; ++r) {
      parts[r] = whole;
      parts[r].begin = std::min(count, r * step);
      parts[r].end = std::min(count, (r + 1) * step);
    }
    for (std::size_t r = 1; r < ranges; ++r) {
      pthread_attr_t attributes;
      if (::pthread_attr_init(&attributes) != 0) continue;
      started[r] = ::pthread_attr_setstack(&attributes, stacks_[r - 1], stack_bytes) == 0 &&
                   ::pthread_create(&threads[r], &attributes, write_range_thread, &parts[r]) == 0;
      (void)::pthread_attr_destroy(&attributes);
    }
    write_range(parts[0]);
    u64 valid = parts[0].valid;
    for (std::size_t r = 1; r < ranges; ++r) {
      if (started[r]) {
        (void)::pthread_join(threads[r], nullptr);
      } else {
        write_range(parts[r]);
      }
      valid &= parts[r].valid;
    }
    return valid;
  }

 private:
  static constexpr std::size_t stack_bytes = std::size_t{128} << 10;
  static constexpr std::size_t guard_bytes = std::size_t{4} << 10;

  char* mapping_ = nullptr;
  std::size_t span_ = 0;
  std::vector<char*> stacks_;
};

// A new line of `size` characters written by write, with no zero fill before (huge pages first for a
// large one); valid gets write's answer.
template <class Write>
std::string make_line(std::size_t size, u64& valid, Write write) {
  std::string line;
  line.reserve(huge_page_capacity(size));
  advise_huge_block(line.data(), line.capacity());
  line.resize_and_overwrite(size, [&](char* text, std::size_t n) {
    valid = write(text);
    return n;
  });
  return line;
}

}  // namespace

std::optional<std::size_t> first_piece_not_below_prime(std::string_view secret) {
  const std::size_t pieces = (secret.size() + piece_bytes - 1) / piece_bytes;
  u64 any = 0;
  for (std::size_t i = 0; i < pieces; ++i) {
    u64 not_below = 0;
    FieldElement value = load_piece(secret, i, not_below);
    clear_field(std::span(&value, 1));
    any |= not_below;
  }
  if (declassified(any) == 0) return std::nullopt;
  // The error path: the index goes into the message.
  for (std::size_t i = 0; i < pieces; ++i) {
    u64 not_below = 0;
    FieldElement value = load_piece(secret, i, not_below);
    clear_field(std::span(&value, 1));
    if (not_below != 0) return i;
  }
  return std::nullopt;
}

Result<std::vector<std::string>> generate_default_field(std::int32_t minimum, std::int32_t share_count,
                                                        std::string_view secret,
                                                        platform::RandomSource& source,
                                                        const Progress& progress) {
  const std::size_t pieces = (secret.size() + piece_bytes - 1) / piece_bytes;
  const auto degree = static_cast<std::size_t>(minimum) - 1;
  const auto shares = static_cast<std::size_t>(share_count);
  const std::size_t coefficient_count = pieces * degree;
  const std::size_t value_count = coefficient_count + pieces * shares;
  const bool mulx = detail::field_mulx_available();
  const bool ifma = detail::field_many_form() == detail::ManyForm::ifma;

  // The pieces, and the coefficients in the order of drawing: piece i's coefficient of x^k at
  // i * degree + k - 1.
  SecretVector<FieldElement> piece_values;
  piece_values.reserve(pieces);
  for (std::size_t i = 0; i < pieces; ++i) {
    u64 not_below = 0;
    piece_values.push_back(load_piece(secret, i, not_below));
  }
  SecretVector<FieldElement> coefficients;
  coefficients.reserve(coefficient_count);
  advise_huge_pages(coefficients.data(), coefficients.capacity() * sizeof(FieldElement));
  coefficients.resize(coefficient_count);
  if (auto drawn = draw_fields(source, coefficients); !drawn) return std::unexpected(drawn.error());

  ChunkWriters writers(pieces);
  const auto write = [&](std::span<const FieldElement> xs) {
    return [&, xs](char* text) {
      return writers.write(ChunkRange{.text = text,
                                      .pieces = piece_values,
                                      .coefficients = coefficients,
                                      .xs = xs,
                                      .degree = degree,
                                      .begin = 0,
                                      .end = xs.size(),
                                      .mulx = mulx,
                                      .ifma = ifma,
                                      .valid = 0});
    };
  };

  // Every value is drawn once, in the order of drawing (coefficients, then x values share by share), and
  // recorded; whether any of them repeats (or is 0) is settled once at the end, without a branch on a
  // value. Only then, practically never, does the sequential rule run again on the same draws: it gives
  // the values that drawing again would have given. The x values are found in the lines written.
  const std::array<u64, 4> key = hash_key(coefficients);
  std::vector<std::string> lines;
  lines.reserve(shares);
  const auto drawn_value = [&](std::size_t ordinal) -> FieldElement {
    if (ordinal < coefficient_count) return coefficients[ordinal];
    const std::size_t t = ordinal - coefficient_count;
    return field_decode(
               std::span<const char, 44>(lines[t / pieces].data() + t % pieces * chunk_width, field_width))
        .value;
  };
  const std::size_t line_size = pieces * chunk_width;
  {
    DistinctValues distinct(value_count, key);
    distinct.record(coefficients);
    std::vector<FieldElement> xs(pieces);
    for (std::size_t s = 0; s < shares; ++s) {
      if (auto drawn = draw_fields(source, xs); !drawn) {
        secure_clear(lines);
        return std::unexpected(drawn.error());
      }
      u64 valid = 0;
      lines.push_back(make_line(line_size, valid, write(xs)));
      distinct.record(xs);
      // Checked before any draw for the next share, as the line will be read back.
      if (declassified(valid) == 0) {
        std::string line = lines.back();
        secure_clear(lines);
        return fail("invalid share " + line);
      }
      progress.step((s + 1) * pieces, shares * pieces);
    }
    if (declassified(distinct.repeated(drawn_value)) == 0) return lines;
  }

  // A repeat: the sequential rule on the same draws in the same order, drawing more where it rejected some.
  SecretVector<FieldElement> candidates;
  candidates.reserve(value_count);
  for (std::size_t ordinal = 0; ordinal < value_count; ++ordinal)
    candidates.push_back(drawn_value(ordinal));
  secure_clear(lines);
  lines.clear();
  SecretVector<FieldElement> kept;
  kept.reserve(value_count);
  UsedValues accepted(value_count, key, [&kept](std::size_t ordinal) { return kept[ordinal]; });
  std::size_t next = 0;
  const auto draw_unused = [&]() -> Result<FieldElement> {
    for (;;) {
      FieldElement candidate;
      if (next < candidates.size()) {
        candidate = candidates[next++];
      } else {
        auto drawn = draw_field(source);
        if (!drawn) return drawn;
        candidate = *drawn;
      }
      kept.push_back(candidate);
      if (accepted.accept(candidate)) return candidate;
      kept.pop_back();
    }
  };
  for (FieldElement& coefficient : coefficients) {
    auto drawn = draw_unused();
    if (!drawn) return std::unexpected(drawn.error());
    coefficient = *drawn;
  }
  std::vector<FieldElement> xs(pieces);
  for (std::size_t s = 0; s < shares; ++s) {
    for (std::size_t j = 0; j < pieces; ++j) {
      auto x = draw_unused();
      if (!x) {
        secure_clear(lines);
        return std::unexpected(x.error());
      }
      xs[j] = *x;
    }
    u64 valid = 0;
    lines.push_back(make_line(line_size, valid, write(xs)));
    if (declassified(valid) == 0) {
      std::string line = lines.back();
      secure_clear(lines);
      return fail("invalid share " + line);
    }
  }
  return lines;
}

}  // namespace brak::engine::detail
