#pragma once

#include <cstddef>

namespace brak::engine {

// How far a long split or rebuild has come: the work loops of gen and comb report the units done out of
// a total known before the first one (pieces times shares, or pieces times lines). The engine never
// prints; what is shown, and how often, is the caller's choice. The default reports nothing.
struct Progress {
  void (*report)(void* context, std::size_t done, std::size_t total) = nullptr;
  void* context = nullptr;

  void step(std::size_t done, std::size_t total) const {
    if (report != nullptr) report(context, done, total);
  }
};

}  // namespace brak::engine
