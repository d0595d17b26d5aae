#pragma once

#include <cstddef>
#include <vector>

namespace brak::engine {

// Threads for work on secret values, on stacks this object maps itself: a guard page below each stack,
// the stack locked in memory, and cleared, unlocked and unmapped when the object ends, so that nothing a
// thread spilled (y values, sums) outlives the call or reaches swap. A stack or thread that cannot be had
// is simply not used: run's calling thread does the work that is left, so the result never depends on
// how many threads there were. No state outside the object: calls from many threads at once are safe.
class WorkerStacks {
 public:
  // Up to `extra` threads beside the calling one.
  explicit WorkerStacks(std::size_t extra);
  ~WorkerStacks();
  WorkerStacks(const WorkerStacks&) = delete;
  WorkerStacks& operator=(const WorkerStacks&) = delete;

  // The threads that run can start: the stacks that could be mapped and locked.
  [[nodiscard]] std::size_t extra() const { return stacks_.size(); }

  // work(worker) on worker 0 (this thread) and on one thread per stack (workers 1, 2, ...), all at once;
  // returns once every one has returned. work must share its items out itself (from one counter, say), so
  // that a worker whose thread did not start leaves nothing undone.
  template <class Work>
  void run(Work& work) {
    run_with(
        [](void* context, std::size_t worker) { (*static_cast<Work*>(context))(worker); }, &work);
  }

 private:
  void run_with(void (*call)(void*, std::size_t), void* context);

  char* mapping_ = nullptr;
  std::size_t span_ = 0;
  std::vector<char*> stacks_;
};

namespace detail {

// For the test that sees a stack cleared before it is unmapped: called with each stack, after its
// clearing and before the unmapping, while an observer is set. nullptr (the default) for none. Not for
// use while another thread runs a WorkerStacks.
using StackObserver = void (*)(const char* stack, std::size_t bytes);
void set_stack_observer(StackObserver observer);

}  // namespace detail

}  // namespace brak::engine
