// What the built program locks at start-up (app/hardening.cpp), read from /proc/PID/smaps while a comb
// waits for its input: the mappings marked locked ("lo" among their VmFlags) under the limits of an
// ordinary account and of root. Beside the getrandom counts, as both run the built program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/binary_for_any_account.hpp"

namespace brak::platform {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A waiting comb as seen from outside: the names ("[heap]", "[stack]", "[data]") of its locked mappings and the
// owner of the files in its /proc directory, which the kernel makes root for a process that is not
// dumpable.
struct Seen {
  std::set<std::string> locked;
  uid_t proc_owner = 0;
};

// A comb waiting for its input, run as `uid` (0 for root as it is) under the locked-memory limit `limit`;
// nothing when that limit cannot be set here.
std::optional<Seen> waiting_comb(uid_t uid, rlim_t limit) {
  // Another account runs a copy that it can reach wherever the build tree lies; made before the fork.
  const std::string program = uid != 0 ? brak::testing::binary_for_any_account(BRAK_BINARY) : BRAK_BINARY;
  int input[2];
  EXPECT_EQ(::pipe(input), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input[0], 0);
    ::close(input[1]);
    const rlimit lock{.rlim_cur = limit, .rlim_max = limit};
    if (::setrlimit(RLIMIT_MEMLOCK, &lock) != 0) ::_exit(126);
    if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), "comb", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 500; ++i) {
    const std::string stat = read_file(proc + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.compare(close, 4, ") S ") == 0 ||
        stat.compare(close, 4, ") Z ") == 0)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Seen seen;
  struct stat owner {};
  if (::stat((proc + "/status").c_str(), &owner) == 0) seen.proc_owner = owner.st_uid;
  std::set<std::string>& locked = seen.locked;
  std::istringstream smaps(read_file(proc + "/smaps"));
  std::string name;
  for (std::string line; std::getline(smaps, line);) {
    if (line.starts_with("VmFlags:")) {
      if ((line + " ").find(" lo ") != std::string::npos) locked.insert(name);
    } else if (line.find('-') < line.find(' ') && !line.empty() && std::isxdigit(line[0])) {
      const std::size_t last = line.find_last_of(' ');
      name = line.substr(last + 1);
      // The program's own data: the part read from its file and the zero-filled part after it.
      if (name == program) name = "[data]";
      if (name.empty()) name = "[bss]";
    }
  }
  ::close(input[1]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 126) return std::nullopt;
  return seen;
}

TEST(LockedMemory, TheStackHeapAndDataAreLockedUnderAnOrdinaryLimit) {
#ifdef BRAK_SANITIZER_BUILD
  constexpr bool sanitizer_build = true;
#else
  constexpr bool sanitizer_build = false;
#endif
  if (sanitizer_build) GTEST_SKIP() << "a sanitizer build locks nothing";
  if (::geteuid() != 0) GTEST_SKIP() << "runs the program as another account: needs root";
  const uid_t nobody = 65534;
  // Without a sanitizer the program is linked static: its data is its own, not a library's.
  const std::set<std::string> where_secrets_live = {"[heap]", "[stack]", "[data]", "[bss]"};
  struct Case {
    std::string name;
    uid_t uid;
    rlim_t limit;
    std::set<std::string> locked;
  };
  const Case cases[] = {
      {"an ordinary account's 8 MiB", nobody, rlim_t{8} << 20, where_secrets_live},
      {"an ordinary account without a limit", nobody, RLIM_INFINITY, where_secrets_live},
      {"an ordinary account under 4 MiB", nobody, rlim_t{4} << 20, {}},
      {"an ordinary account that may lock nothing", nobody, 0, {}},
      {"root, exempt from its 8 MiB", 0, rlim_t{8} << 20, where_secrets_live},
      {"root under a limit of 0", 0, 0, where_secrets_live},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto seen = waiting_comb(c.uid, c.limit);
    if (!seen) {
      std::cout << c.name << ": this system does not let the limit be set (raising a hard limit needs "
                << "CAP_SYS_RESOURCE); not run\n";
      continue;
    }
    // Only the memory that can hold a secret is locked: never a library's or the program's code.
    EXPECT_EQ(seen->locked, c.locked);
  }
}

// A process run by an ordinary account owns the files of its /proc directory while it is dumpable; they
// belong to root once it has made itself not dumpable (the core-file limit alone would not do that).
TEST(LockedMemory, TheProcessMakesItselfNotDumpable) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the program as another account: needs root";
  const auto seen = waiting_comb(65534, rlim_t{8} << 20);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->proc_owner, 0u);
}

}  // namespace
}  // namespace brak::platform
