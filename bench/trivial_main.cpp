// The start-up floor for the command-line timings: the C++ runtime, one string and one line on standard
// output, nothing else.
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  std::cout << first.size() << '\n';
  return 0;
}
