/*
 * Forwards the library's done and total counts unchanged to a line captured by reference.
 */
#include "app/progress.hpp"

namespace brak::app {

brak::OnProgress progress_on(cli::ProgressLine& line) {
  return [&line](std::size_t done, std::size_t total) { line.update(done, total); };
}

}  // namespace brak::app
