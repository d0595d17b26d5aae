#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_element.hpp"
#include "engine/progress.hpp"
#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

// A collector of the points of share lines, fed one chunk at a time as the lines arrive, so that a reader
// of share text keeps no line and decodes every field once. Every collector has the same two feeding
// functions:
//   add_chunk (the next chunk of the current line, exactly chunk_width characters): false when that chunk
//     makes its line not valid, by the rules of is_valid_share for the collector's prime (and an x of 0
//     modulo a prime above 1); the caller then stops with "invalid share".
//   end_line (after a line of at least one chunk, whose length the caller has found to be a multiple of
//     chunk_width).
// and combine, which ends the work with the secret or the error that combine gives for the same lines
// once they have all passed: "no share given" for no line, "share lengths differ" for a later line with
// fewer or more chunks than the first, then the errors of the interpolation.

// (IntegerPoints, integer_points.hpp, is the other collector; engine::ThresholdPoints, threshold.hpp, a third.)

// The storage of a collector's values: one anonymous mapping that grows by mremap, so that the pages
// already written move with it instead of being copied into fresh ones and faulted in again; at 512 KiB the
// values move once into a mapping advised for huge pages. An area of secret values has its written part
// cleared before it is unmapped. A mapping that cannot be had throws std::bad_alloc, as a vector's growth
// would. Copies (of collectors with few points, to try a line on) map a new area.
class PointArea {
 public:
  // secret: whether the values are cleared before the area is released.
  explicit PointArea(bool secret) : secret_(secret) {}
  PointArea(const PointArea& other);
  PointArea& operator=(const PointArea&) = delete;
  ~PointArea();

  void push_back(const FieldElement& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  // Room for this many values at least.
  void reserve(std::size_t values);

  [[nodiscard]] const FieldElement& operator[](std::size_t i) const { return data_[i]; }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  void grow(std::size_t values);

  FieldElement* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool secret_;
};

// At the default prime: FieldElement x values and, in clearing storage, y values, for the pieces of the
// first line only (the chunks beyond them in later lines are checked, not kept), line after line: point
// (line j, piece i) at j * pieces + i. 64 bytes are kept for every 88 characters of share text.
class DefaultFieldPoints {
 public:
  // Room for this many points taken at once, when the caller knows a bound.
  void reserve(std::size_t points);

  [[nodiscard]] bool add_chunk(std::string_view chunk);
  void end_line();

  // The secret, in FieldElement arithmetic: the same as keys, lpi and merge give at the default prime.
  // progress steps once per piece.
  [[nodiscard]] Result<SecretString> combine(const Progress& progress = {}) const;
  // combine written into room (recovered.hpp), every byte once; on a failure nothing written is left in it.
  [[nodiscard]] Status combine(const SecretRoom& room, const Progress& progress = {}) const;

 private:
  std::size_t lines_ = 0;        // lines ended
  std::size_t pieces_ = 0;       // chunks of the first line, once it has ended
  std::size_t line_chunks_ = 0;  // chunks of the current line so far
  bool lengths_differ_ = false;  // whether a later line had fewer or more chunks than the first
  PointArea xs_{false};
  PointArea ys_{true};  // y values are secret
};
// Implemented with the rest of comb's field path, in default_field_recover.cpp.

namespace detail {

// For the tests that hold the three-line sum to the same result on one and on several threads: that many
// workers for every comb of three lines, whatever its size; 0 (the default) lets the size choose. Not
// for use while a comb runs.
void set_three_line_workers(std::size_t workers);

}  // namespace detail

}  // namespace brak::engine
