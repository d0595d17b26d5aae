// Splits a secret into five share lines, any three of which rebuild it, and rebuilds it from three.
#include <brak/brak.hpp>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

// Each library call returns either a value or an error, so each result is tested before it is
// dereferenced.
int main() {
  constexpr std::string_view secret = "the key of the backup volume";
  // The span views the literal without copying it and leaves out the terminating null, so 28 bytes
  // are shared.
  const auto bytes = std::span(reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  const auto shares = brak::split(bytes, 3, 5);
  if (!shares) {
    std::fprintf(stderr, "split: %s\n", shares.error().message.c_str());
    return 1;
  }
  // The first, third and fifth shares show that the three need not be neighbours.
  const brak::Shares three = {(*shares)[0], (*shares)[2], (*shares)[4]};
  const auto back = brak::combine(three);
  if (!back) {
    std::fprintf(stderr, "combine: %s\n", back.error().message.c_str());
    return 1;
  }
  const bool same = std::string_view(reinterpret_cast<const char*>(back->data()), back->size()) == secret;
  std::printf("libbrak %s: %s\n", std::string(brak::version()).c_str(),
              same ? "rebuilt the secret from three of five lines" : "MISMATCH");
  return same ? 0 : 1;
}
