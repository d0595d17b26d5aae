#pragma once

#include <cstddef>

// The few places where a value computed from secret material is public by design: whether a drawn
// candidate was rejected, the slot of a value under the run's keyed hash, whether the points of a piece lie
// on one polynomial of lower degree. Code branches on such a value only after passing it through here.
//
// In the product declassify does nothing and costs nothing. The constant-time checker (tests/ctime)
// builds the engine a second time with BRAK_CTIME_DECLASSIFY defined, under which it tells valgrind's
// memcheck that the bytes are defined again; the checker marks the secrets undefined, so these are the
// only points where what is derived from them may steer a branch or an address.
#if defined(BRAK_CTIME_DECLASSIFY)
#include <valgrind/memcheck.h>
#endif

namespace brak::engine {

#if defined(BRAK_CTIME_DECLASSIFY)
inline void declassify(const void* data, std::size_t size) {
  (void)VALGRIND_MAKE_MEM_DEFINED(data, size);
}
#else
inline void declassify(const void*, std::size_t) {}
#endif

// value, declassified: its address is handed over, so the result is read back after the marking.
template <class T>
[[nodiscard]] T declassified(T value) {
  declassify(&value, sizeof value);
  return value;
}

}  // namespace brak::engine
