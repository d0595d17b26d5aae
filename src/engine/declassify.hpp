#pragma once

#include <cstddef>

namespace brak::engine {

// The few places where a value computed from secret material is public by design: whether a drawn
// candidate was rejected, the slot of a value under the run's keyed hash, whether the points of a piece lie
// on one polynomial of lower degree. Code branches on such a value only after passing it through here.
// In the product nothing is installed and this does nothing; a checker of constant time that marks the
// secrets undefined for memcheck installs a hook that marks these bytes defined again.
using DeclassifyHook = void (*)(const void* data, std::size_t size);
inline DeclassifyHook declassify_hook = nullptr;

inline void declassify(const void* data, std::size_t size) {
  if (declassify_hook != nullptr) declassify_hook(data, size);
}

// value, declassified: its address is handed to the hook, so the result is read back after it ran.
template <class T>
[[nodiscard]] T declassified(T value) {
  declassify(&value, sizeof value);
  return value;
}

}  // namespace brak::engine
