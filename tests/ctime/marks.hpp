#pragma once
// What the checkers of one form built on memcheck's requests share: marking bytes secret and public,
// asking whether a result is still marked, a fixed stream of operands and the count of failures. Under
// MemorySanitizer the requests are its poison and unpoison (tests/ctime/msan/valgrind/memcheck.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define BRAK_HAVE_MEMCHECK 1
#endif

namespace brak::ctime {

// The exit code that ctest counts as skipped.
inline constexpr int skipped = 77;

#ifdef BRAK_HAVE_MEMCHECK

inline void classify(const void* data, std::size_t size) {
  (void)VALGRIND_MAKE_MEM_UNDEFINED(data, size);
}

inline void declassify(const void* data, std::size_t size) {
  (void)VALGRIND_MAKE_MEM_DEFINED(data, size);
}

// Whether every byte of data[0, size) has at least one undefined bit.
inline bool all_undefined(const void* data, std::size_t size) {
  std::vector<unsigned char> bits(size);
  if (VALGRIND_GET_VBITS(data, bits.data(), size) != 1) return false;
  for (unsigned char b : bits) {
    if (b == 0) return false;
  }
  return true;
}

// Whether the process runs under memcheck or MemorySanitizer: a byte just marked reads back as undefined;
// elsewhere the requests do nothing. Says so on standard error, under the checker's name, when not.
inline bool marks_are_seen(const char* checker) {
  unsigned char probe = 0;
  classify(&probe, 1);
  const bool seen = all_undefined(&probe, 1);
  declassify(&probe, 1);
  if (!seen) std::fprintf(stderr, "%s: not under memcheck or MemorySanitizer, so nothing is checked\n", checker);
  return seen;
}

#endif

// splitmix64, for the same operands in every run.
inline std::uint64_t next(std::uint64_t& state) {
  state += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The failures of one checker, each told on standard error under its name.
struct Failures {
  const char* checker;
  int count = 0;
  void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", checker, what.c_str());
    ++count;
  }
};

}  // namespace brak::ctime
