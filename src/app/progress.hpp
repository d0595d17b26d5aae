#pragma once

#include <brak/brak.hpp>

#include "cli/progress_line.hpp"

namespace brak::app {

// The library's progress reports of a split or a rebuild, shown on `line`; `line` must outlive every use
// of the callback.
[[nodiscard]] brak::OnProgress progress_on(cli::ProgressLine& line);

}  // namespace brak::app
