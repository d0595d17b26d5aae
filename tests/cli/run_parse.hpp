#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/fatal.hpp"
#include "cli/parse.hpp"

namespace brak::cli::testing {

// What one in-process run of `parse` left behind.
struct Outcome {
  std::string out{};
  std::string err{};
  int status = 0;
};

inline bool operator==(const Outcome& a, const Outcome& b) {
  return a.out == b.out && a.err == b.err && a.status == b.status;
}

inline void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{status " << o.status << ", out \"" << o.out << "\", err \"" << o.err << "\"}";
}

struct ExitCalled {
  int status = 0;
};

[[noreturn]] inline void throw_exit(int status) {
  throw ExitCalled{status};
}

// Runs `parse` on a set-up copy of `tree` with the exit turned into an exception, capturing both streams.
inline Outcome run(const Command& tree, std::vector<std::string> arguments) {
  Command root = tree;
  setup(root);
  detail::set_exit_hook(throw_exit);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Outcome outcome;
  try {
    parse(root, arguments);
  } catch (const ExitCalled& exit) {
    outcome.status = exit.status;
  }
  outcome.out = ::testing::internal::GetCapturedStdout();
  outcome.err = ::testing::internal::GetCapturedStderr();
  detail::set_exit_hook(nullptr);
  return outcome;
}

}  // namespace brak::cli::testing
