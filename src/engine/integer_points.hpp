#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bigint/integer.hpp"
#include "engine/progress.hpp"
#include "engine/recover.hpp"
#include "engine/share_text.hpp"
#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

// A collector of share lines' points with the feeding functions of DefaultFieldPoints
// (default_field_points.hpp), for any prime.
// At any other prime: the Integer points of every chunk of every line (read_chunk), interpolated by
// combine_points.
class IntegerPoints {
 public:
  explicit IntegerPoints(const bigint::Integer& prime) : prime_(prime) {}

  [[nodiscard]] bool add_chunk(std::string_view chunk);
  void end_line();

  [[nodiscard]] Result<SecretString> combine(const Progress& progress = {}) const;
  // combine written into room (recovered.hpp); on a failure nothing written is left in it.
  [[nodiscard]] Status combine(const SecretRoom& room, const Progress& progress = {}) const;

 private:
  const bigint::Integer& prime_;
  PointList points_{};
  std::vector<Point> entry_{};  // the points of the current line
};

}  // namespace brak::engine
