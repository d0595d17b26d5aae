#pragma once

#include "runtime/fatal_fault.hpp"

// Contracts of the arithmetic (normal form of a word span, canonical field elements, span sizes, scratch
// bounds), checked in a build configured with -DBRAK_VERIFY=ON and compiled out otherwise: in a Release
// build the condition is not even evaluated, so a check may be as costly as it needs to be.
#if defined(BRAK_VERIFY)
#define BRAK_VERIFY_CHECK(condition)                                                        \
  do {                                                                                     \
    if (!(condition)) ::brak::fatal_fault("contract broken: " #condition " at " __FILE__); \
  } while (false)
#else
#define BRAK_VERIFY_CHECK(condition) \
  do {                               \
  } while (false)
#endif

namespace brak {

// True in a checked build: lets a test skip what only such a build can show.
inline constexpr bool verify_build =
#if defined(BRAK_VERIFY)
    true;
#else
    false;
#endif

}  // namespace brak
