// The client requests of memcheck that the constant-time checkers use, mapped onto MemorySanitizer's
// interface: put first on the include path of a clang -fsanitize=memory build (tests/ctime/msan_check.sh),
// so that the same checker runs code that valgrind cannot execute (AVX-512). A value marked undefined is
// poisoned: MemorySanitizer then reports a branch or an address that depends on it, as memcheck does.
#pragma once

#include <sanitizer/msan_interface.h>

#include <cstddef>

#define VALGRIND_MAKE_MEM_UNDEFINED(data, size) (__msan_poison((data), (size)), 0)
#define VALGRIND_MAKE_MEM_DEFINED(data, size) (__msan_unpoison((data), (size)), 0)

// memcheck's bits per byte, coarsened to whole bytes: 0xff for a byte with any poisoned bit, else 0.
inline int brak_msan_get_vbits(const void* data, unsigned char* bits, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i)
    bits[i] = __msan_test_shadow(bytes + i, 1) == -1 ? 0 : 0xff;
  return 1;
}
#define VALGRIND_GET_VBITS(data, bits, size) brak_msan_get_vbits((data), (bits), (size))
