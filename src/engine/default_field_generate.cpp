#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/chunk.hpp"
#include "engine/default_field.hpp"
#include "engine/field_codec.hpp"
#include "engine/field_element.hpp"
#include "engine/share_text.hpp"
#include "runtime/fatal_fault.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine::detail {

namespace {

// p - 1, the first value that a draw of random (a value in [0, p - 1)) rejects.
constexpr FieldElement p_minus_one{
    {0xffffffffffffff42ULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL}};

// The one place where this path reads random bytes. A draw of random at the default prime is int_big over
// the bound p - 1: 32 bytes read big-endian with no bit masked (p - 2 has 256 bits), kept when at most
// p - 2, drawn again otherwise. Variable time on the draw only: a rejected candidate is thrown away.
Result<FieldElement> draw_field(platform::RandomSource& source) {
  std::array<std::uint8_t, 32> bytes{};
  for (;;) {
    if (auto filled = platform::read_into(source, bytes); !filled) return std::unexpected(filled.error());
    std::uint64_t at_or_above_p = 0;
    const FieldElement candidate = field_from_bytes(bytes, &at_or_above_p);
    if (at_or_above_p == 0 && field_equal(candidate, p_minus_one) == 0) {
      secure_clear(bytes.data(), bytes.size());
      return candidate;
    }
  }
}

// Where the values of one call live: the coefficients in their polynomial table, the x values in the
// lines they were written to. A value is named by its ordinal in the order of drawing: the coefficients
// first, then the x values share by share and piece by piece.
struct DrawnValues {
  std::span<const FieldElement> coefficients{};  // minimum per piece; element 0 of each is the piece
  const std::vector<std::string>* lines = nullptr;
  std::size_t pieces = 0;
  std::size_t minimum = 0;

  [[nodiscard]] std::size_t coefficient_count() const { return pieces * (minimum - 1); }

  [[nodiscard]] FieldElement value(std::size_t ordinal) const {
    if (ordinal < coefficient_count()) {
      return coefficients[ordinal / (minimum - 1) * minimum + 1 + ordinal % (minimum - 1)];
    }
    const std::size_t t = ordinal - coefficient_count();
    const std::string& line = (*lines)[t / pieces];
    return field_decode(std::span<const char, 44>(line.data() + t % pieces * chunk_width, field_width)).value;
  }
};

// The list of used values of new_ (0 and every value accepted so far), as an open-addressing table that
// holds no copy of any value: a slot keeps a value's ordinal and a 24-bit tag, and a tag match is settled
// by comparing with the value where it lives. The draws are uniform, so their low limb is the slot and
// bits of the next limb the tag. The probe sequence therefore depends on the values drawn: this is part of
// drawing and rejecting random values, the one step of generation that runs in variable time.
class UsedTable {
 public:
  // expected: the number of values that the call accepts. The table holds a third more slots than that,
  // so it ends at most three quarters full: 11 bytes per value, next to the 88 bytes of text it writes.
  explicit UsedTable(std::size_t expected) : slots_(expected + expected / 3 + 1, 0) {}

  // Starts fetching the slot where value's search begins.
  void prefetch(const FieldElement& value) const { __builtin_prefetch(&slots_[start(value)]); }

  // False when value is 0 or was accepted before; otherwise records it as the next ordinal.
  [[nodiscard]] bool add(const FieldElement& value, const DrawnValues& drawn) {
    if (field_is_zero(value) != 0) return false;
    const std::uint64_t tag = value.limbs[1] >> 40;
    std::size_t i = start(value);
    for (; slots_[i] != 0; i = i + 1 == slots_.size() ? 0 : i + 1) {
      if (slots_[i] >> 40 != tag) continue;
      const std::size_t ordinal = static_cast<std::size_t>(slots_[i] & ordinal_mask) - 1;
      if (field_equal(drawn.value(ordinal), value) != 0) return false;
    }
    // Only accepted values are recorded, and a call accepts exactly the number it expected, so a slot
    // stays free and the table never grows.
    if (count_ + 1 >= slots_.size() || count_ + 1 > ordinal_mask) {
      fatal_fault("more values than expected for the table of used values");
    }
    slots_[i] = (tag << 40) | (count_ + 1);
    ++count_;
    return true;
  }

 private:
  static constexpr std::uint64_t ordinal_mask = (std::uint64_t{1} << 40) - 1;

  // The low limb of a uniform draw scaled to the table's size.
  [[nodiscard]] std::size_t start(const FieldElement& value) const {
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::size_t>((static_cast<Wide>(value.limbs[0]) * slots_.size()) >> 64);
  }

  std::vector<std::uint64_t> slots_;
  std::uint64_t count_ = 0;
};

// Horner's rule on one piece's coefficients (element k the coefficient of x^k). Constant time: the same
// products and sums for every value of the coefficients and of x.
FieldElement evaluate(std::span<const FieldElement> polynomial, const FieldElement& x) {
  FieldElement r = polynomial.back();
  for (std::size_t k = polynomial.size() - 1; k-- > 0;)
    r = field_add(field_mul(r, x), polynomial[k]);
  return r;
}

// The field test of is_valid_share on a finished line, each field decoded straight into limbs.
bool line_is_valid(const std::string& line) {
  if (line.empty() || line.size() % chunk_width != 0) return false;
  for (std::size_t at = 0; at < line.size(); at += field_width) {
    DecodedField field = field_decode(std::span<const char, 44>(line.data() + at, field_width));
    const bool valid = field_is_valid(field);
    clear_field(std::span(&field.value, 1));
    if (!valid) return false;
  }
  return true;
}

}  // namespace

Result<std::vector<std::string>> generate_default_field(std::int32_t minimum, std::int32_t share_count,
                                                        std::string_view secret, platform::RandomSource& source) {
  const std::size_t pieces = (secret.size() + piece_bytes - 1) / piece_bytes;
  const auto degree_plus_one = static_cast<std::size_t>(minimum);
  const auto shares = static_cast<std::size_t>(share_count);

  // The polynomial table, piece after piece. Each piece is loaded from its bytes in constant time, the
  // last one filled up with zero bytes at its end as split does; its value is the one split gives.
  SecretVector<FieldElement> coefficients(pieces * degree_plus_one);
  for (std::size_t i = 0; i < pieces; ++i) {
    std::array<std::uint8_t, piece_bytes> bytes{};
    const std::string_view piece = secret.substr(i * piece_bytes, piece_bytes);
    std::copy(piece.begin(), piece.end(), bytes.begin());
    coefficients[i * degree_plus_one] = field_from_bytes(bytes);
    secure_clear(bytes.data(), bytes.size());
  }

  std::vector<std::string> lines;
  lines.reserve(shares);
  const DrawnValues drawn{.coefficients = coefficients, .lines = &lines, .pieces = pieces,
                          .minimum = degree_plus_one};
  UsedTable used(pieces * (degree_plus_one - 1 + shares));
  // Each accepted value is one 32-byte draw; rejections are rare enough to leave out of the estimate.
  platform::expect_bytes(source, pieces * (degree_plus_one - 1 + shares) * 32);
  // The next value not used before. The candidate for the value after it is drawn ahead, before this one
  // is settled, so that its slot in the table is fetched from memory while this value is evaluated and
  // written: the table is far larger than the caches for a large secret. Candidates are still drawn and
  // settled one by one in the order of the stream, so the values accepted are the same: a rejected
  // candidate's successor, already drawn, is simply the next candidate for the same value. more_after says
  // whether another value follows before the next line's self-check, so that nothing is drawn that the
  // described order would not draw by then.
  std::optional<FieldElement> ahead;
  const auto draw_unused = [&](bool more_after) -> Result<FieldElement> {
    for (;;) {
      FieldElement candidate;
      if (ahead) {
        candidate = *ahead;
        ahead.reset();
      } else {
        auto drawn_now = draw_field(source);
        if (!drawn_now) return drawn_now;
        candidate = *drawn_now;
      }
      if (more_after) {
        auto next = draw_field(source);
        if (!next) return next;
        ahead = *next;
        used.prefetch(*ahead);
      }
      if (used.add(candidate, drawn)) return candidate;
    }
  };

  for (std::size_t i = 0; i < pieces; ++i) {
    for (std::size_t k = 1; k < degree_plus_one; ++k) {
      const auto coefficient = draw_unused(true);
      if (!coefficient) return std::unexpected(coefficient.error());
      coefficients[i * degree_plus_one + k] = *coefficient;
    }
  }

  for (std::size_t s = 0; s < shares; ++s) {
    // The line is written in place; the table reads the x values of this line from it as they arrive.
    lines.emplace_back(pieces * chunk_width, '\0');
    std::string& line = lines.back();
    for (std::size_t j = 0; j < pieces; ++j) {
      const auto x = draw_unused(j + 1 < pieces);
      if (!x) return std::unexpected(x.error());
      FieldElement y =
          evaluate(std::span(coefficients).subspan(j * degree_plus_one, degree_plus_one), *x);
      field_encode(*x, std::span<char, 44>(line.data() + j * chunk_width, field_width));
      field_encode(y, std::span<char, 44>(line.data() + j * chunk_width + field_width, field_width));
      clear_field(std::span(&y, 1));
    }
    // Checked before any draw for the next share, as the line will be read back.
    if (!line_is_valid(line)) return fail("invalid share " + line);
  }
  return lines;
}

}  // namespace brak::engine::detail
