/*
 * Forwards engine progress reports to a progress line.
 */
#include "app/progress.hpp"

namespace brak::app {

namespace {

void show(void* context, std::size_t done, std::size_t total) {
  // The cast relies on progress_on storing a ProgressLine's address.
  static_cast<cli::ProgressLine*>(context)->update(done, total);
}

}  // namespace

engine::Progress progress_on(cli::ProgressLine& line) {
  return engine::Progress{.report = show, .context = &line};
}

}  // namespace brak::app
