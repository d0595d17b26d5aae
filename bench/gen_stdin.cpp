// brak gen with the secret read from standard input, for secrets above the 128 KiB that Linux allows one
// argument: the same engine call and the same printing as the gen handler, with the kernel random source.
// usage: bench_gen_stdin MIN SHARES < secret
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "engine/generate.hpp"
#include "engine/prime.hpp"
#include "platform/random.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_gen_stdin MIN SHARES < secret\n", stderr);
    return 2;
  }
  std::string secret;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
    secret.append(buffer, n);
  brak::platform::RandomSource source = brak::platform::kernel_random_source();
  const brak::engine::PrimeConfig config{.prime_text = "", .prime = brak::engine::default_prime()};
  const auto lines = brak::engine::new_(std::atoi(argv[1]), std::atoi(argv[2]), secret, config, source);
  if (!lines) {
    std::fprintf(stderr, "%s\n", lines.error().message.c_str());
    return 1;
  }
  for (const std::string& line : *lines) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
