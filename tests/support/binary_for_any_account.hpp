#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace brak::testing {

// A copy of the program at `binary` that any account can run, for the tests that run it under another
// uid: the build tree may lie in a directory that only its owner can enter (a clone made under
// `mktemp -d` is 0700). The copy is made once, in a directory of its own under the system's temporary
// directory, and removed when the test program ends. Empty when it cannot be made.
inline std::string binary_for_any_account(const std::string& binary) {
  struct Copy {
    std::filesystem::path directory;
    std::string path;
    ~Copy() {
      std::error_code ignored;
      if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }
  };
  static const Copy copy = [&binary] {
    Copy made;
    std::string pattern = (std::filesystem::temp_directory_path() / "brak-any-account-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return made;
    made.directory = pattern;
    const std::filesystem::path target = made.directory / "brak";
    std::error_code error;
    std::filesystem::copy_file(binary, target, error);
    if (error || ::chmod(pattern.c_str(), 0755) != 0 || ::chmod(target.c_str(), 0755) != 0) return made;
    made.path = target.string();
    return made;
  }();
  return copy.path;
}

}  // namespace brak::testing
