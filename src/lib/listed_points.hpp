#pragma once

#include <string_view>
#include <vector>

#include "bigint/integer.hpp"
#include "engine/recover.hpp"
#include "engine/share_text.hpp"

namespace brak::lib {

// A collector (as engine/default_field_points.hpp describes them) of every point of every line, decoded as
// Integer values, for a check of the lines against each other; it combines nothing.
class ListedPoints {
 public:
  explicit ListedPoints(const bigint::Integer& prime) : prime_(prime) {}

  [[nodiscard]] bool add_chunk(std::string_view chunk);
  void end_line();
  [[nodiscard]] engine::PointList take() { return std::move(points_); }

 private:
  const bigint::Integer& prime_;
  engine::PointList points_{};
  std::vector<engine::Point> entry_{};
};

}  // namespace brak::lib
