#pragma once

#include <cstdint>
#include <span>

namespace brak::detail {

// Code points first, first + stride, ..., first + (count - 1) * stride, each mapped by adding delta.
// A table is sorted by first; spans of runs do not overlap, and a code point inside a span but off its
// stride has no mapping.
struct CaseRun {
  char32_t first = 0;
  std::uint16_t count = 0;
  std::uint8_t stride = 1;
  std::int32_t delta = 0;
};

// The Unicode simple case mappings, written by tools/generate_case_table.py into case_table.cpp.
extern const std::span<const CaseRun> lower_case_runs;
extern const std::span<const CaseRun> upper_case_runs;

}  // namespace brak::detail
