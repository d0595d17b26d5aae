/*
 * Collects points chunk by chunk; end_line files the current line's entry, and combine sees only
 * filed entries.
 */
#include "engine/integer_points.hpp"

#include <utility>

#include "engine/prime.hpp"

namespace brak::engine {

bool IntegerPoints::add_chunk(std::string_view chunk) {
  auto point = read_chunk(chunk, prime_);
  if (!point) return false;
  entry_.push_back(*std::move(point));
  return true;
}

void IntegerPoints::end_line() {
  points_.push_back(std::move(entry_));
  // A moved-from vector has no guaranteed contents, and the next line must start empty.
  entry_ = {};
}

Result<SecretString> IntegerPoints::combine(const Progress& progress) const {
  return combine_points(points_, resolved(prime_), progress);
}

Status IntegerPoints::combine(const SecretRoom& room, const Progress& progress) const {
  return combine_points(points_, resolved(prime_), room, progress);
}

}  // namespace brak::engine
