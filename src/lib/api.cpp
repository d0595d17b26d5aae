// The C++ interface: every call resolves its prime, picks its path in one place (field_path.hpp), runs the
// engine and turns its errors into values; an allocation failure is caught here and never leaves a call.
#include <brak/brak.hpp>

#include <utility>

#include "engine/chunk.hpp"
#include "engine/default_field_points.hpp"
#include "engine/generate.hpp"
#include "engine/integer_points.hpp"
#include "engine/prime.hpp"
#include "engine/recover.hpp"
#include "engine/threshold.hpp"
#include "lib/api_detail.hpp"
#include "lib/bounded_fill.hpp"
#include "lib/field_path.hpp"
#include "lib/input_limits.hpp"
#include "lib/share_line_reader.hpp"
#include "platform/random.hpp"
#include "runtime/out_of_memory.hpp"
#include "runtime/secret_memory.hpp"

namespace brak {

namespace {

Failure failure_of(const Error& error) {
  const Code code = error.kind == platform::read_error().kind ? Code::random : Code::invalid;
  return Failure{.code = code, .message = error_text(error)};
}

std::unexpected<Failure> out_of_memory() {
  return std::unexpected(Failure{.code = Code::no_memory, .message = "out of memory"});
}

engine::PrimeConfig config_of(std::string_view prime) {
  return engine::PrimeConfig{.prime_text = std::string(prime), .prime = engine::default_prime()};
}

void report(void* context, std::size_t done, std::size_t total) {
  (*static_cast<const OnProgress*>(context))(done, total);
}

engine::Progress progress_of(const OnProgress& progress) {
  if (!progress) return {};
  return engine::Progress{.report = report, .context = const_cast<OnProgress*>(&progress)};
}

int call_fill(void* context, unsigned char* buffer, std::size_t length) {
  return (*static_cast<const Fill*>(context))(buffer, length);
}

// The secret of lines checked against each other at a threshold above 0: with more lines than the
// threshold, every piece's points must lie on one polynomial of degree below it. Lines that do not, that
// cannot be read or have another number of chunks are told to left_out (numbered from 1) and left out, as
// long as few enough of them are wrong to tell which. The secret is written into secret.
Status checked_secret(const engine::ThresholdPoints& points, std::size_t threshold,
                      const engine::Progress& progress, const OnLeftOut& left_out, Secret& secret) {
  const auto left = points.check(threshold, SecretRoom(secret), progress);
  if (!left) return std::unexpected(left.error());
  if (left_out) {
    for (const std::size_t line : *left)
      left_out(line + 1);
  }
  return {};
}

}  // namespace

namespace {

// The lines of split as the engine makes them, drawing from options.fill, or without one from a
// kernel-keyed source made for this call.
Outcome<std::vector<std::string>> split_lines(std::span<const unsigned char> secret, int threshold,
                                              int shares, const Options& options,
                                              const engine::LineSink& each = {}) {
  return catch_out_of_memory(
      [&]() -> Outcome<std::vector<std::string>> {
        const engine::PrimeConfig config = config_of(options.prime);
        const std::string_view text(reinterpret_cast<const char*>(secret.data()), secret.size());
        // A share keeps no length, so zero bytes at the end would not come back: refused, as gen refuses
        // them on standard input, after the checks that need no secret.
        if (!secret.empty() && secret.back() == 0) {
          if (auto request = engine::resolve_request(threshold, shares, config); !request) {
            return std::unexpected(failure_of(request.error()));
          }
          return std::unexpected(
              Failure{.code = Code::invalid, .message = std::string(lib::trailing_zero_message)});
        }
        lib::FillState state;
        const bool field = lib::field_path_of(config);
        auto made = [&] {
          if (!options.fill && !options.stream) {
            platform::RandomSource source = platform::kernel_random_source();
            return engine::new_(threshold, shares, text, config, source, field,
                                progress_of(options.progress), each);
          }
          const auto prime = engine::resolve_prime(config);
          state.bound =
              lib::fill_bound(secret.size(), threshold, shares, prime ? *prime : engine::default_prime());
          platform::RandomSource source = [&] {
            if (!options.stream) return lib::bounded_source(call_fill, const_cast<Fill*>(&options.fill), state);
            // Each request straight from the stream, counted against the same bound.
            return platform::whole_source([&options, &state](std::span<std::uint8_t> destination) {
              if (state.failed || state.exhausted) return false;
              if (destination.size() > state.bound - state.given) {
                state.exhausted = true;
                return false;
              }
              state.given += destination.size();
              if (options.stream(destination.data(), destination.size()) == 0) return true;
              state.failed = true;
              return false;
            });
          }();
          // A fill that failed after the values (see below) hands out no line: the lines come after it.
          engine::LineSink unless_failed;
          if (each) {
            unless_failed = [&each, &state](std::string_view line) {
              if (!state.failed) each(line);
            };
          }
          return engine::new_(threshold, shares, text, config, source, field,
                              progress_of(options.progress), unless_failed);
        }();
        if (!made) {
          if (state.exhausted) {
            return std::unexpected(
                Failure{.code = Code::random, .message = std::string(lib::fill_exhausted_message)});
          }
          return std::unexpected(failure_of(made.error()));
        }
        // A fill that failed fails the split, also when it was asked only for the bytes after the values
        // that key the check of repeats (which the engine does without when its stream ends there).
        if (state.failed) {
          secure_clear(*made);
          return std::unexpected(failure_of(platform::read_error()));
        }
        return *std::move(made);
      },
      [] -> Outcome<std::vector<std::string>> { return out_of_memory(); });
}

}  // namespace

static_assert(threshold_too_small_message == engine::threshold_too_small_message);
static_assert(max_secret_bytes == lib::max_secret_bytes && max_share_line == lib::max_share_line &&
              max_share_input == lib::max_share_input);

Outcome<void> check_split(int threshold, int shares, const Options& options) {
  return catch_out_of_memory(
      [&]() -> Outcome<void> {
        if (auto request = engine::resolve_request(threshold, shares, config_of(options.prime)); !request)
          return std::unexpected(failure_of(request.error()));
        return {};
      },
      [] -> Outcome<void> { return out_of_memory(); });
}

Outcome<Shares> split(std::span<const unsigned char> secret, int threshold, int shares,
                      const Options& options) {
  return catch_out_of_memory(
      [&]() -> Outcome<Shares> {
        auto made = split_lines(secret, threshold, shares, options);
        if (!made) return std::unexpected(made.error());
        const ScopedClear clear_made(*made);
        Shares lines;
        lines.reserve(made->size());
        // Each line's first copy is cleared and released as soon as it is copied, so that the lines are
        // held about once, not twice, at the peak.
        for (std::string& line : *made) {
          lines.emplace_back(line.begin(), line.end());
          secure_clear(line);
          std::string().swap(line);
        }
        return lines;
      },
      [] -> Outcome<Shares> { return out_of_memory(); });
}

Outcome<void> split_to(std::span<const unsigned char> secret, int threshold, int shares, const TakeLines& take,
                       const Options& options) {
  return catch_out_of_memory(
      [&]() -> Outcome<void> {
        auto made = split_lines(secret, threshold, shares, options);
        if (!made) return std::unexpected(made.error());
        // Each line was written once to its full length and never beyond, so clearing its characters
        // clears all it held; its capacity past them (up to a huge page) was never touched.
        struct ClearedLines {
          std::vector<std::string>& lines;
          ~ClearedLines() {
            for (std::string& line : lines)
              secure_clear(line.data(), line.size());
          }
        } const cleared{*made};
        const std::vector<std::string_view> views(made->begin(), made->end());
        take(views);
        return {};
      },
      [] -> Outcome<void> { return out_of_memory(); });
}

Outcome<void> split_each(std::span<const unsigned char> secret, int threshold, int shares, const TakeLine& take,
                         const Options& options) {
  return catch_out_of_memory(
      [&]() -> Outcome<void> {
        // The default field hands its lines out as it makes them; the other paths make them all first.
        auto made = split_lines(secret, threshold, shares, options,
                                [&take](std::string_view line) { take(line); });
        if (!made) return std::unexpected(made.error());
        const ScopedClear clear_made(*made);
        for (const std::string& line : *made)
          take(line);
        return {};
      },
      [] -> Outcome<void> { return out_of_memory(); });
}

Outcome<Secret> combine(std::string_view text, const Options& options) {
  return catch_out_of_memory(
      [&]() -> Outcome<Secret> {
        auto reader = ShareReader::open(options);
        if (!reader) return std::unexpected(reader.error());
        if (auto fed = reader->feed(text); !fed) return std::unexpected(fed.error());
        return reader->finish();
      },
      [] -> Outcome<Secret> { return out_of_memory(); });
}

// The reader's collector and its feed, at the path that the prime takes. finish has the engine write the
// rebuilt secret straight into the caller's Secret, whose wiping vector is the room (engine/recovered.hpp):
// the secret is made once, where the caller keeps it, and never copied.
struct ShareReader::State {
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  virtual ~State() = default;
  [[nodiscard]] virtual Status feed(std::string_view bytes) = 0;
  [[nodiscard]] virtual bool take_line(std::string_view line) = 0;
  [[nodiscard]] virtual Status add_line(std::string_view line) = 0;
  [[nodiscard]] virtual Status finish(Secret& secret) = 0;
  OnProgress progress{};
};

namespace {

template <typename Points>
struct ReaderAt final : ShareReader::State {
  template <typename... Args>
  explicit ReaderAt(Args&&... args) : points(args...), share_feed(points, Points(args...)) {}
  Status feed(std::string_view bytes) override { return share_feed.feed(bytes); }
  bool take_line(std::string_view line) override { return share_feed.take_line(line); }
  Status add_line(std::string_view line) override { return share_feed.add_line(line); }
  Status finish(Secret& secret) override {
    if (auto finished = share_feed.finish(); !finished) return std::unexpected(finished.error());
    return points.combine(SecretRoom(secret), progress_of(progress));
  }
  Points points;
  lib::ShareFeed<Points> share_feed;
};

// IntegerPoints keeps a reference to its prime: the prime lives before it.
struct IntegerReader final : ShareReader::State {
  explicit IntegerReader(bigint::Integer p) : prime(std::move(p)), reader(prime) {}
  Status feed(std::string_view bytes) override { return reader.feed(bytes); }
  bool take_line(std::string_view line) override { return reader.take_line(line); }
  Status add_line(std::string_view line) override { return reader.add_line(line); }
  Status finish(Secret& secret) override {
    reader.progress = progress;
    return reader.finish(secret);
  }
  bigint::Integer prime;
  ReaderAt<engine::IntegerPoints> reader;
};

// A reader for a checked rebuild: every point of every line is kept, and the lines are checked against
// each other once all have come; a line that is not a share is kept as one of the wrong ones. The
// collector keeps a reference to the prime, which lives before it.
struct ThresholdReader final : ShareReader::State {
  ThresholdReader(bigint::Integer p, bool field, std::size_t k, OnLeftOut told)
      : prime(std::move(p)),
        points(prime, field),
        share_feed(points, engine::ThresholdPoints(prime, field)),
        threshold(k),
        left_out(std::move(told)) {}
  Status feed(std::string_view bytes) override { return share_feed.feed(bytes); }
  bool take_line(std::string_view line) override { return share_feed.take_line(line); }
  Status add_line(std::string_view line) override { return share_feed.add_line(line); }
  Status finish(Secret& secret) override {
    if (auto finished = share_feed.finish(); !finished) return std::unexpected(finished.error());
    return checked_secret(points, threshold, progress_of(progress), left_out, secret);
  }
  bigint::Integer prime;
  engine::ThresholdPoints points;
  lib::ShareFeed<engine::ThresholdPoints> share_feed;
  std::size_t threshold;
  OnLeftOut left_out;
};

// The collector and feed of every rebuild, lines as arguments or as text: the path is chosen here, once,
// from the prime and the threshold.
Outcome<std::unique_ptr<ShareReader::State>> open_state(const Options& options) {
  return catch_out_of_memory(
      [&]() -> Outcome<std::unique_ptr<ShareReader::State>> {
        auto prime = engine::resolve_prime(config_of(options.prime));
        if (!prime) return std::unexpected(failure_of(prime.error()));
        std::unique_ptr<ShareReader::State> state;
        const bool field = engine::on_default_field(*prime);
        if (options.threshold != 0) {
          state = std::make_unique<ThresholdReader>(*std::move(prime), field, options.threshold,
                                                    options.left_out);
        } else if (field) {
          state = std::make_unique<ReaderAt<engine::DefaultFieldPoints>>();
        } else {
          state = std::make_unique<IntegerReader>(*std::move(prime));
        }
        state->progress = options.progress;
        return state;
      },
      [] -> Outcome<std::unique_ptr<ShareReader::State>> { return out_of_memory(); });
}

}  // namespace

ShareReader::ShareReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ShareReader::ShareReader(ShareReader&&) noexcept = default;
ShareReader& ShareReader::operator=(ShareReader&&) noexcept = default;
ShareReader::~ShareReader() = default;

Outcome<Secret> combine(std::span<const Share> lines, const Options& options) {
  return catch_out_of_memory(
      [&]() -> Outcome<Secret> {
        auto state = open_state(options);
        if (!state) return std::unexpected(state.error());
        for (const Share& line : lines) {
          if (auto added = (*state)->add_line(std::string_view(line.data(), line.size())); !added)
            return std::unexpected(failure_of(added.error()));
        }
        Secret secret;
        if (auto rebuilt = (*state)->finish(secret); !rebuilt)
          return std::unexpected(failure_of(rebuilt.error()));
        return secret;
      },
      [] -> Outcome<Secret> { return out_of_memory(); });
}

Outcome<ShareReader> ShareReader::open(const Options& options) {
  auto state = open_state(options);
  if (!state) return std::unexpected(state.error());
  return ShareReader(*std::move(state));
}

Outcome<void> ShareReader::feed(std::string_view bytes) {
  return catch_out_of_memory(
      [&]() -> Outcome<void> {
        if (auto fed = state_->feed(bytes); !fed) return std::unexpected(failure_of(fed.error()));
        return {};
      },
      [] -> Outcome<void> { return out_of_memory(); });
}

bool ShareReader::is_blank(std::string_view line) noexcept {
  return lib::trimmed(line).empty();
}

bool ShareReader::take_line(std::string_view line) {
  return catch_out_of_memory([&] { return state_->take_line(line); }, [] { return false; });
}

Outcome<Secret> ShareReader::finish() {
  return catch_out_of_memory(
      [&]() -> Outcome<Secret> {
        Secret secret;
        if (auto rebuilt = state_->finish(secret); !rebuilt)
          return std::unexpected(failure_of(rebuilt.error()));
        return secret;
      },
      [] -> Outcome<Secret> { return out_of_memory(); });
}

std::string_view version() noexcept {
  return BRAK_VERSION;
}

}  // namespace brak
