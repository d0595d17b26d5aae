#pragma once

#include <brak/brak.hpp>

#include "platform/random.hpp"
#include "runtime/error.hpp"

namespace brak::lib {

// split, drawing from the run's own source when options has no fill (the command line's one source for
// the whole run); with run_source null, a kernel-keyed source made for this call.
[[nodiscard]] Outcome<Shares> split(std::span<const unsigned char> secret, int threshold, int shares,
                                    const Options& options, platform::RandomSource* run_source);

// The failure as the framework's Error: a failing random source keeps the source's named kind.
[[nodiscard]] Error error_of(const Failure& failure);

}  // namespace brak::lib
