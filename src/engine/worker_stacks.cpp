/*
 * Runs one callback at once on the calling thread and on pthreads whose stacks are slots of a
 * single anonymous mapping. The constructor keeps the usable slots in stacks_, run_with starts one
 * thread per kept slot and joins them before it returns, and the destructor then clears each slot,
 * shows it to the observer if one is set, and unmaps everything.
 */
#include "engine/worker_stacks.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <array>
#include <atomic>

#include "runtime/secret_memory.hpp"

namespace brak::engine {

namespace {

// ThreadSanitizer keeps its own state of a thread at the top of a stack it is given (about 900 KiB), so
// that build gives each worker more; elsewhere 128 KiB holds the deepest work with room to spare.
#if defined(__SANITIZE_THREAD__)
#define BRAK_WORKER_STACK_FOR_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRAK_WORKER_STACK_FOR_TSAN 1
#endif
#endif
#if defined(BRAK_WORKER_STACK_FOR_TSAN)
constexpr std::size_t stack_bytes = std::size_t{1} << 20;
#else
constexpr std::size_t stack_bytes = std::size_t{128} << 10;
#endif
constexpr std::size_t guard_bytes = std::size_t{4} << 10;
// Also the length of run_with's arrays, so the constructor's clamp keeps their indices in range.
constexpr std::size_t most_extra = 7;

std::atomic<detail::StackObserver> observer{nullptr};

struct Start {
  void (*call)(void*, std::size_t);
  void* context;
  std::size_t worker;
};

void* start(void* arguments) {
  const Start& s = *static_cast<const Start*>(arguments);
  s.call(s.context, s.worker);
  return nullptr;
}

}  // namespace

WorkerStacks::WorkerStacks(std::size_t extra) {
  if (extra > most_extra) extra = most_extra;
  if (extra == 0) return;
  const std::size_t span = extra * (stack_bytes + guard_bytes);
  void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) return;
  mapping_ = static_cast<char*>(mapped);
  span_ = span;
  for (std::size_t t = 0; t < extra; ++t) {
    // Stacks grow down, so an overflow runs into the guard below. With 128 KiB stacks, slot 1 has
    // its guard at 132 KiB and its stack at 136 KiB.
    char* guard = mapping_ + t * (stack_bytes + guard_bytes);
    char* stack = guard + guard_bytes;
    // The slots kept so far stay usable; the destructor unmaps the rest through span_.
    if (::mprotect(guard, guard_bytes, PROT_NONE) != 0 || ::mlock(stack, stack_bytes) != 0) break;
    stacks_.push_back(stack);
  }
}

WorkerStacks::~WorkerStacks() {
  if (mapping_ == nullptr) return;
  const detail::StackObserver watch = observer.load();
  for (char* stack : stacks_) {
    // Cleared while still locked, so the old contents cannot be swapped out first.
    secure_clear(stack, stack_bytes);
    if (watch != nullptr) watch(stack, stack_bytes);
    (void)::munlock(stack, stack_bytes);
  }
  (void)::munmap(mapping_, span_);
}

void WorkerStacks::run_with(void (*call)(void*, std::size_t), void* context) {
  std::array<Start, most_extra> starts{};
  std::array<pthread_t, most_extra> threads{};
  std::array<bool, most_extra> started{};
  for (std::size_t t = 0; t < stacks_.size(); ++t) {
    // Worker 0 is the caller. If the second of three threads fails to start, workers 0, 1 and 3
    // run.
    starts[t] = Start{.call = call, .context = context, .worker = t + 1};
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) continue;
    started[t] = ::pthread_attr_setstack(&attributes, stacks_[t], stack_bytes) == 0 &&
                 ::pthread_create(&threads[t], &attributes, start, &starts[t]) == 0;
    (void)::pthread_attr_destroy(&attributes);
  }
  call(context, 0);
  for (std::size_t t = 0; t < stacks_.size(); ++t) {
    if (started[t]) (void)::pthread_join(threads[t], nullptr);
  }
}

namespace detail {

void set_stack_observer(StackObserver watch) {
  observer.store(watch);
}

}  // namespace detail

}  // namespace brak::engine
