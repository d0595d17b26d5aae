#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brak {

// Reports a broken internal precondition (a division by zero, a random request over its bound) and ends
// the process with status 1. Standard output is flushed first so that nothing already written is lost.
[[noreturn]] inline void fatal_fault(std::string_view message) {
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace brak
