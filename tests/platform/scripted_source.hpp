#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/random.hpp"

namespace brak::test {

// A random source that hands out scripted bytes in order, at most max_per_call per call, records every
// request, and fails (-1) once the script is used up. It stands wherever a RandomSource& is taken.
class ScriptedSource {
 public:
  explicit ScriptedSource(std::vector<std::uint8_t> bytes = {}, std::int32_t max_per_call = 256)
      : bytes_(std::move(bytes)), max_per_call_(max_per_call), source_(platform::byte_source(calls())) {}
  ScriptedSource(const ScriptedSource&) = delete;
  ScriptedSource& operator=(const ScriptedSource&) = delete;

  operator platform::RandomSource&() { return source_; }  // NOLINT: stands in for the source it holds

  [[nodiscard]] const std::vector<std::int32_t>& requests() const { return requests_; }
  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - next_; }

 private:
  platform::ByteSource calls() {
    return [this](std::int32_t count, std::span<std::uint8_t> destination) -> std::int32_t {
      requests_.push_back(count);
      if (next_ >= bytes_.size()) return -1;
      const auto given = static_cast<std::size_t>(std::min(count, max_per_call_));
      const std::size_t n = std::min(given, bytes_.size() - next_);
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), n, destination.begin());
      next_ += n;
      return static_cast<std::int32_t>(n);
    };
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t next_ = 0;
  std::int32_t max_per_call_;
  std::vector<std::int32_t> requests_{};
  platform::RandomSource source_;
};

}  // namespace brak::test
