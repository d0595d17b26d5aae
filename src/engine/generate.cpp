#include "engine/generate.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "engine/chunk.hpp"
#include "engine/default_field.hpp"
#include "engine/field.hpp"
#include "engine/share_text.hpp"
#include "platform/random.hpp"
#include "runtime/fatal_fault.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

namespace {

using bigint::Integer;

// Every random value drawn in one call, 0 included from the start: an open-addressing table rather than a
// scan of the list of draws, so that drawing stays linear in the number of values; the values and the
// order in which they are accepted are the same. Every value is below the prime, so its words,
// zero-filled to the prime's word count, are a key that is equal exactly when the values are. The keys
// are kept in one flat array in order of arrival and the table holds only their 32-bit positions, which
// keeps it small next to the share lines it serves.
class UsedValues {
 public:
  // expected: the number of values the call will draw, so that the table never grows; key_words: the
  // prime's word count.
  UsedValues(std::size_t expected, std::size_t key_words) : key_words_(key_words) {
    keys_.reserve((expected + 1) * key_words_);
    std::size_t size = 16;
    while (size < 2 * (expected + 1))
      size *= 2;
    slots_.resize(size);
    (void)add(bigint::zero_int);
  }

  // False when value was already used.
  [[nodiscard]] bool add(const Integer& value) {
    if (value.signum < 0 || value.digits.size() > key_words_) {
      fatal_fault("a drawn value does not fit the table of used values");
    }
    const std::size_t at = keys_.size();
    keys_.insert(keys_.end(), value.digits.begin(), value.digits.end());
    keys_.resize(at + key_words_, 0);
    const std::span<const bigint::Word> key(keys_.data() + at, key_words_);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(key) & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
      if (std::equal(key.begin(), key.end(),
                     keys_.begin() + static_cast<std::ptrdiff_t>(key_at(slots_[i])))) {
        keys_.resize(at);
        return false;
      }
    }
    slots_[i] = static_cast<std::uint32_t>(at / key_words_ + 1);
    if (2 * (at / key_words_ + 1) > slots_.size()) grow();
    return true;
  }

 private:
  [[nodiscard]] std::size_t key_at(std::uint32_t slot) const { return (slot - 1) * key_words_; }

  static std::size_t hash(std::span<const bigint::Word> key) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (const bigint::Word w : key)
      h = (h ^ w) * 0x100000001b3ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  // Only when a call draws more than it expected (repeated draws): the table keeps half of it free.
  void grow() {
    slots_.assign(2 * slots_.size(), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k * key_words_ < keys_.size(); ++k) {
      std::size_t i = hash(std::span(keys_).subspan(k * key_words_, key_words_)) & mask;
      while (slots_[i] != 0)
        i = (i + 1) & mask;
      slots_[i] = static_cast<std::uint32_t>(k + 1);
    }
  }

  std::size_t key_words_;
  // The coefficients and x values themselves: cleared when the table grows or ends.
  SecretVector<bigint::Word> keys_{};
  std::vector<std::uint32_t> slots_{};  // 1 + a key's index; 0 for a free slot
};

// A fresh random value not used before in this call, drawn by random over the resolved setting, so that
// every draw is the field element that random makes.
Result<Integer> draw_unused(UsedValues& used, const PrimeConfig& setting, platform::RandomSource& source) {
  for (;;) {
    auto value = random(setting, source);
    if (!value) return std::unexpected(value.error());
    if (used.add(*value)) return *std::move(value);
  }
}

// The largest value that a 44-character field holds is 2^264 - 1, so the largest usable prime is 2^264.
const Integer& largest_prime_for_fields() {
  static const Integer bound = bigint::left_shift(bigint::one_int, 264);
  return bound;
}

// The checks that need the pieces, for a prime above 1; with a prime of 1 or less the first draw fails.
Status check_field(const std::vector<Integer>& pieces, std::int32_t minimum, std::int32_t share_count,
                   const Integer& prime) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Recovery yields a piece modulo the prime, so a piece at or above it would come back changed.
    if (pieces[i] >= prime) return fail("secret piece " + std::to_string(i) + " is not below the prime");
  }
  // The distinct non-zero values below p - 1 are p - 2; fewer than needed would make drawing endless.
  const Integer n = bigint::integer_from_i64(static_cast<std::int64_t>(pieces.size()));
  const Integer needed =
      n * bigint::integer_from_int(minimum - 1) + bigint::integer_from_int(share_count) * n;
  if (prime - bigint::integer_from_int(2) < needed) return fail("prime too small for the number of shares");
  return {};
}

}  // namespace

Result<Integer> resolve_request(std::int32_t minimum, std::int32_t share_count, const PrimeConfig& config) {
  auto prime = resolve_prime(config);
  if (!prime) return std::unexpected(prime.error());
  if (minimum > share_count) {
    return fail(std::to_string(minimum) + " can't exceed " + std::to_string(share_count));
  }
  if (minimum < 1) return fail("minimum must be at least 1");
  if (*prime > largest_prime_for_fields()) return fail("prime too large for the share format");
  return prime;
}

Result<std::vector<std::string>> new_(std::int32_t minimum, std::int32_t share_count, std::string_view secret,
                                      const PrimeConfig& config, platform::RandomSource& source,
                                      bool field_path, const Progress& progress, const LineSink& each) {
  const auto prime = resolve_request(minimum, share_count, config);
  if (!prime) return std::unexpected(prime.error());
  // At the default prime the pieces go from the secret's bytes straight into limbs, with no hexadecimal
  // text and no Integer; the checks are the same, in the same order. The field is never too small there:
  // p - 2 is far above any count of values that the share text bound allows. An empty secret makes the
  // Integer path's first line, which fails its check, without a draw.
  if (field_path && on_default_field(*prime) && !secret.empty()) {
    if (const auto piece = detail::first_piece_not_below_prime(secret)) {
      return fail("secret piece " + std::to_string(*piece) + " is not below the prime");
    }
    const std::size_t pieces = (secret.size() + piece_bytes - 1) / piece_bytes;
    if (static_cast<std::size_t>(share_count) > max_share_text / (pieces * chunk_width + 1)) {
      return fail("share text would be longer than " + std::to_string(max_share_text) + " bytes");
    }
    return detail::generate_default_field(minimum, share_count, secret, source, progress, each);
  }
  auto pieces = split(secret);
  if (!pieces) return std::unexpected(pieces.error());
  if (*prime > bigint::one_int) {
    if (auto checked = check_field(*pieces, minimum, share_count, *prime); !checked) {
      return std::unexpected(checked.error());
    }
  }
  // All lines are held until the last is made, and the draws need about as much again: a request beyond
  // the bound is refused before anything is allocated for it. An empty secret makes no line (the first
  // fails its check), so it is not counted.
  const std::size_t line_bytes = pieces->size() * chunk_width + 1;
  if (!pieces->empty() && static_cast<std::size_t>(share_count) > max_share_text / line_bytes) {
    return fail("share text would be longer than " + std::to_string(max_share_text) + " bytes");
  }
  // minimum >= 1 and share_count >= minimum from here on.
  const PrimeConfig setting = resolved(*prime);
  const std::size_t degree_plus_one = static_cast<std::size_t>(minimum);

  std::vector<std::vector<Integer>> polynomials;
  polynomials.reserve(pieces->size());
  for (Integer& piece : *pieces) {
    std::vector<Integer> polynomial;
    polynomial.reserve(degree_plus_one);
    polynomial.push_back(std::move(piece));
    polynomials.push_back(std::move(polynomial));
  }
  // The pieces live on in the polynomials; their emptied records would only add to the peak memory.
  *pieces = std::vector<Integer>{};

  UsedValues used(polynomials.size() * (degree_plus_one - 1 + static_cast<std::size_t>(share_count)),
                  std::max<std::size_t>(prime->digits.size(), 1));
  for (std::vector<Integer>& polynomial : polynomials) {
    for (std::size_t k = 1; k < degree_plus_one; ++k) {
      auto coefficient = draw_unused(used, setting, source);
      if (!coefficient) return std::unexpected(coefficient.error());
      polynomial.push_back(*std::move(coefficient));
    }
  }

  // Threshold-many lines are the secret: the lines made so far, and the line and field being written,
  // are cleared on a way out with an error; the finished list goes to the caller, who clears it.
  std::vector<std::string> lines;
  std::string line;
  const auto give_up = [&lines, &line](Error error) {
    secure_clear(lines);
    secure_clear(line);
    return std::unexpected(std::move(error));
  };
  for (std::int32_t s = 0; s < share_count; ++s) {
    line.clear();
    line.reserve(polynomials.size() * chunk_width);
    for (const std::vector<Integer>& polynomial : polynomials) {
      const auto x = draw_unused(used, setting, source);
      if (!x) return give_up(x.error());
      const auto y = evaluate_polynomial(polynomial, *x, setting);
      if (!y) return give_up(y.error());
      for (const Integer* value : {&*x, &*y}) {
        auto field = to_base_64(*value);
        if (!field) return give_up(field.error());
        line += *field;
        secure_clear(*field);
      }
    }
    // Checked before any draw for the next share, as the line will be read back.
    if (!is_valid_share(line, setting)) return give_up(Error{.message = "invalid share " + line});
    lines.push_back(std::move(line));
    progress.step(static_cast<std::size_t>(s + 1) * polynomials.size(),
                  static_cast<std::size_t>(share_count) * polynomials.size());
  }
  return lines;
}

}  // namespace brak::engine
