// Forced into every engine and platform source of the checker's portable build (g++ -include): every
// leaf of cpuid reads as zero, so the program's one processor probe (platform/cpu_features.cpp, which the
// codec and the product ask) finds no vector extension and no mulx, and every path that has a faster variant runs
// its portable one: the scalar field codec, the portable ChaCha20 blocks, the product without mulx/adx.
// Only this test build includes it; the product's sources are compiled unchanged.
#pragma once

#include <cpuid.h>

#undef __cpuid
#undef __cpuid_count
#define __cpuid(level, a, b, c, d) ((void)(level), (a) = 0, (b) = 0, (c) = 0, (d) = 0)
#define __cpuid_count(level, count, a, b, c, d) \
  ((void)(level), (void)(count), (a) = 0, (b) = 0, (c) = 0, (d) = 0)
#define __get_cpuid(level, a, b, c, d) ((void)(level), *(a) = 0, *(b) = 0, *(c) = 0, *(d) = 0, 0)
#define __get_cpuid_count(level, count, a, b, c, d) \
  ((void)(level), (void)(count), *(a) = 0, *(b) = 0, *(c) = 0, *(d) = 0, 0)
#define __get_cpuid_max(level, signature) ((void)(level), (void)(signature), 0U)
