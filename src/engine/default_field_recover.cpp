#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/declassify.hpp"
#include "engine/default_field.hpp"
#include "engine/field_codec.hpp"
#include "engine/field_element.hpp"
#include "engine/field_many.hpp"
#include "engine/recovered.hpp"
#include "engine/worker_stacks.hpp"
#include "engine/default_field_points.hpp"
#include "engine/share_text.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

namespace {

// Denominators that share one batched inversion: enough to make the one inversion small beside the three
// products per element, few enough to stay in the cache.
constexpr std::size_t block_elements = 1024;

// Up to this many lines, the differences x_j - x_k of a piece are formed once for both j and k, and the
// full sum is taken at once: a lower degree could save little.
constexpr std::size_t small_lines = 16;

// d_j for j in [begin, end), as denominators_of_piece defines them, four at a time: their chains of
// products are independent, so they overlap in the processor instead of each product waiting for the one
// before.
void denominators_between(std::span<const FieldElement> xs, std::span<FieldElement> dens, std::size_t begin,
                          std::size_t end) {
  const std::size_t n = xs.size();
  constexpr std::size_t lanes = 4;
  for (std::size_t j0 = begin; j0 < end; j0 += lanes) {
    const std::size_t width = std::min(lanes, end - j0);
    std::array<FieldElement, lanes> den{};
    for (std::size_t q = 0; q < width; ++q)
      den[q] = field_neg(xs[j0 + q]);
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t q = 0; q < width; ++q) {
        if (k != j0 + q) den[q] = field_mul(den[q], field_sub(xs[j0 + q], xs[k]));
      }
    }
    for (std::size_t q = 0; q < width; ++q)
      dens[j0 + q] = den[q];
  }
}

// From this many points, the n^2 products of the denominators (about 4 ms at 2 048 points) are shared
// among threads: starting and joining one costs about 75 us, so below that a thread would not pay.
constexpr std::size_t parallel_points = 2048;
constexpr unsigned most_threads = 8;

// The d_j of all points, on several threads when there are many. Only public x values enter, so no
// secret reaches a thread's stack; each thread writes its own range of dens, and the values are the same
// whatever the split. A thread that cannot be started leaves its range to this one.
void denominators_in_parallel(std::span<const FieldElement> xs, std::span<FieldElement> dens) {
  const std::size_t n = xs.size();
  const unsigned available = std::max(1U, std::min(std::thread::hardware_concurrency(), most_threads));
  const std::size_t threads = n < parallel_points ? 1 : std::min<std::size_t>(available, n / 1024);
  if (threads <= 1) {
    denominators_between(xs, dens, 0, n);
    return;
  }
  // Ranges in multiples of four, so that every thread but the last fills all its lanes.
  const std::size_t step = (n / threads + 3) / 4 * 4;
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  std::size_t begin = step;
  for (; begin < n && workers.size() + 1 < threads; begin += step) {
    const std::size_t end = std::min(n, begin + step);
    try {
      workers.emplace_back(denominators_between, xs, dens, begin, end);
    } catch (const std::system_error&) {
      break;
    }
  }
  denominators_between(xs, dens, 0, std::min(n, step));
  // What no thread took: the ranges from begin on.
  if (begin < n) denominators_between(xs, dens, begin, n);
  for (std::thread& worker : workers)
    worker.join();
}

// For one piece: n = prod over k of (0 - x_k), returned, and d_j = (0 - x_j) * prod over k != j of
// (x_j - x_k), written to dens. Then num_j / den_j of the Lagrange weight at zero is n / d_j, since x_j is
// not 0 (such a line is refused), and d_j is 0 exactly when den_j is: the numerators cost one product
// each. Variable time is allowed here: only the public x values enter.
FieldElement denominators_of_piece(std::span<const FieldElement> xs, std::span<FieldElement> dens) {
  const std::size_t n = xs.size();
  FieldElement product = field_neg(xs[0]);
  for (std::size_t k = 1; k < n; ++k)
    product = field_mul(product, field_neg(xs[k]));
  if (n <= small_lines) {
    std::array<std::array<FieldElement, small_lines>, small_lines> diff;  // diff[j][k] = x_j - x_k, j < k
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = j + 1; k < n; ++k)
        diff[j][k] = field_sub(xs[j], xs[k]);
    }
    for (std::size_t j = 0; j < n; ++j) {
      FieldElement den = field_neg(xs[j]);
      for (std::size_t k = 0; k < n; ++k) {
        if (k != j) den = field_mul(den, j < k ? diff[j][k] : field_neg(diff[k][j]));
      }
      dens[j] = den;
    }
    return product;
  }
  denominators_in_parallel(xs, dens);
  return product;
}

// Whether two of a piece's x values are equal. Only public values enter; sorted is scratch.
bool has_repeated_x(std::span<const FieldElement> xs, std::vector<FieldElement>& sorted) {
  sorted.assign(xs.begin(), xs.end());
  const auto less = [](const FieldElement& a, const FieldElement& b) {
    return std::lexicographical_compare(a.limbs.rbegin(), a.limbs.rend(), b.limbs.rbegin(), b.limbs.rend());
  };
  std::sort(sorted.begin(), sorted.end(), less);
  return std::adjacent_find(sorted.begin(), sorted.end(), [](const FieldElement& a, const FieldElement& b) {
           return a.limbs == b.limbs;
         }) != sorted.end();
}

// The Newton form c_0 + (x - x_0) (c_1 + (x - x_1) (c_2 + ...)) at x, for the coefficients c and the
// first c.size() - 1 of xs. Constant time in the coefficients.
FieldElement newton_at(std::span<const FieldElement> c, std::span<const FieldElement> xs,
                       const FieldElement& x) {
  FieldElement r = c.back();
  for (std::size_t j = c.size() - 1; j-- > 0;)
    r = field_add(field_mul(r, field_sub(x, xs[j])), c[j]);
  return r;
}

// What the search for a lower degree keeps from piece to piece.
struct NewtonScratch {
  SecretVector<FieldElement> coefficients{};
  std::vector<FieldElement> weights{};
  std::vector<FieldElement> inverse_scratch{};
  std::vector<FieldElement> sorted{};
};

// The value at 0 of the polynomial through all points of one piece, found in linear time when the lines
// are consistent: the Newton form is built point by point until a point lies on the polynomial through the
// points before it, of degree d; when every later point lies on it too, it is the one polynomial of degree
// below n through all n points, so its value at 0 is exactly the Lagrange sum's. False, with value
// untouched, when that does not happen within the first quarter of the points (so that this search costs
// at most a sixteenth of the full sum), when a later point is off the polynomial, or when two x values are
// equal: the full sum then decides, error included.
//
// Every product and sum on the y values is constant time. What is declassified is only whether points lie
// on one polynomial, which says nothing of its value at 0.
bool low_degree_value(std::span<const FieldElement> xs, std::span<const FieldElement> ys, NewtonScratch& s,
                      FieldElement& value) {
  const std::size_t n = xs.size();
  if (n <= small_lines || has_repeated_x(xs, s.sorted)) return false;
  const std::size_t limit = n / 4;
  s.coefficients.resize(limit + 1);
  const std::span<FieldElement> c(s.coefficients);
  c[0] = ys[0];
  // weights[t - reach_begin] = 1 / prod over j < t of (x_t - x_j), for the points of the current batch.
  std::size_t reach_begin = 1;
  for (std::size_t t = 1; t < limit; ++t) {
    if (t == reach_begin || t - reach_begin >= s.weights.size()) {
      // The next batch of weights, twice as long as the one before, shares one inversion.
      const std::size_t end = std::min(limit, std::max<std::size_t>(2 * t, 8));
      reach_begin = t;
      s.weights.resize(end - t);
      s.inverse_scratch.resize(end - t);
      for (std::size_t u = t; u < end; ++u) {
        FieldElement w = field_sub(xs[u], xs[0]);
        for (std::size_t j = 1; j < u; ++j)
          w = field_mul(w, field_sub(xs[u], xs[j]));
        s.weights[u - t] = w;
      }
      if (!field_batch_invert(s.weights, s.inverse_scratch)) return false;
    }
    FieldElement off = field_sub(ys[t], newton_at(c.first(t), xs, xs[t]));
    if (declassified(field_is_zero(off)) != 0) {
      std::uint64_t all_on = 1;
      for (std::size_t m = t + 1; m < n; ++m) {
        const FieldElement e = field_sub(ys[m], newton_at(c.first(t), xs, xs[m]));
        all_on &= field_is_zero(e);
      }
      if (declassified(all_on) == 0) return false;
      value = newton_at(c.first(t), xs, field_zero);
      return true;
    }
    c[t] = field_mul(off, s.weights[t - reach_begin]);
    clear_field(std::span(&off, 1));
  }
  return false;
}

}  // namespace

namespace {

// With three points the weights share their differences: for a = x_0 - x_1, b = x_0 - x_2 and
// c = x_1 - x_2, d_0 = -x_0 a b, d_1 = x_1 a c and d_2 = -x_2 b c, so that the value at 0,
// n * (y_0 / d_0 + y_1 / d_1 + y_2 / d_2) with n = -x_0 x_1 x_2, is
// (x_2 (y_0 c x_1 - y_1 b x_0) + y_2 a x_0 x_1) / (a b c): 14 products a piece instead of 21, and
// one element a piece in the batched inverse. a b c is 0 exactly when two x values are equal: false then.
// Each step runs across the whole block of pieces (field_mul_many: eight products at once where the
// processor allows), on the same values in the same order as piece by piece. scratch holds three
// elements a piece, weights three and sums two (secret: the products of the y values).
// The room one worker of the three-line sum needs for a block: three elements a piece of scratch and of
// weights, one of denominators, two of sums (secret: the products of the y values).
struct ThreeLineRoom {
  explicit ThreeLineRoom(std::size_t block_pieces)
      : dens(block_pieces), scratch(block_pieces * 3), weights(block_pieces * 3), sums(block_pieces * 2) {}
  std::vector<FieldElement> dens;
  std::vector<FieldElement> scratch;
  std::vector<FieldElement> weights;
  SecretVector<FieldElement> sums;
};

template <typename Finish>
bool sum_three_block(const PointArea& xs, const PointArea& ys, std::size_t pieces, std::size_t block_pieces,
                     std::size_t first, ThreeLineRoom& room, const Finish& finish_piece) {
  const std::size_t count = std::min(block_pieces, pieces - first);
  const std::span<FieldElement> scratch(room.scratch);
  const std::span<FieldElement> weights(room.weights);
  const std::span<FieldElement> sums(room.sums);
  const std::span<const FieldElement> x0(&xs[first], count);
  const std::span<const FieldElement> x1(&xs[pieces + first], count);
  const std::span<const FieldElement> x2(&xs[2 * pieces + first], count);
  const std::span<FieldElement> da = scratch.subspan(0, count);
  const std::span<FieldElement> db = scratch.subspan(block_pieces, count);
  const std::span<FieldElement> dc = scratch.subspan(2 * block_pieces, count);
  const std::span<FieldElement> w0 = weights.subspan(0, count);
  const std::span<FieldElement> w1 = weights.subspan(block_pieces, count);
  const std::span<FieldElement> w2 = weights.subspan(2 * block_pieces, count);
  const std::span<FieldElement> den = std::span(room.dens).first(count);
  for (std::size_t b = 0; b < count; ++b) {
    da[b] = field_sub(x0[b], x1[b]);
    db[b] = field_sub(x0[b], x2[b]);
    dc[b] = field_sub(x1[b], x2[b]);
  }
  field_mul_many(dc, x1, w0);
  field_mul_many(db, x0, w1);
  field_mul_many(x0, x1, w2);
  field_mul_many(da, w2, w2);
  field_mul_many(da, db, den);
  field_mul_many(den, dc, den);
  if (!field_batch_invert_many(den, scratch.first(count))) return false;
  // x_2 (y_0 c x_1 - y_1 b x_0) + y_2 a x_0 x_1: x_2 taken once for the first two terms.
  const std::span<FieldElement> sum = sums.subspan(0, count);
  const std::span<FieldElement> term = sums.subspan(block_pieces, count);
  field_mul_many(std::span<const FieldElement>(&ys[first], count), w0, sum);
  field_mul_many(std::span<const FieldElement>(&ys[pieces + first], count), w1, term);
  for (std::size_t b = 0; b < count; ++b)
    sum[b] = field_sub(sum[b], term[b]);
  field_mul_many(sum, x2, sum);
  field_mul_many(std::span<const FieldElement>(&ys[2 * pieces + first], count), w2, term);
  for (std::size_t b = 0; b < count; ++b)
    sum[b] = field_add(sum[b], term[b]);
  field_mul_many(sum, den, sum);
  clear_field(term);
  for (std::size_t b = 0; b < count; ++b)
    finish_piece(first + b, sum[b]);
  return true;
}

// From this many pieces (a secret of 512 KiB) the three-line sum runs on several threads, a block of
// pieces at a time from one counter, a worker for every 4 096 pieces; a thread costs about 75 us to start
// and join. Measured here: two workers at 256 KiB took 1.035x the time of one, three at 384 KiB 1.00x, four
// at 512 KiB 0.95x of two.
constexpr std::size_t parallel_three_pieces = 16384;
constexpr std::size_t pieces_per_three_worker = 4096;
constexpr std::size_t most_three_workers = 4;

std::atomic<std::size_t> three_workers_override{0};

std::size_t three_line_workers(std::size_t pieces) {
  if (const std::size_t forced = three_workers_override.load(); forced != 0) return forced;
  if (pieces < parallel_three_pieces) return 1;
  const std::size_t hardware = std::max(1U, std::thread::hardware_concurrency());
  return std::min({most_three_workers, hardware, pieces / pieces_per_three_worker});
}

// Each block of pieces on whichever worker takes it next; every block writes its own pieces, so the
// result is the same for any number of workers. false when a block finds two equal x values.
template <typename Finish>
bool sum_three_lines(const PointArea& xs, const PointArea& ys, std::size_t pieces, std::size_t block_pieces,
                     std::size_t workers, const Finish& finish_piece) {
  std::vector<ThreeLineRoom> rooms;
  rooms.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w)
    rooms.emplace_back(block_pieces);
  std::atomic<std::size_t> next_block{0};
  std::atomic<bool> failed{false};
  auto work = [&](std::size_t worker) {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t first = next_block.fetch_add(1, std::memory_order_relaxed) * block_pieces;
      if (first >= pieces) return;
      if (!sum_three_block(xs, ys, pieces, block_pieces, first, rooms[worker], finish_piece)) failed = true;
    }
  };
  if (workers == 1) {
    work(0);
  } else {
    WorkerStacks stacks(workers - 1);
    stacks.run(work);
  }
  return !failed.load();
}

}  // namespace

namespace detail {

void set_three_line_workers(std::size_t workers) {
  three_workers_override.store(workers);
}

}  // namespace detail

namespace {

// Mappings grow in whole pages, from 16 of them, doubling. From points_huge_bytes on, the points move
// once into a mapping on a 2 MiB boundary advised for huge pages (one fault for 2 MiB instead of 512),
// which grows by mremap from there. A huge page's fault clears 2 MiB at once (about 90 us here), as much
// as 60 to 80 faults of 4 KiB pages cost, but it is resident whole: the move waits until an area needs
// more than 1 MiB, so that no area holds more than twice the points' own memory (at 512 KiB, three lines
// of a 128 KiB secret took two huge pages for 786 KB of points, four times their input).
constexpr std::size_t page_bytes = 4096;
constexpr std::size_t first_area_bytes = 16 * page_bytes;
constexpr std::size_t huge_bytes = std::size_t{2} << 20;
constexpr std::size_t points_huge_bytes = huge_bytes;
// ThreadSanitizer follows mmap and munmap but not mremap, whose moved pages would keep the old addresses'
// access history and start the new ones with none: its build grows by a new mapping and a copy instead.
#if defined(__SANITIZE_THREAD__)
constexpr bool grows_by_mremap = false;
#else
constexpr bool grows_by_mremap = true;
#endif

void* map_area(std::size_t bytes) {
  void* area = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  return area;
}

// bytes (a multiple of 2 MiB) on a 2 MiB boundary, advised for huge pages; a refusal of the advice
// changes nothing.
void* map_huge_area(std::size_t bytes) {
  char* const raw = static_cast<char*>(map_area(bytes + huge_bytes));
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (begin + huge_bytes - 1) & ~(huge_bytes - 1);
  char* const area = raw + (aligned - begin);
  if (area != raw) ::munmap(raw, static_cast<std::size_t>(area - raw));
  if (area + bytes != raw + bytes + huge_bytes) {
    ::munmap(area + bytes, static_cast<std::size_t>(raw + bytes + huge_bytes - (area + bytes)));
  }
  static_cast<void>(::madvise(area, bytes, MADV_HUGEPAGE));
  return area;
}

}  // namespace

PointArea::PointArea(const PointArea& other) : secret_(other.secret_) {
  if (other.size_ == 0) return;
  reserve(other.size_);
  std::memcpy(data_, other.data_, other.size_ * sizeof(FieldElement));
  size_ = other.size_;
}

PointArea::~PointArea() {
  if (data_ == nullptr) return;
  if (secret_) secure_clear(data_, size_ * sizeof(FieldElement));
  ::munmap(data_, capacity_ * sizeof(FieldElement));
}

void PointArea::reserve(std::size_t values) {
  if (values > capacity_) grow(values);
}

void PointArea::grow(std::size_t values) {
  if (values > std::numeric_limits<std::size_t>::max() / 4 / sizeof(FieldElement)) throw std::bad_alloc();
  const std::size_t old_bytes = capacity_ * sizeof(FieldElement);
  std::size_t bytes = std::max(first_area_bytes, 2 * old_bytes);
  bytes = std::max(bytes, (values * sizeof(FieldElement) + page_bytes - 1) / page_bytes * page_bytes);
  void* area = nullptr;
  if (bytes >= points_huge_bytes) {
    bytes = (bytes + huge_bytes - 1) / huge_bytes * huge_bytes;
    if (old_bytes < points_huge_bytes) {
      // The move: the written points copied once, their old pages cleared and unmapped.
      area = map_huge_area(bytes);
      if (data_ != nullptr) {
        std::memcpy(area, data_, size_ * sizeof(FieldElement));
        if (secret_) secure_clear(data_, size_ * sizeof(FieldElement));
        ::munmap(data_, old_bytes);
      }
    }
  }
  if (area == nullptr && data_ != nullptr && !grows_by_mremap) {
    area = map_area(bytes);
    std::memcpy(area, data_, size_ * sizeof(FieldElement));
    if (secret_) secure_clear(data_, size_ * sizeof(FieldElement));
    ::munmap(data_, old_bytes);
  }
  if (area == nullptr) {
    area = data_ == nullptr ? map_area(bytes) : ::mremap(data_, old_bytes, bytes, MREMAP_MAYMOVE);
    if (area == MAP_FAILED) throw std::bad_alloc();
  }
  data_ = static_cast<FieldElement*>(area);
  capacity_ = bytes / sizeof(FieldElement);
}

void DefaultFieldPoints::reserve(std::size_t points) {
  xs_.reserve(points);
  ys_.reserve(points);
}

// A chunk fails as is_valid_share fails it (a character of code 123 or above, a field equal to the prime)
// and also for an x field that is 0 modulo the prime, whose Lagrange weight would be 1 and every other
// weight 0, so that this one line would choose the secret. Whether a chunk passes is declassified: a
// refusal is printed anyway, and the y field enters it only through that answer.
bool DefaultFieldPoints::add_chunk(std::string_view chunk) {
  DecodedPair fields = field_decode_pair(std::span<const char, 88>(chunk.data(), 2 * field_width));
  const DecodedField& x = fields.x;
  DecodedField& y = fields.y;
  const std::uint64_t passes = static_cast<std::uint64_t>(x.decodable) &
                               static_cast<std::uint64_t>(y.decodable) & (1 ^ x.is_prime) & (1 ^ y.is_prime) &
                               (1 ^ field_is_zero(x.value));
  const bool valid = declassified(passes) != 0;
  // The first line's chunks are all kept, as its end decides the number of pieces; a later line that has
  // more is refused once every line has passed, so its extra chunks are checked, never kept.
  if (valid && (lines_ == 0 || line_chunks_ < pieces_)) {
    xs_.push_back(x.value);
    ys_.push_back(y.value);
  }
  clear_field(std::span(&y.value, 1));
  ++line_chunks_;
  return valid;
}

void DefaultFieldPoints::end_line() {
  if (lines_ == 0) pieces_ = line_chunks_;
  lengths_differ_ = lengths_differ_ || line_chunks_ != pieces_;
  ++lines_;
  line_chunks_ = 0;
}

Result<SecretString> DefaultFieldPoints::combine(const Progress& progress) const {
  return recovered_text([&](const SecretRoom& room) { return combine(room, progress); });
}

Status DefaultFieldPoints::combine(const SecretRoom& room, const Progress& progress) const {
  if (lines_ == 0) return fail("no share given");
  // Only now, once every line has passed, as lpi finds it.
  if (lengths_differ_) return fail("share lengths differ");
  const std::size_t lines = lines_;
  const std::size_t pieces = pieces_;

  // value_i = sum over j of y_j * num_j / den_j = n * (sum over j of y_j / d_j) modulo p (see
  // denominators_of_piece), the value at 0 of the polynomial through the points of piece i, unless
  // low_degree_value finds it first. Blocks of pieces share one inversion of all their d_j. The sums over
  // the secret y values are constant time: the same products and additions whatever the values.
  // No longer than the pieces there are: the scratch below is sized by it, and a short secret then
  // neither fills nor faults in the room of a whole block.
  const std::size_t block_pieces =
      std::clamp<std::size_t>(block_elements / lines, 1, std::max<std::size_t>(1, pieces));
  std::vector<FieldElement> products(block_pieces);
  std::vector<FieldElement> dens(block_pieces * lines);
  std::vector<FieldElement> scratch(block_pieces * lines);
  std::vector<std::size_t> summed(block_pieces);  // the pieces of the block that take the full sum
  std::vector<FieldElement> xs(lines);
  SecretVector<FieldElement> ys(lines);
  NewtonScratch newton;
  // The secret is written straight into the room, every byte of it once, and cleared on a way out with
  // an error.
  ClearedUnlessKept cleared(room);
  std::uint8_t* const bytes = room.resize(pieces * 32).data();
  const auto finish_piece = [&](std::size_t i, FieldElement& value) {
    field_to_bytes(value, std::span<std::uint8_t, 32>(bytes + i * 32, 32));
    clear_field(std::span(&value, 1));
    progress.step((i + 1) * lines, pieces * lines);
  };
  if (lines == 3) {
    // The pieces written on the worker threads report no progress there (the report is not made for
    // many threads at once): it is told once, at the end.
    const auto finish_quietly = [&](std::size_t i, FieldElement& value) {
      field_to_bytes(value, std::span<std::uint8_t, 32>(bytes + i * 32, 32));
      clear_field(std::span(&value, 1));
    };
    const std::size_t workers = three_line_workers(pieces);
    const bool summed_all = workers == 1
                                ? sum_three_lines(xs_, ys_, pieces, block_pieces, workers, finish_piece)
                                : sum_three_lines(xs_, ys_, pieces, block_pieces, workers, finish_quietly);
    if (summed_all && workers != 1) progress.step(pieces * lines, pieces * lines);
    if (!summed_all) {
      return fail("math.big: No multiplicative inverse");
    }
  }
  for (std::size_t first = 0; first < pieces && lines != 3; first += block_pieces) {
    const std::size_t count = std::min(block_pieces, pieces - first);
    std::size_t sums = 0;
    for (std::size_t b = 0; b < count; ++b) {
      for (std::size_t j = 0; j < lines; ++j) {
        xs[j] = xs_[j * pieces + first + b];
        ys[j] = ys_[j * pieces + first + b];
      }
      FieldElement value;
      if (low_degree_value(xs, ys, newton, value)) {
        finish_piece(first + b, value);
        continue;
      }
      summed[sums] = b;
      products[sums] = denominators_of_piece(xs, std::span(dens).subspan(sums * lines, lines));
      ++sums;
    }
    // A denominator is 0 exactly when two lines share an x for a piece, as when a line is given twice;
    // mod_inverse refuses it with this message.
    if (!field_batch_invert_many(std::span(dens).first(sums * lines),
                                 std::span(scratch).first(sums * lines))) {
      return fail("math.big: No multiplicative inverse");
    }
    for (std::size_t q = 0; q < sums; ++q) {
      const std::size_t i = first + summed[q];
      FieldElement sum = field_zero;
      for (std::size_t j = 0; j < lines; ++j)
        sum = field_add(sum, field_mul(ys_[j * pieces + i], dens[q * lines + j]));
      sum = field_mul(sum, products[q]);
      finish_piece(i, sum);
    }
  }

  // merge: the 32-byte forms joined, trailing zero bytes dropped but never the first byte. The length
  // of the result is what comb prints, so finding it may take variable time.
  std::size_t length = pieces * 32;
  while (length > 1 && declassified(bytes[length - 1]) == 0)
    --length;
  // The dropped zero bytes stay in the spare capacity: zeros, nothing to clear.
  static_cast<void>(room.resize(length));
  cleared.keep();
  return {};
}

namespace detail {

// keys at the default prime, line by line in order: a line that is empty or no multiple of 88 characters
// fails before its chunks are read, as read_share fails it.
Result<SecretString> combine_default_field(std::span<const std::string> shares, const Progress& progress) {
  DefaultFieldPoints points;
  // Only the first line's number of chunks is kept of each line, so all points fit in what the text can
  // carry: room for that is taken once, never more than 64 bytes for every 88 characters of input.
  const std::size_t pieces = shares.front().size() / chunk_width;
  std::size_t chunks_given = 0;
  for (const std::string& line : shares)
    chunks_given += line.size() / chunk_width;
  points.reserve(std::min(shares.size() * pieces, chunks_given));
  for (const std::string& line : shares) {
    if (line.empty() || line.size() % chunk_width != 0) return fail("invalid share");
    for (std::size_t at = 0; at < line.size(); at += chunk_width) {
      if (!points.add_chunk(std::string_view(line).substr(at, chunk_width))) return fail("invalid share");
    }
    points.end_line();
  }
  return points.combine(progress);
}

}  // namespace detail

}  // namespace brak::engine
