#pragma once

#include <cstddef>
#include <span>

#include "engine/field_element.hpp"

namespace brak::engine {

// out[t] = a[t] * b[t] for every t, for work with many independent products (comb's weights and sums
// across pieces). Every product gives exactly field_mul's value; the operands are canonical. out may be a
// or b itself (element by element), but may not overlap them otherwise. The form is chosen once from
// the processor probe: eight products at once with AVX-512 IFMA (52-bit multiply-adds) where the
// processor has it, mulx one product after another where it has BMI2 and ADX, the portable product
// otherwise.
//
// Constant time in every form: the same instructions and memory accesses whatever the limbs hold; only
// the count decides how many run. The forms keep no copy of an operand past their return but in
// registers, which the callers' clearing at exit covers.
void field_mul_many(std::span<const FieldElement> a, std::span<const FieldElement> b, std::span<FieldElement> out);

// field_batch_invert's result (every element replaced by its inverse; false, values unchanged, when any
// is 0), with eight running products side by side so that their products go through field_mul_many
// rather than one dependent chain: three products an element and one inversion, as there, plus 24
// products for the eight lanes' totals. For public values only; scratch as long as values.
[[nodiscard]] bool field_batch_invert_many(std::span<FieldElement> values, std::span<FieldElement> scratch);

// Horner's rule on 8 * groups pieces side by side, each at its own x value: ys[j] = pieces[j] + x_j (c_1 +
// x_j (c_2 + ...)) with piece j's coefficient of x^k at coefficients[j * degree + k - 1], every value
// canonical (gen's lines). Eight pieces at once with AVX-512 IFMA: only where detail::field_many_form()
// is ifma, and for a degree of at least 1. Constant time.
void field_horner_eights(const FieldElement* pieces, const FieldElement* coefficients, std::size_t degree,
                         const FieldElement* xs, FieldElement* ys, std::size_t groups);

namespace detail {

enum class ManyForm { portable, mulx, ifma };

// The form's name, as the tests and the checker report it: "portable", "mulx" or "ifma".
[[nodiscard]] const char* form_name(ManyForm form);

// The form field_mul_many takes on this processor.
[[nodiscard]] ManyForm field_many_form();
// Whether a form can run here (portable always; mulx with BMI2 and ADX; ifma with AVX-512 IFMA).
[[nodiscard]] bool field_many_form_available(ManyForm form);
// field_mul_many in the given form, for the tests that hold the forms to each other and the checker that
// runs each of them; only a form that is available may be asked for.
void field_mul_many_in(ManyForm form, std::span<const FieldElement> a, std::span<const FieldElement> b,
                       std::span<FieldElement> out);

}  // namespace detail

}  // namespace brak::engine
