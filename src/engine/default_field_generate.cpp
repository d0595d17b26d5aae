#include <algorithm>
#include <array>
#include <atomic>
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
#include "engine/draw_repeats.hpp"
#include "engine/field_codec.hpp"
#include "engine/field_element.hpp"
#include "engine/field_many.hpp"
#include "engine/field_mulx_inline.hpp"
#include "engine/huge_pages.hpp"
#include "engine/share_text.hpp"
#include "engine/worker_stacks.hpp"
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
// held: bytes already taken from the stream, handed out first (and wiped as they go).
Result<FieldElement> draw_field(platform::RandomSource& source, std::span<std::uint8_t>& held) {
  std::array<std::uint8_t, 32> bytes{};
  for (;;) {
    const std::size_t from_held = std::min(held.size(), bytes.size());
    std::copy_n(held.begin(), from_held, bytes.begin());
    secure_clear(held.first(from_held));
    held = held.subspan(from_held);
    if (auto filled = platform::read_into(source, std::span(bytes).subspan(from_held)); !filled) {
      secure_clear(bytes.data(), bytes.size());
      return std::unexpected(filled.error());
    }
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

// From this many pieces a line, its chunks are shared among threads: Horner's rule, the encoding and the
// check are most of gen's work there, and starting and joining a thread costs about 75 us.
constexpr std::size_t parallel_pieces = 16384;
constexpr std::size_t pieces_per_writer = 8192;
constexpr std::size_t most_writers = 4;

// The threads that write the chunks of a large line. Their stacks hold y values and whatever else of the
// polynomials the compiler spills, so they are WorkerStacks: mapped by the call with a guard page below
// each, locked, and cleared before they are unmapped. The line is cut into one range a writer, handed out
// from one counter, so that a thread that cannot be had leaves its range to the others; the lines are the
// same however they are shared.
class ChunkWriters {
 public:
  explicit ChunkWriters(std::size_t pieces) : stacks_(extra_writers(pieces)) {}

  // Writes all chunks of a line, this thread among the writers: 1 when every field passes the check.
  u64 write(ChunkRange whole) {
    const std::size_t ranges = stacks_.extra() + 1;
    if (ranges == 1) {
      write_range(whole);
      return whole.valid;
    }
    const std::size_t count = whole.end;
    const std::size_t step = (count + ranges - 1) / ranges;
    std::array<ChunkRange, most_writers> parts{};
    for (std::size_t r = 0; r < ranges; ++r) {
      parts[r] = whole;
      parts[r].begin = std::min(count, r * step);
      parts[r].end = std::min(count, (r + 1) * step);
    }
    std::atomic<std::size_t> next{0};
    auto work = [&](std::size_t) {
      for (std::size_t r = next.fetch_add(1); r < ranges; r = next.fetch_add(1)) write_range(parts[r]);
    };
    stacks_.run(work);
    u64 valid = parts[0].valid;
    for (std::size_t r = 1; r < ranges; ++r) valid &= parts[r].valid;
    return valid;
  }

 private:
  // The threads beside this one: none below parallel_pieces, where the processor count is not even asked
  // for (it reads a file of the kernel).
  static std::size_t extra_writers(std::size_t pieces) {
    if (pieces < parallel_pieces) return 0;
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t wanted = std::min({most_writers, std::size_t{hardware}, pieces / pieces_per_writer});
    return wanted > 1 ? wanted - 1 : 0;
  }

  WorkerStacks stacks_;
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

namespace {

// The sequential rule on the same draws: values holds the candidates in the order of drawing and becomes
// the values kept from them, drawing more from source (held bytes first) where it rejected some.
Status redraw_sequentially(SecretVector<FieldElement>& values, platform::RandomSource& source,
                           std::span<std::uint8_t>& held, const RepeatsKey& key) {
  const SecretVector<FieldElement> candidates = values;
  values.clear();
  UsedValues accepted(candidates.size(), key, [&values](std::size_t ordinal) { return values[ordinal]; });
  std::size_t next = 0;
  while (values.size() < candidates.size()) {
    FieldElement candidate;
    if (next < candidates.size()) {
      candidate = candidates[next++];
    } else {
      auto drawn = draw_field(source, held);
      if (!drawn) return std::unexpected(drawn.error());
      candidate = *drawn;
    }
    values.push_back(candidate);
    if (!accepted.accept(candidate)) values.pop_back();
  }
  return {};
}

}  // namespace

Result<std::vector<std::string>> generate_default_field(std::int32_t minimum, std::int32_t share_count,
                                                        std::string_view secret,
                                                        platform::RandomSource& source,
                                                        const Progress& progress, const LineSink& each) {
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
  // value, under a key drawn right after them. Only then, practically never, does the sequential rule
  // run again on the same draws: it gives the values that drawing again would have given, and its first
  // draw past them takes the key's bytes back, so that it reads the stream exactly as drawing again
  // would. The x values are found in the lines written.
  struct CheckKey {
    std::array<std::uint8_t, repeats_key_bytes> bytes{};
    RepeatsKey key{};
    CheckKey() = default;
    CheckKey(const CheckKey&) = delete;
    CheckKey& operator=(const CheckKey&) = delete;
    ~CheckKey() { secure_clear(this, sizeof *this); }
  } check;
  std::span<std::uint8_t> held;
  // A stream that ends right after the values (only a caller's fill can) fails no call that the values
  // alone let through: the key is then derived from the coefficients.
  const auto take_key = [&] {
    if (platform::read_into(source, check.bytes)) {
      check.key = repeats_key_of(check.bytes);
      held = check.bytes;
    } else {
      check.key = repeats_key(coefficients);
    }
    if (auto* const seen = repeats_key_seen.load(std::memory_order_relaxed)) seen(check.key);
  };
  const std::size_t line_size = pieces * chunk_width;

  if (each) {
    // Every x value first, in the order of drawing (they are public, and smaller than their lines), all
    // checked; then each line is written into one buffer, checked and handed out.
    std::vector<FieldElement> xs;
    xs.reserve(huge_page_capacity(pieces * shares * sizeof(FieldElement)) / sizeof(FieldElement));
    advise_huge_block(xs.data(), xs.capacity() * sizeof(FieldElement));
    xs.resize(pieces * shares);
    if (auto drawn = draw_fields(source, xs); !drawn) return std::unexpected(drawn.error());
    DistinctValues distinct(value_count);
    distinct.record(coefficients);
    distinct.record(xs);
    take_key();
    const auto value_at = [&](std::size_t ordinal) {
      return ordinal < coefficient_count ? coefficients[ordinal] : xs[ordinal - coefficient_count];
    };
    if (declassified(distinct.repeated(check.key, value_at)) != 0) {
      SecretVector<FieldElement> values(coefficients.begin(), coefficients.end());
      values.insert(values.end(), xs.begin(), xs.end());
      if (auto redrawn = redraw_sequentially(values, source, held, check.key); !redrawn)
        return std::unexpected(redrawn.error());
      std::copy_n(values.begin(), coefficient_count, coefficients.begin());
      std::copy(values.begin() + static_cast<std::ptrdiff_t>(coefficient_count), values.end(), xs.begin());
    }
    struct ClearedLine {
      std::string text;
      ~ClearedLine() { secure_clear(text.data(), text.size()); }
    } line;
    line.text.reserve(huge_page_capacity(line_size));
    advise_huge_block(line.text.data(), line.text.capacity());
    line.text.resize_and_overwrite(line_size, [](char*, std::size_t n) { return n; });
    for (std::size_t s = 0; s < shares; ++s) {
      const u64 valid = write(std::span<const FieldElement>(xs).subspan(s * pieces, pieces))(line.text.data());
      if (declassified(valid) == 0) return fail("invalid share " + line.text);
      each(line.text);
      progress.step((s + 1) * pieces, shares * pieces);
    }
    return std::vector<std::string>{};
  }

  std::vector<std::string> lines;
  lines.reserve(shares);
  const auto drawn_value = [&](std::size_t ordinal) -> FieldElement {
    if (ordinal < coefficient_count) return coefficients[ordinal];
    const std::size_t t = ordinal - coefficient_count;
    return field_decode(
               std::span<const char, 44>(lines[t / pieces].data() + t % pieces * chunk_width, field_width))
        .value;
  };
  {
    DistinctValues distinct(value_count);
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
    take_key();
    if (declassified(distinct.repeated(check.key, drawn_value)) == 0) return lines;
  }

  // A repeat: the sequential rule on the same draws in the same order, drawing more where it rejected some.
  SecretVector<FieldElement> values;
  values.reserve(value_count);
  for (std::size_t ordinal = 0; ordinal < value_count; ++ordinal)
    values.push_back(drawn_value(ordinal));
  secure_clear(lines);
  lines.clear();
  if (auto redrawn = redraw_sequentially(values, source, held, check.key); !redrawn)
    return std::unexpected(redrawn.error());
  std::copy_n(values.begin(), coefficient_count, coefficients.begin());
  std::vector<FieldElement> xs(pieces);
  for (std::size_t s = 0; s < shares; ++s) {
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(coefficient_count + s * pieces), pieces,
                xs.begin());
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
