/*
 * Maps single code points by binary search in sorted tables of runs, and whole texts by decoding,
 * mapping and re-encoding one character at a time.
 */
#include "runtime/case_mapping.hpp"

#include <algorithm>

#include "runtime/case_table.hpp"
#include "runtime/utf8.hpp"

namespace brak {

namespace {

char32_t apply(std::span<const detail::CaseRun> runs, char32_t code) {
  // The last run starting at or before code is the only one whose span may hold it.
  const auto after = std::ranges::upper_bound(runs, code, {}, &detail::CaseRun::first);
  // Code lies before every run, or the table is empty; stepping back from begin() would be
  // invalid.
  if (after == runs.begin()) return code;
  const detail::CaseRun& run = *(after - 1);
  const char32_t offset = code - run.first;
  // With first 0x100, stride 2 and count 3, 0x104 is mapped, 0x101 is off the stride, and 0x106
  // gives 6 / 2 = 3, past the end.
  if (offset % run.stride != 0 || offset / run.stride >= run.count) return code;
  // The sum is signed because delta may be negative.
  return static_cast<char32_t>(static_cast<std::int64_t>(code) + run.delta);
}

}  // namespace

char32_t simple_lower_case(char32_t code) {
  return apply(detail::lower_case_runs, code);
}

char32_t simple_upper_case(char32_t code) {
  return apply(detail::upper_case_runs, code);
}

std::string upper_case(std::string_view text) {
  std::string out;
  // Only a first estimate: a mapped character may take more or fewer bytes than its source.
  out.reserve(text.size());
  while (!text.empty()) {
    const Utf8Char c = decode_utf8(text);
    // Dropping exactly one byte guarantees progress and lets decoding resume at the very next
    // byte.
    if (c.length == 0) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    append_utf8(simple_upper_case(c.code), out);
    text.remove_prefix(c.length);
  }
  return out;
}

}  // namespace brak
