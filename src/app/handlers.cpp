#include "app/handlers.hpp"

#include <brak/brak.hpp>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "app/hardening.hpp"
#include "app/progress.hpp"
#include "app/secret_input.hpp"
#include "app/share_input.hpp"
#include "cli/fatal.hpp"
#include "cli/lookup.hpp"
#include "cli/output.hpp"
#include "platform/atoi.hpp"
#include "platform/random.hpp"
#include "platform/ulid.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::app {

namespace {

// The library's failure as the framework's Error: a failing random source keeps the source's named kind.
Error error_of(const brak::Failure& failure) {
  const Error source_error = platform::read_error();
  if (failure.code == brak::Code::random && failure.message == error_text(source_error)) return source_error;
  return Error{.message = failure.message};
}

// The run's one source as the library's stream: the library asks it for each draw's bytes at once and
// takes them in order, so every value gets the bytes that a direct draw from the source would give.
brak::Fill fill_from(platform::RandomSource& source) {
  return [&source](unsigned char* buffer, std::size_t length) {
    return platform::read_into(source, std::span(reinterpret_cast<std::uint8_t*>(buffer), length)) ? 0 : -1;
  };
}

// Whether the bool flag `name` is set; a failed lookup counts as not set.
bool flag_set(const cli::Command& command, std::string_view name) {
  const auto set = cli::get_bool(command.flags, name);
  return set && *set;
}

// The text of the prime flag; a failed lookup counts as no flag. The library checks the text itself.
std::string prime_text(const cli::Command& command) {
  auto text = cli::get_string(command.flags, "prime");
  return text ? *std::move(text) : std::string();
}

// The secret of gen: exactly three arguments name it, and the third argument "-" reads it from standard
// input; otherwise a made-up identifier. Standard input is read only after the checks of new_ that need
// no secret, so that the errors keep the order of the argument form and a terminal is asked for nothing
// when the request would be refused anyway; the secret's own checks then follow in new_.
Result<SecretString> gen_secret(const cli::Command& command, std::int32_t minimum, std::int32_t share_count,
                                const std::string& prime, platform::RandomSource& source) {
  // The made-up identifier comes from the run's keyed stream, or the run fails with the source's error.
  if (command.args.size() != 3) return platform::ulid(source);
  if (command.args[2] != "-") return SecretString(command.args[2]);
  if (auto request = brak::check_split(minimum, share_count, brak::Options{.prime = prime}); !request) {
    return std::unexpected(error_of(request.error()));
  }
  // raw keeps a final line feed of piped input, so that a binary file comes back byte for byte.
  return read_secret(STDIN_FILENO, flag_set(command, "raw"));
}

// From this much share text (88 characters of line for each 32 bytes of secret, times the shares), gen
// writes its lines one at a time as they are made: fewer fresh pages and less time than holding them all
// for one write (bench/README.md); below it the two are alike and one write is kept.
constexpr std::size_t stream_from = 65536;

std::size_t share_text_bytes(std::size_t secret_bytes, std::int32_t share_count) {
  return (secret_bytes + 31) / 32 * 88 * static_cast<std::size_t>(std::max(share_count, 0));
}

}  // namespace

Status gen(cli::Command command, platform::RandomSource& source) {
  // The arguments hold the secret: cleared on every way out, a refused request included.
  const ScopedClear clear_arguments(command.args);
  const std::string prime = prime_text(command);
  // The framework refuses fewer than two arguments before this runs.
  const auto minimum = platform::atoi(command.args[0]);
  if (!minimum) return std::unexpected(minimum.error());
  const auto share_count = platform::atoi(command.args[1]);
  if (!share_count) return std::unexpected(share_count.error());
  const auto secret = gen_secret(command, *minimum, *share_count, prime, source);
  if (!secret) return std::unexpected(secret.error());
  // The secret's text is now in the secret's storage: the argument's copy is cleared and given back
  // before the lines are made, so that a large secret is not held twice here through the work.
  if (command.args.size() == 3) {
    secure_clear(command.args[2]);
    std::string().swap(command.args[2]);
  }
  cli::ProgressLine line(STDERR_FILENO, "gen");
  const brak::Options options{.prime = prime, .progress = progress_on(line), .stream = fill_from(source)};
  const auto* bytes = reinterpret_cast<const unsigned char*>(secret->data());
  // The lines go out from where the library made them; it wipes them afterwards. A little share text in
  // one write; more of it one line at a time from the library's one reused buffer.
  const std::span<const unsigned char> secret_bytes(bytes, secret->size());
  const auto made =
      share_text_bytes(secret->size(), *share_count) >= stream_from
          ? brak::split_each(
                secret_bytes, *minimum, *share_count,
                [&line](std::string_view text) {
                  // The progress line is erased before a line takes its place.
                  line.finish();
                  cli::println_all(std::span(&text, 1));
                },
                options)
          : brak::split_to(
                secret_bytes, *minimum, *share_count,
                [&line](std::span<const std::string_view> lines) {
                  line.finish();
                  cli::println_all(lines);
                },
                options);
  if (!made) return std::unexpected(error_of(made.error()));
  return {};
}

namespace {

// The secret of the share lines on standard input: no length limit of the argument vector, a line may
// begin with "-", and the shares stay out of the process list. The prime text is checked before anything
// is read, as combine checks it before its lines; each line is then decoded as it arrives, so a bad line
// ends the read with the error that combine would give once all lines were in.
Result<brak::Secret> combine_standard_input(const brak::Options& options) {
  return combine_share_input(STDIN_FILENO, options);
}

// The secret of share lines given as arguments.
Result<brak::Secret> combine_arguments(const cli::Command& command, const brak::Options& options) {
  brak::Shares lines;
  lines.reserve(command.args.size());
  for (const std::string& arg : command.args)
    lines.emplace_back(arg.begin(), arg.end());
  auto secret = brak::combine(lines, options);
  if (!secret) return fail(secret.error().message);
  return *std::move(secret);
}

// The threshold flag's value when it was given, read as gen reads its counts.
Result<std::optional<std::size_t>> threshold_of(const cli::Command& command) {
  const auto flag = cli::get(command.flags, "threshold");
  if (!flag || !flag->found) return std::optional<std::size_t>();
  const auto text = cli::get_string(*flag);
  const auto threshold = platform::atoi(text ? *text : std::string());
  if (!threshold) return std::unexpected(threshold.error());
  if (*threshold < 1) return fail(std::string(brak::threshold_too_small_message));
  return std::optional<std::size_t>(static_cast<std::size_t>(*threshold));
}

// A line that the threshold check left out, named on standard error.
void say_left_out(std::size_t line) {
  cli::eprintln("share " + std::to_string(line) + " does not fit the others and was left out");
}

}  // namespace

Status comb(cli::Command command) {
  // The arguments hold share lines: cleared on every way out, a refused line included.
  const ScopedClear clear_arguments(command.args);
  // The threshold is read before the prime, as gen reads its counts first.
  const auto threshold = threshold_of(command);
  if (!threshold) return std::unexpected(threshold.error());
  const std::string prime = prime_text(command);
  auto secret = [&] {
    cli::ProgressLine line(STDERR_FILENO, "comb");
    // With a threshold, the lines are checked against each other.
    const brak::Options options{.prime = prime,
                                .fill = {},
                                .progress = progress_on(line),
                                .threshold = threshold->value_or(0),
                                .left_out = say_left_out};
    return command.args.empty() ? combine_standard_input(options) : combine_arguments(command, options);
  }();
  // The frames of the reading and the rebuilding have ended; what an unoptimised build left of the lines
  // in them goes before the secret is written.
  clear_stack_below();
  if (!secret) return std::unexpected(secret.error());
  // Printed from the library's storage, which wipes itself once it goes out of scope.
  const std::string_view text(reinterpret_cast<const char*>(secret->data()), secret->size());
  // raw: the secret's bytes and nothing else, for a file that must come back exactly.
  if (flag_set(command, "raw")) {
    cli::print(text);
  } else {
    cli::println(text);
  }
  return {};
}

}  // namespace brak::app
