#pragma once

#include <expected>
#include <string>
#include <utility>

namespace brak {

// The value that every fallible operation returns in place of its result.
struct Error {
  std::string message{};
  int code = 0;        // shown as "; code: N" only when positive
  std::string kind{};  // a named kind, such as "crypto.rand.ReadError"; empty for plain messages
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{.message = std::move(message)});
}

// The error as the framework prints it: "kind: message" for a named kind, "message; code: N" for a
// positive code, otherwise the message alone.
[[nodiscard]] inline std::string error_text(const Error& error) {
  if (!error.kind.empty()) return error.kind + ": " + error.message;
  if (error.code > 0) return error.message + "; code: " + std::to_string(error.code);
  return error.message;
}

}  // namespace brak
