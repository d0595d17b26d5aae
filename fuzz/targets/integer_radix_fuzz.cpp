// integer_from_radix on arbitrary text and radix. Refusals must carry the message of the first offending
// byte; accepted texts must give GMP's value in normal form, and hex of that value read back in radix 16
// must give the same value.
#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bigint/convert.hpp"
#include "fuzz_check.hpp"
#include "support/gmp_reference.hpp"

namespace {

using brak::fuzz::fault;
constexpr std::string_view target = "integer_radix_fuzz";

std::string gmp_hex(const mpz_class& value) {
  return value.get_str(16);
}

}  // namespace

// The first byte picks the radix and the rest is the text. The loop follows the digits from left
// to right, so the first bad byte fixes the one message that is accepted and ends the run. Only a
// text that passes the whole loop reaches the comparison with GMP.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no radix, and size - 1 would wrap to a huge length.
  if (size == 0) return 0;
  // 0 to 39: the valid radices and a few on each side.
  const std::uint32_t radix = data[0] % 40;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto got = brak::bigint::integer_from_radix(text, radix);

  // The radix is judged before the text, so this message is expected even when the text is empty
  // or has bad bytes of its own.
  if (radix < 2 || radix > 36) {
    if (got || got.error().message != "math.big: Radix must be between 2 and 36 (inclusive)") {
      fault(target, "a radix outside 2 to 36 is not refused with the radix message");
    }
    return 0;
  }

  // Only one leading sign is dropped. In "+-5" the second sign stays in digits and is looked up
  // like the other bytes.
  const bool signed_text = !text.empty() && (text[0] == '+' || text[0] == '-');
  const std::string_view digits = signed_text ? text.substr(1) : text;
  std::string lowered;
  for (const char c : digits) {
    const auto byte = static_cast<unsigned char>(c);
    // Messages give the code after lower-casing: a refused 'G' (71) must be reported as 103.
    const auto low = static_cast<unsigned char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    const std::size_t value = brak::bigint::digit_array.find(static_cast<char>(low));
    if (value == std::string_view::npos) {
      if (got) fault(target, "accepted a byte that is no digit");
      const std::string head = "math.big: Invalid character ";
      if (low < 0x80) {
        if (got.error().message != head + std::to_string(low)) {
          fault(target, "wrong message for a byte that is no digit: " + got.error().message);
        }
      } else {
        // A byte outside ASCII is reported as the lead byte of the character once lower-cased.
        const std::string& m = got.error().message;
        // The tests run in this order because std::stoi throws on text without a number; at most
        // three digits also keeps it from overflowing.
        const std::string number = m.starts_with(head) ? m.substr(head.size()) : std::string();
        if (number.empty() || number.size() > 3 ||
            number.find_first_not_of("0123456789") != std::string::npos || std::stoi(number) < 128 ||
            std::stoi(number) > 255) {
          fault(target, "wrong message for a byte outside ASCII: " + m);
        }
      }
      return 0;
    }
    // A digit's position in digit_array is its value, so a digit equal to the radix is already too
    // large, as 2 is in radix 2.
    if (value >= radix) {
      if (got) fault(target, "accepted a digit not below the radix");
      const std::string want =
          "math.big: Invalid character " + std::to_string(low) + " for base " + std::to_string(radix);
      if (got.error().message != want)
        fault(target, "wrong message for a digit too large: " + got.error().message);
      return 0;
    }
    lowered += static_cast<char>(low);
  }

  if (!got) fault(target, "refused a valid text: " + got.error().message);
  if (!brak::fuzz::normal(*got)) fault(target, "result not in normal form");
  mpz_class want;
  // Empty text or a lone sign must be accepted as zero. mpz_set_str rejects an empty string, so
  // the call is skipped and want keeps its initial 0.
  if (!lowered.empty()) mpz_set_str(want.get_mpz_t(), lowered.c_str(), static_cast<int>(radix));
  if (signed_text && text[0] == '-') want = -want;
  if (brak::test::to_mpz(*got) != want) fault(target, "value differs from GMP");

  const std::string printed = brak::bigint::hex(*got);
  if (printed != gmp_hex(want)) fault(target, "hex differs from GMP: " + printed);
  // The printed text keeps its sign, so a value of -255 goes back through the parser as "-ff".
  const auto again = brak::bigint::integer_from_radix(printed, 16);
  if (!again || !(*again == *got)) fault(target, "hex read back in radix 16 gives another value");
  if (radix == 10) {
    const auto decimal = brak::bigint::integer_from_string(text);
    if (!decimal || !(*decimal == *got)) fault(target, "integer_from_string differs from radix 10");
  }
  return 0;
}
