// Runs new_ and then combine (on the first minimum lines) for a secret made of one repeated byte, with a
// fixed stream of random bytes, so that two runs differ only in the secret. bench/constant_time_check.sh
// runs it under callgrind for the bytes 0x01 and 0xfe and compares the instruction counts of the field
// path of gen and comb: with the same draws, a count that changes with the secret would be a branch or a
// loop that depends on it.
// usage: bench_ct_probe BYTE LENGTH MIN SHARES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/generate.hpp"
#include "engine/prime.hpp"
#include "engine/recover.hpp"
#include "platform/random.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: bench_ct_probe BYTE LENGTH MIN SHARES\n", stderr);
    return 2;
  }
  const auto byte = static_cast<char>(std::strtol(argv[1], nullptr, 0));
  const std::string secret(std::strtoul(argv[2], nullptr, 0), byte);
  const int minimum = std::atoi(argv[3]);
  const int shares = std::atoi(argv[4]);
  // splitmix64 from a fixed seed: the same candidates in every run.
  std::uint64_t state = 0x2545f4914f6cdd1dULL;
  brak::platform::RandomSource source =
      brak::platform::byte_source([&state](std::int32_t count, std::span<std::uint8_t> destination) {
        for (std::int32_t i = 0; i < count; ++i) {
          state += 0x9e3779b97f4a7c15ULL;
          std::uint64_t z = state;
          z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
          z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
          destination[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(z ^ (z >> 31));
        }
        return count;
      });
  const brak::engine::PrimeConfig config{.prime_text = "", .prime = brak::engine::default_prime()};
  auto lines = brak::engine::new_(minimum, shares, secret, config, source, true);
  if (!lines) {
    std::fprintf(stderr, "gen: %s\n", lines.error().message.c_str());
    return 1;
  }
  lines->resize(static_cast<std::size_t>(minimum));
  const auto rebuilt = brak::engine::combine(*lines, config);
  if (!rebuilt || std::string_view(*rebuilt) != secret) {
    std::fputs("comb did not rebuild the secret\n", stderr);
    return 1;
  }
  return 0;
}
