// The C interface over the C++ one. Every buffer handed out carries its size in a header before it, so
// that brak_free wipes all of it whatever length the caller passes.
// The library keeps its own checks for NULL, for callers whose compiler does not know the attribute.
#define BRAK_NO_NONNULL
#include <brak.h>

#include <brak/brak.hpp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "lib/bounded_fill.hpp"
#include "runtime/secret_memory.hpp"

namespace {

constexpr std::size_t header_bytes = 16;  // keeps the caller's bytes aligned as malloc's are

// size bytes (and a NUL after them) in a block that brak_free wipes whole; null when memory runs out.
char* allocate(std::size_t size) {
  if (size > SIZE_MAX - header_bytes - 1) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(header_bytes + size + 1));
  if (block == nullptr) return nullptr;
  const std::size_t total = header_bytes + size + 1;
  std::memcpy(block, &total, sizeof total);
  block[header_bytes + size] = 0;
  return reinterpret_cast<char*>(block + header_bytes);
}

// Hands message to *error when the caller asked for it; the status either way. A message that finds no
// memory leaves *error null.
int refuse(brak_status status, std::string_view message, char** error) {
  if (error != nullptr) {
    *error = allocate(message.size());
    if (*error != nullptr) std::memcpy(*error, message.data(), message.size());
  }
  return status;
}

int refuse(const brak::Failure& failure, char** error) {
  return refuse(static_cast<brak_status>(failure.code), failure.message, error);
}

// The prime text of the C interface: NULL is the default.
std::string_view prime_of(const char* prime) {
  return prime == nullptr ? std::string_view() : std::string_view(prime);
}

int split(const unsigned char* secret, size_t secret_len, int threshold, int shares, const char* prime,
          const brak::Fill& fill, char** lines, size_t* lines_len, char** error) {
  if (error != nullptr) *error = nullptr;
  if (lines == nullptr || lines_len == nullptr || (secret == nullptr && secret_len != 0)) {
    return refuse(BRAK_EINVAL, "lines, lines_len and secret must not be NULL", error);
  }
  *lines = nullptr;
  *lines_len = 0;
  const brak::Options options{.prime = prime_of(prime), .fill = fill, .progress = {}};
  const auto made = brak::split(std::span(secret, secret_len), threshold, shares, options);
  if (!made) return refuse(made.error(), error);
  std::size_t size = 0;
  for (const brak::Share& line : *made)
    size += line.size() + 1;
  char* text = allocate(size);
  if (text == nullptr) return refuse(BRAK_ENOMEM, "out of memory", error);
  std::size_t at = 0;
  for (const brak::Share& line : *made) {
    std::memcpy(text + at, line.data(), line.size());
    at += line.size();
    text[at++] = '\n';
  }
  *lines = text;
  *lines_len = size;
  return BRAK_OK;
}

// The rebuild of both combines, the pointers checked: threshold 0 for none; the lines left out go to told.
int combine(const char* lines, size_t lines_len, const char* prime, std::size_t threshold,
            unsigned char** secret, size_t* secret_len, std::vector<std::size_t>* told, char** error) {
  *secret = nullptr;
  *secret_len = 0;
  brak::Options options{.prime = prime_of(prime), .fill = {}, .progress = {}, .threshold = threshold};
  if (told != nullptr) options.left_out = [told](std::size_t line) { told->push_back(line); };
  const auto rebuilt = brak::combine(std::string_view(lines == nullptr ? "" : lines, lines_len), options);
  if (!rebuilt) return refuse(rebuilt.error(), error);
  char* bytes = allocate(rebuilt->size());
  if (bytes == nullptr) return refuse(BRAK_ENOMEM, "out of memory", error);
  if (!rebuilt->empty()) std::memcpy(bytes, rebuilt->data(), rebuilt->size());
  *secret = reinterpret_cast<unsigned char*>(bytes);
  *secret_len = rebuilt->size();
  return BRAK_OK;
}

}  // namespace

extern "C" {

int brak_split(const unsigned char* secret, size_t secret_len, int threshold, int shares, const char* prime,
               char** lines, size_t* lines_len, char** error) {
  return split(secret, secret_len, threshold, shares, prime, {}, lines, lines_len, error);
}

int brak_split_with_random(const unsigned char* secret, size_t secret_len, int threshold, int shares,
                           const char* prime,
                           int (*fill)(void* context, unsigned char* buffer, size_t length), void* context,
                           char** lines, size_t* lines_len, char** error) {
  if (fill == nullptr) {
    if (error != nullptr) *error = nullptr;
    return refuse(BRAK_EINVAL, "fill must not be NULL", error);
  }
  const brak::Fill wrapped = [fill, context](unsigned char* buffer, std::size_t length) {
    return fill(context, buffer, length);
  };
  return split(secret, secret_len, threshold, shares, prime, wrapped, lines, lines_len, error);
}

int brak_combine(const char* lines, size_t lines_len, const char* prime, unsigned char** secret,
                 size_t* secret_len, char** error) {
  if (error != nullptr) *error = nullptr;
  if (secret == nullptr || secret_len == nullptr || (lines == nullptr && lines_len != 0)) {
    return refuse(BRAK_EINVAL, "secret, secret_len and lines must not be NULL", error);
  }
  return combine(lines, lines_len, prime, 0, secret, secret_len, nullptr, error);
}

int brak_combine_checked(const char* lines, size_t lines_len, const char* prime, int threshold,
                         unsigned char** secret, size_t* secret_len, size_t** left_out,
                         size_t* left_out_count, char** error) {
  if (error != nullptr) *error = nullptr;
  if (secret == nullptr || secret_len == nullptr || left_out == nullptr || left_out_count == nullptr ||
      (lines == nullptr && lines_len != 0)) {
    return refuse(BRAK_EINVAL, "secret, secret_len, left_out, left_out_count and lines must not be NULL",
                  error);
  }
  *left_out = nullptr;
  *left_out_count = 0;
  // Before the prime and the lines, as comb reads the flag first.
  if (threshold < 1) {
    *secret = nullptr;
    *secret_len = 0;
    return refuse(BRAK_EINVAL, "threshold must be at least 1", error);
  }
  std::vector<std::size_t> told;
  const int status =
      combine(lines, lines_len, prime, static_cast<std::size_t>(threshold), secret, secret_len, &told, error);
  if (status != BRAK_OK || told.empty()) return status;
  char* numbers = allocate(told.size() * sizeof(std::size_t));
  if (numbers == nullptr) {
    brak_free(*secret, *secret_len);
    *secret = nullptr;
    *secret_len = 0;
    return refuse(BRAK_ENOMEM, "out of memory", error);
  }
  std::memcpy(numbers, told.data(), told.size() * sizeof(std::size_t));
  *left_out = reinterpret_cast<std::size_t*>(numbers);
  *left_out_count = told.size();
  return BRAK_OK;
}

void brak_free(void* buffer, size_t /*length: the header knows the whole size*/) {
  if (buffer == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(buffer) - header_bytes;
  std::size_t total = 0;
  std::memcpy(&total, block, sizeof total);
  brak::secure_clear(block, total);
  std::free(block);
}

const char* brak_version(void) {
  return BRAK_VERSION;
}

}  // extern "C"
