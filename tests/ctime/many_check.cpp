// The many-way field product (field_mul_many) in every form this process can run, on operands marked
// secret: memcheck (or MemorySanitizer, through tests/ctime/msan) then reports any branch or address that
// depends on them. Each product must also come out still marked, and equal to the portable form's on the
// same values unmarked, so that a form that dropped the marks or gave another value fails.
//
// Under valgrind the processor seen has neither AVX-512 nor ADX, so memcheck checks the portable form (the
// mulx form is the inline header's product, which valgrind cannot run here either); the IFMA form is
// checked by the MemorySanitizer build (msan_check.sh), which runs only the forms without inline asm
// (MemorySanitizer reports every asm operand that is poisoned, a value barrier included).
// Without either tool, or without a form to check, it exits with 77, the code registered as skipped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/field_element.hpp"
#include "engine/field_many.hpp"

#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define BRAK_MANY_CHECK_MSAN 1
#endif
#endif

#include "marks.hpp"

namespace {

using brak::ctime::skipped;

#ifdef BRAK_HAVE_MEMCHECK

using brak::engine::FieldElement;
using brak::engine::detail::ManyForm;
using brak::engine::detail::form_name;

using brak::ctime::all_undefined;
using brak::ctime::classify;
using brak::ctime::declassify;
using brak::ctime::next;

brak::ctime::Failures failures{"many_check"};

void fail(const std::string& what) {
  failures.fail(what);
}

// count products of marked operands, the result once beside them and once over a; the edge values p - 1
// and 0 among random ones (the top limb halved keeps them below p).
void check(ManyForm form, std::size_t count, std::uint64_t& state) {
  const std::string name = std::string(form_name(form)) + ", " + std::to_string(count) + " products";
  std::vector<FieldElement> a(count);
  std::vector<FieldElement> b(count);
  for (std::size_t t = 0; t < count; ++t) {
    for (std::size_t i = 0; i < 4; ++i) {
      a[t].limbs[i] = next(state);
      b[t].limbs[i] = next(state);
    }
    a[t].limbs[3] >>= 1;
    b[t].limbs[3] >>= 1;
  }
  a[0] = FieldElement{{brak::engine::field_prime.limbs[0] - 1, ~0ULL, ~0ULL, ~0ULL}};
  if (count > 1) b[1] = brak::engine::field_zero;
  // The portable form, held to GMP by the engine's tests, on the values before they are marked.
  std::vector<FieldElement> want(count);
  brak::engine::detail::field_mul_many_in(ManyForm::portable, a, b, want);
  const std::size_t bytes = count * sizeof(FieldElement);
  std::vector<FieldElement> out(count);
  std::vector<FieldElement> over = a;
  classify(a.data(), bytes);
  classify(b.data(), bytes);
  classify(over.data(), bytes);
  brak::engine::detail::field_mul_many_in(form, a, b, out);
  brak::engine::detail::field_mul_many_in(form, over, b, over);
  for (const auto* result : {&out, &over}) {
    const char* which = result == &out ? "" : " (over an operand)";
    for (std::size_t t = 0; t < count; ++t) {
      if (!all_undefined(&(*result)[t], sizeof(FieldElement))) {
        fail(name + which + ": product " + std::to_string(t) + " does not depend on the marked operands");
      }
    }
    declassify(result->data(), bytes);
    for (std::size_t t = 0; t < count; ++t) {
      if ((*result)[t].limbs != want[t].limbs) fail(name + which + ": product " + std::to_string(t) + " differs");
    }
  }
}

// Horner's rule eight pieces at once (IFMA only) on marked pieces, coefficients and x values: every value
// must come out marked, and equal to the same call's on the values unmarked (the engine's tests hold it to
// Horner's rule on field_mul).
void check_horner(std::size_t degree, std::uint64_t& state) {
  const std::string name = "ifma Horner, degree " + std::to_string(degree);
  constexpr std::size_t groups = 3;
  constexpr std::size_t count = 8 * groups;
  std::vector<FieldElement> values(count * (2 + degree));
  for (FieldElement& v : values) {
    for (auto& limb : v.limbs)
      limb = next(state);
    v.limbs[3] >>= 1;
  }
  const FieldElement* pieces = values.data();
  const FieldElement* xs = values.data() + count;
  const FieldElement* coefficients = values.data() + 2 * count;
  std::vector<FieldElement> want(count);
  brak::engine::field_horner_eights(pieces, coefficients, degree, xs, want.data(), groups);
  classify(values.data(), values.size() * sizeof(FieldElement));
  std::vector<FieldElement> got(count);
  brak::engine::field_horner_eights(pieces, coefficients, degree, xs, got.data(), groups);
  for (std::size_t t = 0; t < count; ++t) {
    if (!all_undefined(&got[t], sizeof(FieldElement))) {
      fail(name + ": value " + std::to_string(t) + " does not depend on the marked operands");
    }
  }
  declassify(got.data(), count * sizeof(FieldElement));
  for (std::size_t t = 0; t < count; ++t) {
    if (got[t].limbs != want[t].limbs) fail(name + ": value " + std::to_string(t) + " differs");
  }
}

int run() {
  std::vector<ManyForm> forms;
#if defined(BRAK_MANY_CHECK_MSAN)
  for (ManyForm form : {ManyForm::ifma}) {
#else
  for (ManyForm form : {ManyForm::portable, ManyForm::mulx, ManyForm::ifma}) {
#endif
    if (brak::engine::detail::field_many_form_available(form)) forms.push_back(form);
  }
  if (forms.empty()) {
    std::fputs("many_check: no form of the product to check on this processor\n", stderr);
    return skipped;
  }
  std::uint64_t state = 0x5851f42d4c957f2dULL;
  for (ManyForm form : forms) {
    for (std::size_t count : {1, 7, 8, 9, 23, 341})
      check(form, count, state);
    std::fprintf(stderr, "many_check: %s form checked\n", form_name(form));
    if (form == ManyForm::ifma && brak::engine::detail::field_many_form() == ManyForm::ifma) {
      for (std::size_t degree : {1, 2, 4, 9})
        check_horner(degree, state);
      std::fputs("many_check: ifma Horner checked\n", stderr);
    }
  }
  return failures.count == 0 ? 0 : 1;
}

#endif

}  // namespace

int main() {
#ifdef BRAK_HAVE_MEMCHECK
  if (!brak::ctime::marks_are_seen("many_check")) return skipped;
  return run();
#else
  std::fputs("many_check: <valgrind/memcheck.h> was not found, so nothing is checked\n", stderr);
  return skipped;
#endif
}
