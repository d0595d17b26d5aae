#include "app/hardening.hpp"

#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>

#include "platform/ulid.hpp"
#include "runtime/secret_memory.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRAK_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BRAK_SANITIZER_BUILD 1
#endif
#endif

namespace brak::app {

namespace {

// Deeper than any stack the work uses (field arithmetic on 32-byte values, the framework's recursion of
// one level per subcommand), and well inside the smallest stack limit worth running under.
constexpr std::size_t stack_burn_bytes = 128 * 1024;

void disable_core_dumps() {
  static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
  const rlimit none{.rlim_cur = 0, .rlim_max = 0};
  static_cast<void>(::setrlimit(RLIMIT_CORE, &none));
}

#ifndef BRAK_SANITIZER_BUILD
// Whether the kernel lets this process lock memory beyond its locked-memory limit: it refuses any lock
// under a limit of 0 unless the process holds that right in the initial namespace, which a capability
// test could not tell apart from holding it in a user namespace only.
bool exempt_from_lock_limit(const rlimit& limit) {
  alignas(4096) static unsigned char probe[4096];
  rlimit zero = limit;
  zero.rlim_cur = 0;
  if (::setrlimit(RLIMIT_MEMLOCK, &zero) != 0) return false;
  const bool locked = ::mlock2(probe, sizeof probe, MLOCK_ONFAULT) == 0;
  if (locked) static_cast<void>(::munlock(probe, sizeof probe));
  static_cast<void>(::setrlimit(RLIMIT_MEMLOCK, &limit));
  return locked;
}

// With MCL_FUTURE every new mapping counts against the limit in full, so a finite limit below the
// address-space limit would make large work fail with "out of memory" instead of running unlocked.
bool locking_is_safe() {
  rlimit lock_limit{};
  if (::getrlimit(RLIMIT_MEMLOCK, &lock_limit) != 0) return false;
  if (lock_limit.rlim_cur == RLIM_INFINITY) return true;
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY &&
      space.rlim_cur <= lock_limit.rlim_cur) {
    return true;
  }
  return exempt_from_lock_limit(lock_limit);
}
#endif

void lock_memory() {
#ifndef BRAK_SANITIZER_BUILD
  // A kernel without MCL_ONFAULT refuses the call: memory then stays unlocked rather than populated.
  if (locking_is_safe()) static_cast<void>(::mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT));
#endif
}

// Not inlined into its caller, so that its frame lies below every frame the work used.
[[gnu::noinline]] void burn_stack() {
  unsigned char area[stack_burn_bytes];
  secure_clear(area, sizeof area);
  // The area is dead once cleared; this keeps the clear from being treated as a store nobody reads.
  asm volatile("" : : "r"(area) : "memory");
}

// The vector registers keep the last bytes that copies and comparisons moved through them, a secret's
// among them, and code that runs after this (the dynamic loader's lazy binding, a signal frame) saves
// them on the stack. They are caller-saved, so no caller expects them kept across this call.
[[gnu::noinline]] void clear_vector_registers() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f")) {
    // vzeroall leaves registers 16 to 31, which only AVX-512 code reaches, as they are.
    asm volatile(
        "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
        "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
        "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
        "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
        "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
        "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
        "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
        "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31" ::
            : "memory");
  }
  if (__builtin_cpu_supports("avx")) {
    asm volatile("vzeroall" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                       "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory");
  } else {
    asm volatile(
        "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
        "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
        "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
              "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory");
  }
#endif
}

void clear_on_exit() {
  // First, so that whatever saves the registers from here on saves nothing of a secret.
  clear_vector_registers();
  platform::default_generator() = platform::Wyrand{};
  // Under a stack limit too small for the burn, the burn itself would overflow the stack.
  rlimit stack{};
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 &&
      (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur >= 4 * stack_burn_bytes)) {
    burn_stack();
  }
  clear_vector_registers();
}

}  // namespace

void harden_process() {
  disable_core_dumps();
  lock_memory();
}

void clear_argument_vector(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    secure_clear(argv[i], ::strlen(argv[i]));
}

void clear_at_exit() {
  static const bool registered = std::atexit(clear_on_exit) == 0;
  static_cast<void>(registered);
}

}  // namespace brak::app
