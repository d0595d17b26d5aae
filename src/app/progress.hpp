#pragma once

#include "cli/progress_line.hpp"
#include "engine/progress.hpp"

namespace brak::app {

// The engine's progress reports of a split or a rebuild, shown on `line`; `line` must outlive every use
// of the record.
[[nodiscard]] engine::Progress progress_on(cli::ProgressLine& line);

}  // namespace brak::app
