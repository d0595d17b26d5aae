// The AVX-512 VBMI decoding of fields (field_decode_vbmi, field_decode_pair_vbmi) on chunks whose y field
// is marked secret, built with MemorySanitizer (msan_check.sh), because valgrind cannot execute AVX-512:
// any branch or address that depends on a y character is reported. Every y value must also come out still
// marked, and equal to the same call's on the chunk unmarked (the engine's tests hold that to the scalar
// and AVX2 decodings), so that a form that dropped the marks or gave another value fails.
//
// Without MemorySanitizer (or memcheck), or on a processor without VBMI, it exits with 77, the code
// registered as skipped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "engine/field_codec.hpp"
#include "platform/cpu_features.hpp"

#include "marks.hpp"

namespace {

using brak::ctime::skipped;

#ifdef BRAK_HAVE_MEMCHECK

using brak::engine::DecodedField;
using brak::engine::DecodedPair;

using brak::ctime::all_undefined;
using brak::ctime::classify;
using brak::ctime::declassify;
using brak::ctime::next;

brak::ctime::Failures failures{"codec_check"};

void fail(const std::string& what) {
  failures.fail(what);
}

bool same(const DecodedField& a, const DecodedField& b) {
  return a.value.limbs == b.value.limbs && a.is_prime == b.is_prime && a.decodable == b.decodable;
}

// y marked, after an x that is not: the pair and the y field alone.
void check(const std::string& x, const std::string& y) {
  const std::string name = "y \"" + y + "\"";
  std::string chunk = x + y;
  const DecodedPair want = brak::engine::detail::field_decode_pair_vbmi(std::span<const char, 88>(chunk.data(), 88));
  classify(chunk.data() + 44, 44);
  DecodedPair got = brak::engine::detail::field_decode_pair_vbmi(std::span<const char, 88>(chunk.data(), 88));
  DecodedField alone = brak::engine::detail::field_decode_vbmi(std::span<const char, 44>(chunk.data() + 44, 44));
  for (DecodedField* field : {&got.y, &alone}) {
    const char* which = field == &alone ? " (alone)" : "";
    if (!all_undefined(&field->value, sizeof field->value)) {
      fail(name + which + ": the value does not depend on the marked characters");
    }
    // is_prime is 0 or 1: its low byte carries the marks.
    if (!all_undefined(&field->is_prime, 1)) {
      fail(name + which + ": the test for p does not depend on the marked characters");
    }
    declassify(field, sizeof *field);
    if (!same(*field, want.y)) fail(name + which + ": differs from the decoding unmarked");
  }
  declassify(&got.x, sizeof got.x);
  if (!same(got.x, want.x)) fail(name + ": the x field differs from the decoding unmarked");
}

int run() {
  // Each padding, p and the values around it, the top of 33 bytes, both alphabets, "=" inside, the
  // characters outside the alphabet and the refused ones.
  std::vector<std::string> ys = {
      std::string(43, 'A') + "=",   std::string(42, 'A') + "E=",  std::string(41, '_') + "0M=",
      std::string(41, '/') + "0I=", std::string(41, ',') + "0Q=", std::string(44, '_'),
      "AQ" + std::string(42, 'A'),  std::string(42, 'g') + "==",  std::string(20, 'A') + "=" + std::string(23, 'B'),
      std::string(43, '*') + "=",   std::string(43, 'A') + "{",   "\x80" + std::string(42, 'A') + "=",
      std::string(43, '\xff') + "=", std::string(44, '='),
  };
  const std::string alphabet = "AZaz09-_+/.,=*~{\x7f\x80 gQ8";
  std::uint64_t state = 0x5851f42d4c957f2dULL;
  for (int i = 0; i < 200; ++i) {
    std::string y(44, 'A');
    for (char& c : y)
      c = alphabet[next(state) % (i % 2 == 0 ? 12 : alphabet.size())];
    if (i % 3 == 0) y[43] = '=';
    if (i % 9 == 0) y[42] = '=';
    ys.push_back(y);
  }
  for (const std::string& x : {std::string(42, 'Q') + "E=", std::string(44, '_'), std::string(42, 'g') + "=="}) {
    for (const std::string& y : ys)
      check(x, y);
  }
  std::fprintf(stderr, "codec_check: the VBMI decoding checked on %zu y fields\n", 3 * ys.size());
  return failures.count == 0 ? 0 : 1;
}

#endif

}  // namespace

int main() {
#ifdef BRAK_HAVE_MEMCHECK
  if (!brak::ctime::marks_are_seen("codec_check")) return skipped;
  if (!brak::platform::cpu_features().avx512vbmi) {
    std::fputs("codec_check: the processor lacks AVX-512 VBMI, so nothing is checked\n", stderr);
    return skipped;
  }
  return run();
#else
  std::fputs("codec_check: <valgrind/memcheck.h> was not found, so nothing is checked\n", stderr);
  return skipped;
#endif
}
