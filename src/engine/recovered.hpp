#pragma once

#include <utility>

#include "runtime/error.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::engine {

// Every function of the engine that rebuilds a secret writes it straight into a room (SecretRoom) that the
// caller gives, where its final owner keeps it: the library passes the caller's own secret, so that the
// secret is made once and never copied. Each also has a form that returns the secret in a clearing text,
// made with recovered_text.

// The secret that write puts into a room, in a clearing text; write's error otherwise.
template <class Write>
[[nodiscard]] Result<SecretString> recovered_text(const Write& write) {
  SecretString secret;
  const ScopedClear clear_secret(secret);
  if (auto written = write(SecretRoom(secret)); !written) return std::unexpected(written.error());
  return Result<SecretString>(std::move(secret));
}

// Clears a room on every way out of a scope, unless keep is called on the way out that gives the secret.
class ClearedUnlessKept {
 public:
  explicit ClearedUnlessKept(const SecretRoom& room) noexcept : room_(room) {}
  ~ClearedUnlessKept() {
    if (!kept_) room_.clear();
  }
  ClearedUnlessKept(const ClearedUnlessKept&) = delete;
  ClearedUnlessKept& operator=(const ClearedUnlessKept&) = delete;

  void keep() noexcept { kept_ = true; }

 private:
  const SecretRoom& room_;
  bool kept_ = false;
};

}  // namespace brak::engine
