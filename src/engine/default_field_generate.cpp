#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "engine/chunk.hpp"
#include "engine/declassify.hpp"
#include "engine/default_field.hpp"
#include "engine/field_codec.hpp"
#include "engine/field_element.hpp"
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

// The list of used values of new_ (0 and every value drawn so far) as an open-addressing index over the
// values where they already live (value_at gives the value of an ordinal, in the order of drawing), so
// that it holds no copy of any. A value's slot and its 32-bit tag come from a hash under a key made of the
// call's random coefficients, uniform secret values that nothing outside the call sees; only that keyed
// hash is declassified, so no address and no branch depends on a value itself, and a value is looked up
// only when its tag agrees, as an equal value's does. (Without coefficients the key is fixed, and every
// value in the table is a public x.)
template <class ValueAt>
class UsedValues {
 public:
  // expected: the number of values that the call draws; the index keeps a third of its slots free.
  UsedValues(std::size_t expected, ValueAt value_at)
      : size_(expected + expected / 2 + 1),
        // calloc: a large index comes as fresh zero pages from the kernel, with no zero fill of its own,
        // and can still take huge pages.
        slots_(static_cast<u64*>(std::calloc(size_, sizeof(u64)))),
        value_at_(std::move(value_at)) {
    if (slots_ == nullptr) throw std::bad_alloc();
    advise_huge_pages(slots_.get(), size_ * sizeof(u64));
  }

  // Derives the key from the coefficients, before any value goes in.
  void key_from(std::span<const FieldElement> polynomials, std::size_t degree_plus_one) {
    key_ = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL, 0x082efa98ec4e6c89ULL};
    for (std::size_t at = 0; at < polynomials.size(); ++at) {
      if (at % degree_plus_one == 0) continue;  // a piece of the secret, not a drawn value
      const FieldElement& c = polynomials[at];
      for (std::size_t i = 0; i < 4; ++i) {
        const u128 product = static_cast<u128>(key_[i] ^ c.limbs[i]) * 0x9e3779b97f4a7c15ULL;
        key_[i] = static_cast<u64>(product) ^ static_cast<u64>(product >> 64) ^ c.limbs[(i + 1) & 3];
      }
    }
  }

  // Records values, the next ones in the order of drawing, which value_at already gives. 1 when one of
  // them is 0 or equal to a value recorded before it, else 0, without a branch on a value. The slot of a
  // later value is fetched from memory while an earlier one is settled: for a large call the index is far
  // larger than the caches.
  [[nodiscard]] u64 record_all(std::span<const FieldElement> values) {
    constexpr std::size_t ahead = 16;
    std::array<Hash, ahead> hashes{};
    u64 repeated = 0;
    for (std::size_t k = 0; k < values.size() + ahead; ++k) {
      if (k >= ahead) {
        const FieldElement& value = values[k - ahead];
        repeated |= field_is_zero(value);
        const std::size_t i = free_slot(hashes[k % ahead], value, repeated);
        push(i, hashes[k % ahead].tag);
      }
      if (k < values.size()) {
        hashes[k % ahead] = hash(values[k]);
        __builtin_prefetch(&slots_[hashes[k % ahead].start], 1);
      }
    }
    return repeated;
  }

  // The sequential rule of drawing (a value is kept only when new), for the path that only a repeat
  // takes: false when value is 0 or was recorded before; otherwise records it (value_at must then give
  // it as the next ordinal).
  [[nodiscard]] bool accept(const FieldElement& value) {
    if (field_is_zero(value) != 0) return false;
    const Hash h = hash(value);
    u64 repeated = 0;
    const std::size_t i = free_slot(h, value, repeated);
    if (repeated != 0) return false;
    push(i, h.tag);
    return true;
  }

 private:
  static constexpr u64 index_mask = 0xffffffffULL;

  struct Hash {
    std::size_t start;
    u64 tag;
  };

  // The free slot that ends value's probe sequence; repeated gets 1 when a value on it is equal.
  std::size_t free_slot(Hash h, const FieldElement& value, u64& repeated) const {
    std::size_t i = h.start;
    for (; slots_[i] != 0; i = i + 1 == size_ ? 0 : i + 1) {
      if (slots_[i] >> 32 == h.tag) repeated |= field_equal(value_at_((slots_[i] & index_mask) - 1), value);
    }
    return i;
  }

  void push(std::size_t i, u64 tag) {
    // A call never records more values than it expected (and no more than the 32-bit slots can name).
    if (count_ + 1 >= size_ || count_ >= index_mask - 1) {
      fatal_fault("more values than expected for the table of used values");
    }
    ++count_;
    slots_[i] = (tag << 32) | count_;
  }

  // The keyed hash: the start of the probe sequence from its high bits, the tag from its low ones.
  [[nodiscard]] Hash hash(const FieldElement& v) const {
    const u128 a = static_cast<u128>(v.limbs[0] ^ key_[0]) * (v.limbs[1] ^ key_[1] ^ 1);
    const u128 b = static_cast<u128>(v.limbs[2] ^ key_[2]) * (v.limbs[3] ^ key_[3] ^ 1);
    u64 h =
        static_cast<u64>(a >> 64) ^ static_cast<u64>(b) ^ (static_cast<u64>(b >> 64) + static_cast<u64>(a));
    h = (h ^ (h >> 31)) * 0xff51afd7ed558ccdULL;
    h ^= h >> 29;
    const auto start = static_cast<std::size_t>((static_cast<u128>(h) * size_) >> 64);
    return {declassified(start), declassified(h & index_mask)};
  }

  std::array<u64, 4> key_{};
  struct Free {
    void operator()(u64* p) const { std::free(p); }
  };
  std::size_t size_;
  std::unique_ptr<u64[], Free> slots_;  // a tag above 1 + the ordinal of a value; 0 for a free slot
  u64 count_ = 0;
  ValueAt value_at_;
};

// Horner's rule on one piece's coefficients (element k the coefficient of x^k). Constant time: the same
// products and sums for every value of the coefficients and of x.
FieldElement evaluate(std::span<const FieldElement> polynomial, const FieldElement& x) {
  FieldElement r = polynomial.back();
  for (std::size_t k = polynomial.size() - 1; k-- > 0;)
    r = field_add(field_mul(r, x), polynomial[k]);
  return r;
}

// The field test of is_valid_share on a finished line, every field checked in one pass over the text.
bool line_is_valid(const std::string& line) {
  if (line.empty() || line.size() % chunk_width != 0) return false;
  return declassified(fields_valid(line)) != 0;
}

// Writes the chunks of one line: for piece j, x_j and the value at it of piece j's polynomial.
void write_line(char* text, std::span<const FieldElement> coefficients, std::span<const FieldElement> xs,
                std::size_t degree_plus_one) {
  for (std::size_t j = 0; j < xs.size(); ++j) {
    FieldElement y = evaluate(coefficients.subspan(j * degree_plus_one, degree_plus_one), xs[j]);
    field_encode(xs[j], std::span<char, 44>(text + j * chunk_width, field_width));
    field_encode(y, std::span<char, 44>(text + j * chunk_width + field_width, field_width));
    clear_field(std::span(&y, 1));
  }
}

// A new line of `size` characters written by write, with no zero fill before (huge pages first for a
// large one).
template <class Write>
std::string make_line(std::size_t size, Write write) {
  std::string line;
  line.resize_and_overwrite(size, [&](char* text, std::size_t n) {
    advise_huge_pages(text, n);
    write(text);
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
  const auto degree_plus_one = static_cast<std::size_t>(minimum);
  const auto shares = static_cast<std::size_t>(share_count);
  const std::size_t coefficient_count = pieces * (degree_plus_one - 1);
  const std::size_t value_count = coefficient_count + pieces * shares;

  // Each accepted value is one 32-byte draw; rejections are rare enough to leave out of the estimate.
  platform::expect_bytes(source, value_count * 32);

  // The polynomial table, piece after piece: the piece, then its coefficients in the order of drawing.
  SecretVector<FieldElement> coefficients;
  coefficients.reserve(pieces * degree_plus_one);
  advise_huge_pages(coefficients.data(), coefficients.capacity() * sizeof(FieldElement));
  for (std::size_t i = 0; i < pieces; ++i) {
    u64 not_below = 0;
    coefficients.push_back(load_piece(secret, i, not_below));
    for (std::size_t k = 1; k < degree_plus_one; ++k) {
      auto coefficient = draw_field(source);
      if (!coefficient) return std::unexpected(coefficient.error());
      coefficients.push_back(*coefficient);
      clear_field(std::span(&*coefficient, 1));
    }
  }

  // Every value is drawn once, in the order of drawing (coefficients, then x values share by share), and
  // recorded; whether any of them repeats (or is 0) is settled once at the end, without a branch on a
  // value. Only then, practically never, does the sequential rule run again on the same draws: it gives
  // the values that drawing again would have given.
  // The table finds the coefficients in the polynomial table and the x values in the lines written.
  std::vector<std::string> lines;
  lines.reserve(shares);
  const std::size_t per_piece = degree_plus_one - 1;
  const auto drawn_value = [&](std::size_t ordinal) -> FieldElement {
    if (ordinal < coefficient_count) {
      return coefficients[ordinal / per_piece * degree_plus_one + 1 + ordinal % per_piece];
    }
    const std::size_t t = ordinal - coefficient_count;
    return field_decode(
               std::span<const char, 44>(lines[t / pieces].data() + t % pieces * chunk_width, field_width))
        .value;
  };
  {
    UsedValues used(value_count, drawn_value);
    used.key_from(coefficients, degree_plus_one);
    u64 repeated = 0;
    for (std::size_t i = 0; i < pieces && per_piece > 0; ++i)
      repeated |= used.record_all(std::span(coefficients).subspan(i * degree_plus_one + 1, per_piece));
    std::vector<FieldElement> xs(pieces);
    const std::size_t line_size = pieces * chunk_width;
    for (std::size_t s = 0; s < shares; ++s) {
      for (std::size_t j = 0; j < pieces; ++j) {
        auto x = draw_field(source);
        if (!x) {
          secure_clear(lines);
          return std::unexpected(x.error());
        }
        xs[j] = *x;
      }
      lines.push_back(
          make_line(line_size, [&](char* text) { write_line(text, coefficients, xs, degree_plus_one); }));
      repeated |= used.record_all(xs);
      // Checked before any draw for the next share, as the line will be read back.
      if (!line_is_valid(lines.back())) {
        std::string line = lines.back();
        secure_clear(lines);
        return fail("invalid share " + line);
      }
      progress.step((s + 1) * pieces, shares * pieces);
    }
    if (declassified(repeated) == 0) return lines;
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
  UsedValues accepted(value_count, [&kept](std::size_t ordinal) { return kept[ordinal]; });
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
  for (std::size_t i = 0; i < pieces; ++i) {
    for (std::size_t k = 1; k < degree_plus_one; ++k) {
      auto coefficient = draw_unused();
      if (!coefficient) return std::unexpected(coefficient.error());
      coefficients[i * degree_plus_one + k] = *coefficient;
    }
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
    lines.push_back(make_line(pieces * chunk_width,
                              [&](char* text) { write_line(text, coefficients, xs, degree_plus_one); }));
    if (!line_is_valid(lines.back())) {
      std::string line = lines.back();
      secure_clear(lines);
      return fail("invalid share " + line);
    }
  }
  return lines;
}

}  // namespace brak::engine::detail
