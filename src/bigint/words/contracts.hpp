#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>

#include "bigint/words/compare.hpp"
#include "bigint/words/digits.hpp"
#include "runtime/verify.hpp"

// The word layer's contracts, as predicates for BRAK_VERIFY_CHECK: checked in a build configured with
// -DBRAK_VERIFY=ON, not even evaluated otherwise.
namespace brak::bigint::contract {

// The normal form of a magnitude: no high zero word, so that zero is the empty array.
[[nodiscard]] inline bool is_normal(WordSpan x) noexcept {
  return x.empty() || x.back() != 0;
}

// Whether two spans share no word.
[[nodiscard]] inline bool disjoint(WordSpan a, WordSpan b) noexcept {
  if (a.empty() || b.empty()) return true;
  const std::less<const Word*> before;
  return before(a.data() + a.size() - 1, b.data()) || before(b.data() + b.size() - 1, a.data());
}

// An output that may be an operand itself, starting at the same word, but must not overlap it otherwise.
[[nodiscard]] inline bool same_or_disjoint(WordSpan out, WordSpan x) noexcept {
  return out.data() == x.data() || disjoint(out, x);
}

// A result array that shares no storage with an operand.
[[nodiscard]] inline bool apart(const Digits& result, WordSpan x) noexcept {
  return disjoint(WordSpan(result.data(), result.capacity()), x);
}

// A quotient and remainder of x by y: both in normal form, the remainder below y.
[[nodiscard]] inline bool is_division(const Digits& q, const Digits& r, WordSpan y) noexcept {
  return is_normal(q) && is_normal(r) && compare_words(r, y) < 0;
}

// Runs a check when the scope that holds it ends, on every way out: for what a routine promises of its
// results.
template <class Check>
class OnExit {
 public:
  explicit OnExit(Check check) : check_(check) {}
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;
  ~OnExit() { check_(); }

 private:
  Check check_;
};

}  // namespace brak::bigint::contract

// BRAK_VERIFY_ENSURE(condition): the condition is checked when the enclosing scope ends, however it ends
// (a return, early or late); nothing at all in a build without BRAK_VERIFY.
#if defined(BRAK_VERIFY)
#define BRAK_VERIFY_JOIN_(a, b) a##b
#define BRAK_VERIFY_JOIN(a, b) BRAK_VERIFY_JOIN_(a, b)
#define BRAK_VERIFY_ENSURE(condition)                                               \
  const ::brak::bigint::contract::OnExit BRAK_VERIFY_JOIN(brak_ensure_, __LINE__) { \
    [&] { BRAK_VERIFY_CHECK(condition); }                                           \
  }
#else
#define BRAK_VERIFY_ENSURE(condition) static_assert(true)
#endif
