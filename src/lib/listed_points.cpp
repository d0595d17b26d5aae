/*
 * Gathers each line's decoded points into one entry of a list.
 */
#include "lib/listed_points.hpp"

#include <utility>

namespace brak::lib {

bool ListedPoints::add_chunk(std::string_view chunk) {
  auto point = engine::read_chunk(chunk, prime_);
  // A refused chunk leaves the line's earlier points in entry_.
  if (!point) return false;
  entry_.push_back(*std::move(point));
  return true;
}

void ListedPoints::end_line() {
  points_.push_back(std::move(entry_));
  entry_ = {};
}

}  // namespace brak::lib
