// The start-up floor for the command-line timings: the C++ runtime, one string and one line on standard
// output, nothing else. Compiled and linked with brak's own options (bench/CMakeLists.txt), so it is a
// static position-independent executable as brak is.
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  std::cout << first.size() << '\n';
  return 0;
}
