#pragma once

#include <brak/brak.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "platform/random.hpp"
#include "runtime/error.hpp"

namespace brak::lib {

// The refusal of a secret whose last byte is zero, the same as gen's for standard input.
inline constexpr std::string_view trailing_zero_message =
    "secret ends in a zero byte, which shares cannot keep";

// The lines of split as the engine makes them, for the command line, which prints them and clears them
// without a copy into Share storage; drawing from the run's own source when options has no fill (the
// command line's one source for the whole run), or with run_source null from a kernel-keyed source made
// for this call. split is this, its lines moved into Shares.
[[nodiscard]] Outcome<std::vector<std::string>> split_lines(std::span<const unsigned char> secret,
                                                            int threshold, int shares, const Options& options,
                                                            platform::RandomSource* run_source);

// The failure as the framework's Error: a failing random source keeps the source's named kind.
[[nodiscard]] Error error_of(const Failure& failure);

}  // namespace brak::lib
