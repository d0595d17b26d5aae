// The share text on arbitrary lines and primes: url_decode and from_base_64 against a reference decoder
// written from the format, is_valid_share against the same reference, url_encode round trips, and
// combine, which must return a secret or one of its errors and nothing else.
#include <fuzzer/FuzzedDataProvider.h>
#include <gmpxx.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "engine/base64url.hpp"
#include "engine/chunk.hpp"
#include "engine/field_codec.hpp"
#include "engine/prime.hpp"
#include "engine/recover.hpp"
#include "engine/share_text.hpp"
#include "fuzz_check.hpp"
#include "support/gmp_reference.hpp"

namespace {

using brak::bigint::Integer;
constexpr std::string_view target = "share_text_fuzz";
// The position of a character is its six-bit value, so line() can turn any byte b into a valid
// character with b & 63.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The message is an ordinary argument and is built even when ok holds, so an expression in it must
// be valid on the passing path too.
void check(bool ok, const std::string& what) {
  if (!ok) brak::fuzz::fault(target, what);
}

// The lenient decoder as the share format defines it; nullopt for a character of code 123 or above.
std::optional<std::string> reference_decode(std::string_view text) {
  // 123 is the code just after 'z'. The cast matters where char is signed: bytes from 128 up would
  // otherwise be negative and pass. This test comes before any length rule, so a bad character
  // fails even in a text too short to decode.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 123) return std::nullopt;
  }
  std::string t(text);
  for (char& c : t) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  // Missing padding is restored: two characters over a multiple of four get "==", three get "=".
  // One character over gets nothing and falls to the next test, which gives an empty string, a
  // successful decoding and not a failure.
  if (t.size() % 4 == 2) t += "==";
  if (t.size() % 4 == 3) t += "=";
  if (t.size() < 4 || t.size() % 4 != 0) return std::string();
  // Only the last two characters count as padding; a '=' anywhere else goes through six() and
  // stands for 0.
  const std::size_t padding = t[t.size() - 1] == '=' ? (t[t.size() - 2] == '=' ? 2 : 1) : 0;
  // Lenient by design of the format: '.' and ',' read as 62 and 63, and any other character
  // outside the alphabet as 0.
  const auto six = [](char c) -> std::uint32_t {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 52);
    if (c == '+' || c == '-' || c == '.') return 62;
    if (c == '/' || c == '_' || c == ',') return 63;
    return 0;
  };
  std::string bytes;
  for (std::size_t i = 0; i < t.size(); i += 4) {
    // Four six-bit values make 24 bits, first character highest. "QUJD" is 16, 20, 9, 3, which
    // gives 0x414243, the bytes "ABC".
    const std::uint32_t g = six(t[i]) << 18 | six(t[i + 1]) << 12 | six(t[i + 2]) << 6 | six(t[i + 3]);
    bytes += static_cast<char>(g >> 16);
    bytes += static_cast<char>((g >> 8) & 255);
    bytes += static_cast<char>(g & 255);
  }
  // At least one group was decoded, so there are three bytes or more and taking off at most two
  // cannot underflow. A 44-character field gives 33 bytes, or 32 with one '='.
  bytes.resize(bytes.size() - padding);
  return bytes;
}

// The first byte is the most significant: 01 00 reads as 256. No bytes read as 0.
mpz_class big_endian(std::string_view bytes) {
  mpz_class value;
  if (!bytes.empty()) mpz_import(value.get_mpz_t(), bytes.size(), 1, 1, 0, 0, bytes.data());
  return value;
}

// The prime of a setting as the reference sees it: nullopt for a text that is no decimal integer.
std::optional<mpz_class> reference_prime(const brak::engine::PrimeConfig& config) {
  if (config.prime_text.empty()) return brak::test::to_mpz(config.prime);
  std::string_view digits = config.prime_text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Only one sign is taken off, so "+-7" is refused here, as is any space. A sign with no digits
  // after it passes and stands for 0.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  mpz_class value;
  if (!digits.empty()) value.set_str(std::string(digits), 10);
  return negative ? mpz_class(-value) : value;
}

// A chunk is 88 characters, x in the first 44 and y in the last 44. A value equal to the prime is
// refused in either place, while a y above it is accepted unreduced. Testing for a prime above 1
// first also keeps the remainder from dividing by zero.
bool reference_valid(std::string_view line, const std::optional<mpz_class>& prime) {
  if (!prime || line.empty() || line.size() % 88 != 0) return false;
  for (std::size_t at = 0; at < line.size(); at += 44) {
    const auto bytes = reference_decode(line.substr(at, 44));
    if (!bytes || big_endian(*bytes) == *prime) return false;
    // An x of 0 modulo a prime above 1 would decide the secret alone.
    if (at % 88 == 0 && *prime > 1 && big_endian(*bytes) % *prime == 0) return false;
  }
  return true;
}

// Runs on whole lines and on their first 44 characters, so the fixed-width field codec is reached
// even when the line itself is longer.
void check_codec(std::string_view text) {
  const auto got = brak::engine::url_decode(text);
  const auto want = reference_decode(text);
  check(got.has_value() == want.has_value(), "url_decode: fails where the reference does not, or back");
  if (got) check(std::string_view(*got) == *want, "url_decode: bytes differ from the reference");
  const auto back = brak::engine::url_decode(brak::engine::url_encode(text));
  check(back && *back == text, "url_encode then url_decode does not give the bytes back");

  if (text.size() == 44) {
    // The field codec of the default prime: both of its decodings give the same answer.
    const std::span<const char, 44> field(text.data(), 44);
    const auto scalar = brak::engine::detail::field_decode_scalar(field);
    const auto chosen = brak::engine::field_decode(field);
    check(scalar.decodable == chosen.decodable && scalar.is_prime == chosen.is_prime &&
              scalar.value.limbs == chosen.value.limbs,
          "field_decode differs from its scalar decoding");
    // Called directly and not through field_decode, so the processor must be asked first.
    if (brak::engine::detail::codec_has_avx2()) {
      const auto vector = brak::engine::detail::field_decode_avx2(field);
      check(scalar.decodable == vector.decodable && scalar.is_prime == vector.is_prime &&
                scalar.value.limbs == vector.value.limbs,
            "field_decode_avx2 differs from the scalar decoding");
    }
    check(scalar.decodable == want.has_value(), "field_decode refuses where the reference does not, or back");
  }

  const auto value = brak::engine::from_base_64(text);
  check(value.has_value() == want.has_value(), "from_base_64: fails where the decoder does not, or back");
  if (!value) return;
  check(brak::fuzz::normal(*value) && value->signum >= 0, "from_base_64: negative or not in normal form");
  check(brak::test::to_mpz(*value) == big_endian(*want), "from_base_64: value differs from the reference");
  const auto field = brak::engine::to_base_64(*value);
  check(field.has_value(), "to_base_64 refused a non-negative value");
  // 44 characters of six bits carry 264 bits, or 33 bytes. Values from longer texts can need more,
  // so the width is checked only up to that size.
  if (brak::bigint::bit_len(*value) <= 264)
    check(field->size() == 44, "to_base_64: a field below 2^264 is not 44 characters");
  // The comparison is of numbers and not of texts, because several texts decode to one value: '-'
  // and '.' are both 62.
  const auto again = brak::engine::from_base_64(*field);
  check(again && *again == *value, "to_base_64 then from_base_64 does not give the value back");
}

// What recovery gives, by the plain algorithm: every piece interpolated at zero, one inverse at a time.
struct Recovery {
  // When this is set the values are not read; otherwise there is one value for each chunk of a
  // line. The default initialisers let a refusal name the error alone.
  std::optional<std::string> error{};
  std::vector<mpz_class> values{};
};

// An undecodable field would read as 0, but reference_combine calls this only for lines that
// reference_valid has passed, which excludes that case.
mpz_class field_value(std::string_view text) {
  return big_endian(reference_decode(text).value_or(std::string()));
}

// The result lies in 0 to m - 1 even for a negative a, where the % operator keeps the sign: -3
// modulo 7 is 4 here, not -3. m must not be 0.
mpz_class euclid(const mpz_class& a, const mpz_class& m) {
  mpz_class r;
  mpz_mod(r.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t());
  return r;
}

// The order of the refusals is part of the result, since the caller compares the exact message:
// prime, then no lines, then each line in turn, then lengths, then the modulus.
Recovery reference_combine(const std::vector<std::string>& lines, const std::string& text,
                           const std::optional<mpz_class>& prime) {
  if (!prime) return {.error = "bad prime value " + text};
  if (lines.empty()) return {.error = "no share given"};
  std::vector<std::vector<std::pair<mpz_class, mpz_class>>> points;
  for (const std::string& line : lines) {
    if (!reference_valid(line, prime)) return {.error = "invalid share"};
    auto& entry = points.emplace_back();
    for (std::size_t at = 0; at < line.size(); at += 88)
      entry.emplace_back(field_value(std::string_view(line).substr(at, 44)),
                         field_value(std::string_view(line).substr(at + 44, 44)));
    // At the default prime an x that is 0 modulo the prime makes the line invalid: that point alone
    // would decide the secret.
    if (*prime == brak::test::to_mpz(brak::engine::default_prime())) {
      for (const auto& [x, y] : entry) {
        if (euclid(x, *prime) == 0) return {.error = "invalid share"};
      }
    }
  }
  const std::size_t pieces = points.front().size();
  for (const auto& entry : points) {
    // A later line with fewer chunks than the first, or more, is refused once every line has passed.
    if (entry.size() != pieces) return {.error = "share lengths differ"};
  }
  const mpz_class& p = *prime;
  // A prime of 0 gives this message only with two lines or more; a single line goes on to the
  // modulus error below.
  if (p == 0 && points.size() > 1) return {.error = "math.big: Cannot divide by zero"};
  // A negative prime works as its absolute value, so -7 rebuilds modulo 7.
  const mpz_class m = abs(p);
  if (m <= 1) return {.error = "math.big: Modulus `n` must be greater than 1"};
  Recovery result;
  for (std::size_t i = 0; i < pieces; ++i) {
    mpz_class sum = 0;
    for (std::size_t j = 0; j < points.size(); ++j) {
      // Lagrange weight of point j at zero: the product of -x[k] over the product of x[j] - x[k].
      // Modulo 7 with points (1, 5) and (2, 1), the first adds 5 * 5 * 6 = 150, which is 3, the
      // second adds 1 * 6 * 1, and 9 reduces to 2. With one line both products stay 1 and the
      // result is y modulo m.
      mpz_class num = 1;
      mpz_class den = 1;
      for (std::size_t k = 0; k < points.size(); ++k) {
        if (k == j) continue;
        num = euclid(num * -points[k][i].first, m);
        den = euclid(den * (points[j][i].first - points[k][i].first), m);
      }
      mpz_class inverse;
      // There is no inverse when two lines share an x modulo m, as with a repeated line, or when m
      // is composite: a difference of 2 modulo 4 has none. One such piece fails the whole
      // recovery.
      if (mpz_invert(inverse.get_mpz_t(), den.get_mpz_t(), m.get_mpz_t()) == 0) {
        return {.error = "math.big: No multiplicative inverse"};
      }
      sum = euclid(sum + points[j][i].second * num * inverse, m);
    }
    result.values.push_back(sum);
  }
  return result;
}

bool known_error(const std::string& m) {
  static constexpr std::array<std::string_view, 7> exact = {
      "no share given",
      "invalid share",
      "share lengths differ",
      "math.big: Cannot divide by zero",
      "math.big: No multiplicative inverse",
      "math.big: Modulus `n` must be greater than 1",
      "merge error decoding secret: invalid hex char -"};
  for (const std::string_view e : exact) {
    if (m == e) return true;
  }
  return m.starts_with("bad prime value ");
}

// An empty text selects the default prime. The table reaches the special branches often, such as
// 0, 1, a negative, a composite and a text that is no number; the random text covers the rest.
std::string prime_text(FuzzedDataProvider& in) {
  static constexpr std::array<std::string_view, 12> table = {
      "",
      "7",
      "251",
      "257",
      "0",
      "1",
      "-7",
      "2",
      "abc",
      "4",
      "57896044618658097711785492504343953926634992332820282019728792003956564819949",
      "29642774844752946028434172162224104410437116074403984394101141506025761187823791"};
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return std::string();
    case 1:
      return std::string(table[in.ConsumeIntegralInRange<std::size_t>(0, table.size() - 1)]);
    default:
      return in.ConsumeRandomLengthString(200);
  }
}

// A line: raw bytes, fields drawn from the alphabet (with some bytes kept raw), or a copy of an earlier
// line, so that the well-formed paths are reached as often as the refusals.
std::string line(FuzzedDataProvider& in, const std::vector<std::string>& earlier) {
  const int kind = in.ConsumeIntegralInRange<int>(0, 3);
  if (kind == 0) return in.ConsumeRandomLengthString(2048);
  // With no earlier line to copy, kind 3 falls through and builds a line of up to 23 chunks, as
  // kind 2 does.
  if (kind == 3 && !earlier.empty())
    return earlier[in.ConsumeIntegralInRange<std::size_t>(0, earlier.size() - 1)];
  const std::size_t chunks = in.ConsumeIntegralInRange<std::size_t>(1, kind == 1 ? 3 : 23);
  std::string text = in.ConsumeBytesAsString(chunks * 88);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Position 43 closes a field and becomes '=' for 192 of the 256 byte values. Bytes from 0xF0
    // up stay raw everywhere, and as their codes are above 122 they make the decoding fail.
    if (i % 44 == 43 && b < 0xC0)
      text[i] = '=';
    else if (b < 0xF0)
      text[i] = alphabet[b & 63];
  }
  // The input may run out before all bytes are drawn; filling with 'A', the digit 0, keeps the
  // length a multiple of 88.
  text.resize(chunks * 88, 'A');
  return text;
}

}  // namespace

// The prime is drawn first, then the number of lines, then each line. Changing that order changes
// what every stored input means.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const brak::engine::PrimeConfig config{.prime_text = prime_text(in),
                                         .prime = brak::engine::default_prime()};
  const std::optional<mpz_class> prime = reference_prime(config);
  const auto resolved = brak::engine::resolve_prime(config);
  check(resolved.has_value() == prime.has_value(), "resolve_prime disagrees with a plain decimal reading");
  if (resolved) check(brak::test::to_mpz(*resolved) == *prime, "resolve_prime gives another value");

  std::vector<std::string> lines;
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < count; ++i)
    lines.push_back(line(in, lines));

  // Starts from the prime, because no line is valid without one. It stays true when there are no
  // lines, so the success path tests for that separately.
  bool all_valid = prime.has_value();
  for (const std::string& text : lines) {
    check_codec(text);
    if (text.size() >= 44) check_codec(std::string_view(text).substr(0, 44));
    const bool valid = brak::engine::is_valid_share(text, config);
    check(valid == reference_valid(text, prime), "is_valid_share disagrees with the reference");
    all_valid = all_valid && valid;
  }

  const auto secret = brak::engine::combine(lines, config);
  const Recovery want = reference_combine(lines, config.prime_text, prime);
  if (!secret) {
    check(known_error(secret.error().message), "combine: unexpected error: " + secret.error().message);
    // Only the prime text, echoed as given, may bring a line feed into the message.
    check(secret.error().message.starts_with("bad prime value ") ||
              secret.error().message.find('\n') == std::string::npos,
          "combine: error of more than one line");
    // Must come before the next check, whose message reads *want.error whether or not the texts
    // agree.
    check(want.error.has_value(), "combine failed where the reference rebuilds: " + secret.error().message);
    check(secret.error().message == *want.error, "combine: error \"" + secret.error().message +
                                                     "\" where the reference gives \"" + *want.error + "\"");
    return 0;
  }
  check(!lines.empty() && all_valid, "combine succeeded with no line or a line that is not valid");
  check(!want.error.has_value(),
        "combine succeeded where the reference fails with: " + want.error.value_or(""));
  std::vector<Integer> values;
  for (const mpz_class& v : want.values)
    values.push_back(brak::test::from_mpz(v));
  // Only the interpolation is compared independently here; turning the values into the secret is
  // left to the engine's own merge.
  const auto merged = brak::engine::merge(values);
  check(merged && *merged == *secret, "combine differs from the reference interpolation");
  return 0;
}
