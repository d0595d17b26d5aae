// The fixed-width field of the default prime against GMP: loading from bytes (any 256-bit value,
// reduced), every operation on the loaded values (both products), the wide reduction of a 33-byte field,
// the inverses and the batch inverse of the operands, and the 44-character codec against to_base_64 and
// from_base_64.
#include <fuzzer/FuzzedDataProvider.h>
#include <gmp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "engine/field_codec.hpp"
#include "engine/field_element.hpp"
#include "engine/field_invert.hpp"
#include "engine/prime.hpp"
#include "engine/share_text.hpp"
#include "fuzz_check.hpp"
#include "support/gmp_reference.hpp"

namespace {

using namespace brak::engine;
constexpr std::string_view target = "field_element_fuzz";

void check(bool ok, const std::string& what) {
  if (!ok) brak::fuzz::fault(target, what);
}

// Converted on the first call and kept, since nearly every check needs it.
const mpz_class& prime() {
  static const mpz_class p = brak::test::to_mpz(default_prime());
  return p;
}

// mpz_mod gives a result in [0, p) for negative arguments too, which the expected values ra - rb
// and -ra rely on.
mpz_class reduced(const mpz_class& a) {
  mpz_class r;
  mpz_mod(r.get_mpz_t(), a.get_mpz_t(), prime().get_mpz_t());
  return r;
}

mpz_class gmp_of(std::span<const std::uint8_t> bytes) {
  mpz_class v;
  mpz_import(v.get_mpz_t(), bytes.size(), 1, 1, 1, 0, bytes.data());
  return v;
}

// The value is read back through field_to_bytes, so each comparison also depends on that function.
mpz_class gmp_of(const FieldElement& a) {
  std::array<std::uint8_t, 32> bytes{};
  field_to_bytes(a, bytes);
  return gmp_of(bytes);
}

// The range is checked apart from the value, so a result that is right modulo p but left at or
// above p is reported as not canonical.
void same(const FieldElement& got, const mpz_class& want, const std::string& what) {
  const mpz_class g = gmp_of(got);
  check(g < prime(), what + ": not canonical");
  check(g == reduced(want), what + ": differs from GMP");
}

// Hands back two forms of one input: value receives the full 256-bit integer, while the returned
// element is already reduced modulo p.
FieldElement load(FuzzedDataProvider& in, mpz_class& value) {
  std::array<std::uint8_t, 32> bytes{};
  const std::vector<std::uint8_t> given = in.ConsumeBytes<std::uint8_t>(32);
  // A short input fills from the top, so that values near 2^256 and near p come up often.
  std::copy(given.begin(), given.end(), bytes.begin());
  // With no input left, all 32 bytes become 0xff and the value is 2^256 - 1.
  if (given.size() < 32)
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(given.size()), bytes.end(), 0xff);
  value = gmp_of(bytes);
  // The start value 2 is neither valid answer, so a flag that is left unwritten fails the check.
  std::uint64_t above = 2;
  const FieldElement a = field_from_bytes(bytes, &above);
  check(above == (value >= prime() ? 1u : 0u), "field_from_bytes: wrong flag for a value at or above p");
  same(a, value, "field_from_bytes");
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  mpz_class ga;
  mpz_class gb;
  const FieldElement a = load(in, ga);
  const FieldElement b = load(in, gb);
  // The elements were reduced on loading, so the expected results start from reduced integers too.
  const mpz_class ra = reduced(ga);
  const mpz_class rb = reduced(gb);

  same(field_add(a, b), ra + rb, "field_add");
  same(field_sub(a, b), ra - rb, "field_sub");
  same(field_neg(a), -ra, "field_neg");
  same(field_mul(a, b), ra * rb, "field_mul");
  same(detail::field_mul_portable(a, b), ra * rb, "field_mul_portable");
  // The mulx product may run only where the processor has its instructions; the portable one is
  // checked everywhere.
  if (detail::field_mulx_available()) same(detail::field_mul_mulx(a, b), ra * rb, "field_mul_mulx");
  same(field_square(a), ra * ra, "field_square");
  check(field_equal(a, b) == (ra == rb ? 1u : 0u), "field_equal");
  const std::uint8_t top = in.ConsumeIntegral<std::uint8_t>();
  // The extra byte stands above the 32 bytes of the element, so it counts in units of 2^256: a top
  // of 1 adds exactly 2^256 before the reduction.
  same(field_reduce_wide(a, top), ra + (mpz_class(top) << 256), "field_reduce_wide");

  mpz_class inverse;
  // mpz_invert returns 0 when there is no inverse. As p is prime, that happens only for ra = 0,
  // where both inversions must return 0.
  if (mpz_invert(inverse.get_mpz_t(), ra.get_mpz_t(), prime().get_mpz_t()) != 0) {
    same(field_invert(a), inverse, "field_invert");
    same(field_invert_public(a), inverse, "field_invert_public");
  } else {
    check(field_is_zero(field_invert(a)) == 1, "field_invert: 0 has no inverse and gives 0");
    check(field_is_zero(field_invert_public(a)) == 1, "field_invert_public: 0 gives 0");
  }
  // The third element is zero when a or b is, and the fourth when a is p - 1, so a zero can turn
  // up at different places in the batch.
  std::vector<FieldElement> batch = {a, b, field_mul(a, b), field_add(a, field_one)};
  // The batch is inverted in place, so the operands are kept for the multiplication that proves
  // each inverse.
  const std::vector<FieldElement> originals = batch;
  std::vector<FieldElement> scratch(batch.size());
  const bool has_zero = ra == 0 || rb == 0 || reduced(ra + 1) == 0;
  check(field_batch_invert(batch, scratch) == !has_zero, "field_batch_invert: wrong answer on a zero");
  // With a zero in the batch only the returned false is checked, not what the elements then hold.
  for (std::size_t i = 0; i < batch.size() && !has_zero; ++i)
    check(field_equal(field_mul(batch[i], originals[i]), field_one) == 1,
          "field_batch_invert: not an inverse");

  // The codec: a canonical value written as to_base_64 writes it, and any 44 characters read as
  // from_base_64 reads them.
  std::array<char, 44> text{};
  field_encode(field_add(a, b), text);
  const auto written = to_base_64(brak::test::from_mpz(reduced(ra + rb)));
  check(written.has_value() && *written == std::string(text.data(), text.size()), "field_encode");
  // Fewer than 44 characters come back when the input runs out, and the decoder is then not
  // called, because its span has a fixed length.
  const std::string field = in.ConsumeBytesAsString(44);
  if (field.size() == 44) {
    const DecodedField decoded = field_decode(std::span<const char, 44>(field.data(), 44));
    const auto reference = from_base_64(field);
    check(decoded.decodable == reference.has_value(), "field_decode: refuses differently");
    if (reference) {
      const mpz_class value = brak::test::to_mpz(*reference);
      // The flag is compared with the unreduced integer. The prime itself decodes to the element
      // 0, so the flag is what tells it from a real zero.
      check(decoded.is_prime == (value == prime() ? 1u : 0u), "field_decode: wrong flag for the prime");
      same(decoded.value, value, "field_decode");
    }
  }
  return 0;
}
