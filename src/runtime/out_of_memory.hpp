#pragma once

#include <new>
#include <stdexcept>
#include <utility>

namespace brak {

// Returns body(); when an allocation inside it fails (std::bad_alloc, or std::length_error, which the
// standard containers throw for a size that no allocation could hold), returns on_out_of_memory()
// instead. The framework turns a handler's failure into the error "out of memory" this way, and the
// program's entry a failure outside any handler into the fatal-fault report "out of memory".
template <class Body, class OnOutOfMemory>
decltype(auto) catch_out_of_memory(Body&& body, OnOutOfMemory&& on_out_of_memory) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return std::forward<OnOutOfMemory>(on_out_of_memory)();
}

}  // namespace brak
