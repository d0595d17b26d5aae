#include "platform/cpu_features.hpp"

#include <cstdint>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace brak::platform {

namespace {

CpuFeatures probe() {
  CpuFeatures found;
#if defined(__x86_64__)
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  const unsigned highest_leaf = eax;
  if (highest_leaf < 1) return found;
  __cpuid(1, eax, ebx, ecx, edx);
  const bool osxsave = (ecx >> 27 & 1) != 0;
  const bool avx_instructions = (ecx >> 28 & 1) != 0;
  // Which register states the kernel saves on a switch: bits 1 and 2 (SSE and AVX), 5 to 7 (AVX-512).
  std::uint64_t saved_states = 0;
  if (osxsave) {
    unsigned lo = 0;
    unsigned hi = 0;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    saved_states = std::uint64_t{hi} << 32 | lo;
  }
  const bool ymm_saved = (saved_states & 0x6) == 0x6;
  const bool zmm_saved = ymm_saved && (saved_states & 0xe0) == 0xe0;
  found.avx = avx_instructions && ymm_saved;
  if (highest_leaf < 7) return found;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  found.avx2 = found.avx && (ebx >> 5 & 1) != 0;
  found.bmi2 = (ebx >> 8 & 1) != 0;
  found.adx = (ebx >> 19 & 1) != 0;
  found.avx512f = zmm_saved && (ebx >> 16 & 1) != 0;
  found.avx512ifma = found.avx512f && (ebx >> 21 & 1) != 0;
  // VBMI (ecx bit 1) is asked for with the byte and word instructions (BW, ebx bit 30) and the 128- and
  // 256-bit forms (VL, ebx bit 31) that every use of it here also takes.
  found.avx512vbmi = found.avx512f && (ebx >> 30 & 1) != 0 && (ebx >> 31 & 1) != 0 && (ecx >> 1 & 1) != 0;
#endif
  return found;
}

}  // namespace

const CpuFeatures& cpu_features() {
  static const CpuFeatures features = probe();
  return features;
}

}  // namespace brak::platform
