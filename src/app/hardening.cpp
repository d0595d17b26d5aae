#include "app/hardening.hpp"

#include <malloc.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cli/output.hpp"
#include "platform/cpu_features.hpp"
#include "runtime/secret_memory.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRAK_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BRAK_SANITIZER_BUILD 1
#endif
#endif

// The start of the program's writable data and the end of its zero-filled part, from the linker.
extern "C" char __data_start[];
extern "C" char _end[];

namespace brak::app {

namespace {

constexpr std::uintptr_t page = 4096;

// How far below the frame of the start-up the stack is locked and searched for used pages: far deeper
// than any stack the work uses (field arithmetic on 32-byte values, the framework's recursion of one
// level per subcommand).
constexpr std::uintptr_t stack_reach = 1024 * 1024;

std::uintptr_t page_down(std::uintptr_t a) {
  return a & ~(page - 1);
}

[[maybe_unused]] std::uintptr_t page_up(std::uintptr_t a) {
  return page_down(a + page - 1);
}

[[gnu::always_inline]] inline std::uintptr_t stack_pointer() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// Whether every page of [start, end) is mapped: mincore fails with ENOMEM on a range that holds an
// unmapped page. resident, when given, receives one byte per page (bit 0: the page is in memory).
bool mapped(std::uintptr_t start, std::uintptr_t end, unsigned char* resident = nullptr) {
  static unsigned char scratch[stack_reach / page];
  if (end <= start || (end - start) / page > sizeof scratch) return false;
  return ::mincore(reinterpret_cast<void*>(start), end - start, resident != nullptr ? resident : scratch) ==
         0;
}

// The lowest page-aligned address from which [address, end) is mapped, searched no deeper than
// stack_reach below end; end - page must be mapped. guess, when not 0, is where the mapping most likely
// starts. A bisection on mapped(), which holds from the start of the mapping up: about eight mincore
// calls, none of which touches a page; two when the guess or the last search is right.
std::uintptr_t mapped_from(std::uintptr_t end, std::uintptr_t guess = 0) {
  // The stack's mapping only grows downwards: where the last search ended is checked first.
  static std::uintptr_t last = 0;
  const auto starts_at = [end](std::uintptr_t start) {
    return start != 0 && start < end && end - start <= stack_reach && mapped(start, end) &&
           !mapped(start - page, end);
  };
  const std::uintptr_t first = last != 0 ? last : guess;
  if (starts_at(first)) return last = first;
  std::uintptr_t low = end > stack_reach + page ? end - stack_reach : page;
  if (mapped(low, end)) return last = low;
  std::uintptr_t high = end - page;
  while (high - low > page) {
    const std::uintptr_t middle = page_down(low + (high - low) / 2);
    if (mapped(middle, end)) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return last = high;
}

void disable_core_dumps() {
  static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
  const rlimit none{.rlim_cur = 0, .rlim_max = 0};
  static_cast<void>(::setrlimit(RLIMIT_CORE, &none));
}

#ifndef BRAK_SANITIZER_BUILD
bool lock_on_fault(std::uintptr_t start, std::uintptr_t end) {
  return end > start && ::mlock2(reinterpret_cast<void*>(start), end - start, MLOCK_ONFAULT) == 0;
}

// How far below the page of the lowest argument string the kernel starts the stack's mapping when it
// starts the program (unless the stack's limit is lower).
constexpr std::uintptr_t initial_stack_below_arguments = 128 * 1024;

// The stack from stack_reach below this frame (or from the start of its mapping, when that is higher)
// up to the argument strings that the kernel put at its top (program_invocation_name is argv[0], the
// lowest of them). The mapping keeps the lock as it grows downwards.
bool lock_stack() {
  const std::uintptr_t here = page_down(stack_pointer());
  const auto arguments = reinterpret_cast<std::uintptr_t>(program_invocation_name);
  if (arguments <= here || arguments - here > 64 * stack_reach) return false;
  const std::uintptr_t initial = page_down(arguments) > initial_stack_below_arguments
                                     ? page_down(arguments) - initial_stack_below_arguments
                                     : 0;
  return lock_on_fault(mapped_from(here + page, initial),
                       page_up(arguments + ::strlen(program_invocation_name) + 1));
}

// What the allocator has taken from the program break so far: the heap that holds the copies of the
// arguments and, in a small run, every secret buffer.
bool lock_heap() {
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  const std::size_t taken = ::mallinfo2().arena;
  if (taken == 0 || taken > end) return false;
  return lock_on_fault(page_down(end - taken), page_up(end));
}

// The program's own writable data (about a hundred KiB), which holds standard output's buffer: a rebuilt
// secret on its way out.
bool lock_data() {
  return lock_on_fault(page_down(reinterpret_cast<std::uintptr_t>(__data_start)),
                       page_up(reinterpret_cast<std::uintptr_t>(_end)));
}

// The locked-memory limit that an ordinary account has by default.
constexpr rlim_t smallest_limit_to_lock = rlim_t{8} << 20;

// Where a finite limit is lower than the address-space limit, locking every mapping to come would turn
// large work into "out of memory": only a process exempt from the limit (or with no limit) locks the
// future too.
bool no_effective_limit(const rlimit& lock_limit) {
  if (lock_limit.rlim_cur == RLIM_INFINITY) return true;
  rlimit space{};
  return ::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY &&
         space.rlim_cur <= lock_limit.rlim_cur;
}
#endif

void lock_memory() {
#ifndef BRAK_SANITIZER_BUILD
  rlimit lock_limit{};
  if (::getrlimit(RLIMIT_MEMLOCK, &lock_limit) != 0) return;
  bool future = no_effective_limit(lock_limit);
  if (future) {
    static_cast<void>(lock_stack());
  } else {
    // The kernel refuses any lock under a limit of 0 unless the process holds the right to lock beyond
    // its limit in the initial namespace (which a capability test could not tell apart from holding it in
    // a user namespace only): the stack's lock, tried under that limit, is also the test of exemption.
    rlimit zero = lock_limit;
    zero.rlim_cur = 0;
    const bool lowered = ::setrlimit(RLIMIT_MEMLOCK, &zero) == 0;
    future = lowered && lock_stack();
    if (lowered) static_cast<void>(::setrlimit(RLIMIT_MEMLOCK, &lock_limit));
    // Not exempt: the stack and the heap as they are now (a few hundred KiB) are locked under a limit of
    // at least an ordinary account's, and nothing later. A lower limit was set on purpose, and what is
    // locked is charged to it in full as the stack grows: it is left to the rest of the process.
    if (!future) {
      if (lock_limit.rlim_cur < smallest_limit_to_lock) return;
      static_cast<void>(lock_stack());
    }
  }
  static_cast<void>(lock_heap());
  static_cast<void>(lock_data());
  // Every mapping made from here on (the heap as it grows, large buffers), locked as it is touched. Only
  // the flag for the future is set: the mappings of the libraries and the program's code stay as they are,
  // which is what makes this cheaper than locking everything already mapped.
  if (future) static_cast<void>(::mlockall(MCL_FUTURE | MCL_ONFAULT));
#endif
}

// Clears bytes bytes of fresh stack below its caller's frame. Not inlined, so that the area lies below
// the frame of its caller.
[[gnu::noinline]] void burn_stack(std::size_t bytes) {
  auto* area = static_cast<unsigned char*>(__builtin_alloca(bytes));
  secure_clear(area, bytes);
  // The area is dead once cleared; this keeps the clear from being treated as a store nobody reads.
  asm volatile("" : : "r"(area) : "memory");
}

// Clears the stack that the run used below this point: down to the lowest page of the stack's mapping
// that is in memory (a page the run never touched holds nothing and is not faulted in to be cleared),
// at most stack_reach deep.
[[gnu::noinline]] void clear_used_stack() {
  const std::uintptr_t here = page_down(stack_pointer());
  const std::uintptr_t from = mapped_from(here + page);
  static unsigned char resident[stack_reach / page];
  if (here <= from || !mapped(from, here, resident)) return;
  std::size_t lowest = (here - from) / page;
  for (std::size_t i = 0; i < (here - from) / page; ++i) {
    if ((resident[i] & 1) != 0) {
      lowest = i;
      break;
    }
  }
  const std::uintptr_t deepest = from + lowest * page;
  // Below this frame, whose own few hundred bytes need no clearing, down to the start of the deepest page
  // in memory: the run may have used that page to its last byte. The frames of the clearing itself lie
  // below the area, in at most one more page, which holds nothing of the run.
  if (stack_pointer() > deepest) burn_stack(stack_pointer() - deepest);
}

// The vector registers keep the last bytes that copies and comparisons moved through them, a secret's
// among them, and code that runs after this (the dynamic loader's lazy binding, a signal frame) saves
// them on the stack. They are caller-saved, so no caller expects them kept across this call.
[[gnu::noinline]] void clear_vector_registers() {
#if defined(__x86_64__)
  static const platform::CpuFeatures& cpu = platform::cpu_features();
  if (cpu.avx512f) {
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
  if (cpu.avx) {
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

// Set by on_broken_pipe when a write of this process found no reader.
volatile sig_atomic_t pipe_broken = 0;

// Ends the process by `signal`'s default action: the action restored, the signal unblocked and raised.
void end_by_default_action(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

// Once everything is cleared: a run whose write found no reader ends as SIGPIPE's default action ends it.
void end_by_broken_pipe() {
  if (pipe_broken == 0) return;
  end_by_default_action(SIGPIPE);
}

void clear_on_exit() {
  // First, so that whatever saves the registers from here on saves nothing of a secret.
  clear_vector_registers();
  clear_used_stack();
  clear_vector_registers();
  end_by_broken_pipe();
}

}  // namespace

bool raised_by_own_write(const siginfo_t* info) {
  return info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid();
}

extern "C" void on_broken_pipe(int signal, siginfo_t* info, void*) {
  if (raised_by_own_write(info)) {
    // The write that raised it fails with EPIPE and the run goes on to its end.
    pipe_broken = 1;
    return;
  }
  end_by_default_action(signal);
}

void catch_broken_pipe() {
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_sigaction = on_broken_pipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  if (::sigaction(SIGPIPE, &action, nullptr) == 0) cli::quiet_on_broken_pipe();
}

void harden_process() {
  disable_core_dumps();
  lock_memory();
}

void clear_argument_vector(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    secure_clear(argv[i], ::strlen(argv[i]));
}

void clear_after_run() {
  clear_on_exit();
}

void clear_stack_below() {
  clear_used_stack();
}

void clear_at_exit() {
  static const bool registered = std::atexit(clear_on_exit) == 0;
  static_cast<void>(registered);
}

}  // namespace brak::app
