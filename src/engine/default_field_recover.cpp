#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/default_field.hpp"
#include "engine/field_codec.hpp"
#include "engine/field_element.hpp"
#include "engine/share_points.hpp"
#include "engine/share_text.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

namespace {

// Denominators that share one batched inversion: enough to make the one inversion small beside the three
// products per element, few enough to stay in the cache.
constexpr std::size_t block_elements = 1024;

// Up to this many lines, the differences x_j - x_k of a piece are formed once for both j and k.
constexpr std::size_t small_lines = 16;

// For one piece: n = prod over k of (0 - x_k), returned, and d_j = (0 - x_j) * prod over k != j of
// (x_j - x_k), written to dens. Then num_j / den_j of the Lagrange weight at zero is n / d_j, since x_j is
// not 0 (such a line is refused), and d_j is 0 exactly when den_j is. Variable time is allowed here: only
// the public x values enter.
FieldElement denominators_of_piece(std::span<const FieldElement> xs, std::span<FieldElement> dens) {
  const std::size_t n = xs.size();
  FieldElement product = field_neg(xs[0]);
  for (std::size_t k = 1; k < n; ++k)
    product = field_mul(product, field_neg(xs[k]));
  if (n <= small_lines) {
    std::array<std::array<FieldElement, small_lines>, small_lines> diff;  // diff[j][k] = x_j - x_k, j < k
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = j + 1; k < n; ++k)
        diff[j][k] = field_sub(xs[j], xs[k]);
    }
    for (std::size_t j = 0; j < n; ++j) {
      FieldElement den = field_neg(xs[j]);
      for (std::size_t k = 0; k < n; ++k) {
        if (k != j) den = field_mul(den, j < k ? diff[j][k] : field_neg(diff[k][j]));
      }
      dens[j] = den;
    }
    return product;
  }
  for (std::size_t j = 0; j < n; ++j) {
    FieldElement den = field_neg(xs[j]);
    for (std::size_t k = 0; k < n; ++k) {
      if (k != j) den = field_mul(den, field_sub(xs[j], xs[k]));
    }
    dens[j] = den;
  }
  return product;
}

}  // namespace

void DefaultFieldPoints::reserve(std::size_t points) {
  xs_.reserve(points);
  ys_.reserve(points);
}

// A chunk fails as is_valid_share fails it (a character of code 123 or above, a field equal to the prime)
// and also for an x field that is 0 modulo the prime, whose Lagrange weight would be 1 and every other
// weight 0, so that this one line would choose the secret.
bool DefaultFieldPoints::add_chunk(std::string_view chunk) {
  const DecodedField x = field_decode(std::span<const char, 44>(chunk.data(), field_width));
  DecodedField y = field_decode(std::span<const char, 44>(chunk.data() + field_width, field_width));
  const bool valid = field_is_valid(x) && field_is_valid(y) && field_is_zero(x.value) == 0;
  // The first line's chunks are all kept, as its end decides the number of pieces.
  if (valid && (lines_ == 0 || line_chunks_ < pieces_)) {
    xs_.push_back(x.value);
    ys_.push_back(y.value);
  }
  clear_field(std::span(&y.value, 1));
  ++line_chunks_;
  return valid;
}

void DefaultFieldPoints::end_line() {
  if (lines_ == 0) pieces_ = line_chunks_;
  shorter_ = shorter_ || line_chunks_ < pieces_;
  ++lines_;
  line_chunks_ = 0;
}

Result<std::string> DefaultFieldPoints::combine() const {
  if (lines_ == 0) return fail("no share given");
  // Only now, once every line has passed, as lpi finds it.
  if (shorter_) return fail("share lengths differ");
  const std::size_t lines = lines_;
  const std::size_t pieces = pieces_;

  // value_i = sum over j of y_j * num_j / den_j = n * (sum over j of y_j / d_j) modulo p (see
  // denominators_of_piece), the value at 0 of the polynomial through the points of piece i. Blocks of
  // pieces share one inversion of all their d_j. The sums over the secret y values are constant time: the
  // same products and additions whatever the values.
  const std::size_t block_pieces = std::max<std::size_t>(1, block_elements / lines);
  std::vector<FieldElement> products(block_pieces);
  std::vector<FieldElement> dens(block_pieces * lines);
  std::vector<FieldElement> scratch(block_pieces * lines);
  std::vector<FieldElement> xs(lines);
  SecretVector<std::uint8_t> bytes(pieces * 32);
  for (std::size_t first = 0; first < pieces; first += block_pieces) {
    const std::size_t count = std::min(block_pieces, pieces - first);
    for (std::size_t b = 0; b < count; ++b) {
      for (std::size_t j = 0; j < lines; ++j)
        xs[j] = xs_[j * pieces + first + b];
      products[b] = denominators_of_piece(xs, std::span(dens).subspan(b * lines, lines));
    }
    // A denominator is 0 exactly when two lines share an x for a piece, as when a line is given twice;
    // mod_inverse refuses it with this message.
    if (!field_batch_invert(std::span(dens).first(count * lines), std::span(scratch).first(count * lines))) {
      return fail("math.big: No multiplicative inverse");
    }
    for (std::size_t b = 0; b < count; ++b) {
      FieldElement sum = field_zero;
      for (std::size_t j = 0; j < lines; ++j)
        sum = field_add(sum, field_mul(ys_[j * pieces + first + b], dens[b * lines + j]));
      sum = field_mul(sum, products[b]);
      field_to_bytes(sum, std::span<std::uint8_t, 32>(bytes.data() + (first + b) * 32, 32));
      clear_field(std::span(&sum, 1));
    }
  }

  // merge: the 32-byte forms joined, trailing zero bytes dropped but never the first byte. The length
  // of the result is what comb prints, so finding it may take variable time.
  std::size_t length = bytes.size();
  while (length > 1 && bytes[length - 1] == 0)
    --length;
  return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

namespace detail {

// keys at the default prime, line by line in order: a line that is empty or no multiple of 88 characters
// fails before its chunks are read, as read_share fails it.
Result<std::string> combine_default_field(std::span<const std::string> shares) {
  DefaultFieldPoints points;
  // Every line that passes has at least as many chunks as the first, so all points fit in what the text
  // can carry: room for that is taken once, never more than 64 bytes for every 88 characters of input.
  const std::size_t pieces = shares.front().size() / chunk_width;
  std::size_t chunks_given = 0;
  for (const std::string& line : shares)
    chunks_given += line.size() / chunk_width;
  points.reserve(std::min(shares.size() * pieces, chunks_given));
  for (const std::string& line : shares) {
    if (line.empty() || line.size() % chunk_width != 0) return fail("invalid share");
    for (std::size_t at = 0; at < line.size(); at += chunk_width) {
      if (!points.add_chunk(std::string_view(line).substr(at, chunk_width))) return fail("invalid share");
    }
    points.end_line();
  }
  return points.combine();
}

}  // namespace detail

}  // namespace brak::engine
