#pragma once

#include <ctime>
#include <string>

namespace brak::app::testing {

// The first line of a manual page made now: ".Dd " and today's local date.
inline std::string dd_line() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%B %d, %Y", &local);
  return ".Dd " + std::string(text, length) + "\n";
}

}  // namespace brak::app::testing
