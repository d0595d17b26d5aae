#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bigint/integer.hpp"

namespace brak::fuzz {

// A broken promise: names it on standard error and aborts, which libFuzzer records as a finding.
[[noreturn]] inline void fault(std::string_view target, std::string_view what) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(target.size()), target.data(),
               static_cast<int>(what.size()), what.data());
  std::abort();
}

// Normal form: no high zero word, zero exactly as no words with signum 0, signum -1, 0 or +1.
[[nodiscard]] inline bool normal(const bigint::Integer& a) {
  if (a.digits.empty()) return a.signum == 0;
  return a.digits.back() != 0 && (a.signum == 1 || a.signum == -1);
}

}  // namespace brak::fuzz
