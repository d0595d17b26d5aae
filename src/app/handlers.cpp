#include "app/handlers.hpp"

#include <unistd.h>

#include "app/share_input.hpp"
#include "cli/lookup.hpp"
#include "cli/output.hpp"
#include "engine/generate.hpp"
#include "engine/prime.hpp"
#include "engine/recover.hpp"
#include "platform/atoi.hpp"
#include "platform/ulid.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::app {

namespace {

// The text of the prime flag; a failed lookup counts as no flag. The engine checks the text itself.
engine::PrimeConfig prime_config(const cli::Command& command) {
  auto text = cli::get_string(command.flags, "prime");
  return engine::PrimeConfig{.prime_text = text ? *std::move(text) : std::string(),
                             .prime = engine::default_prime()};
}

}  // namespace

Status gen(cli::Command command, platform::RandomSource& source) {
  const engine::PrimeConfig config = prime_config(command);
  // The framework refuses fewer than two arguments before this runs.
  const auto minimum = platform::atoi(command.args[0]);
  if (!minimum) return std::unexpected(minimum.error());
  const auto share_count = platform::atoi(command.args[1]);
  if (!share_count) return std::unexpected(share_count.error());
  std::string secret = command.args.size() == 3 ? command.args[2] : platform::ulid();
  auto shares = engine::new_(*minimum, *share_count, secret, config, source);
  secure_clear(secret);
  secure_clear(command.args);
  if (!shares) return std::unexpected(shares.error());
  for (const std::string& line : *shares)
    cli::println(line);
  secure_clear(*shares);
  return {};
}

Status comb(cli::Command command) {
  const engine::PrimeConfig config = prime_config(command);
  std::vector<std::string> shares = std::move(command.args);
  if (shares.empty()) {
    // Lines from standard input: no length limit of the argument vector, a line may begin with "-", and
    // the shares stay out of the process list.
    auto read = read_share_lines(STDIN_FILENO);
    if (!read) return std::unexpected(read.error());
    shares = *std::move(read);
  }
  auto secret = engine::combine(shares, config);
  secure_clear(shares);
  if (!secret) return std::unexpected(secret.error());
  cli::println(*secret);
  secure_clear(*secret);
  return {};
}

}  // namespace brak::app
