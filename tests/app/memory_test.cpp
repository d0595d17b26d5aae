// What the built program leaves in its memory: each run is traced with ptrace and stopped at its exit
// (PTRACE_EVENT_EXIT, inside exit_group before the address space is torn down); every writable mapping
// (heap, stack, data, anonymous maps) is then read whole through /proc/PID/mem, page by page where
// /proc/PID/pagemap shows a page present, and searched for any 8 bytes of the secret, of every 32-byte
// piece of it, of every y value and every coefficient of the split (rebuilt from the lines here), each
// in every byte and word order (the bytes as written, and 32-bit and 64-bit words in either order of
// words and either byte order within a word), and of every share line's text. Failed runs are searched
// as well as successful ones. The same stop shows the argument vector, the core-file limit and whether
// the process is dumpable as the rest of the system sees them.
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "run_brak.hpp"
#include "support/binary_for_any_account.hpp"
#include "support/gmp_reference.hpp"

namespace brak::app::testing {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string read_all(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// A process that is not dumpable shows its memory only to a tracer that holds CAP_SYS_PTRACE over it.
// Root holds it; anyone else takes it in a user namespace of their own, in which the program then runs.
std::optional<std::string> memory_access_problem() {
  static const std::optional<std::string> problem = []() -> std::optional<std::string> {
    if (::geteuid() == 0) return std::nullopt;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER) != 0) {
      return "the memory of a process that is not dumpable is readable only with CAP_SYS_PTRACE: run as "
             "root or where user namespaces are allowed (unshare: " +
             std::string(std::strerror(errno)) + ")";
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    return std::nullopt;
  }();
  return problem;
}

// A run of present pages of one mapping.
struct Chunk {
  std::uintptr_t start = 0;
  std::size_t offset = 0;  // where its bytes begin in Snapshot::memory
  std::string mapping{};   // its line of /proc/PID/maps
};

// The process as it was at its exit.
struct Snapshot {
  RunResult run{};
  std::string memory{};  // the present pages of every writable mapping, one run after another
  std::vector<Chunk> chunks{};
  std::string cmdline{};
  std::string limits{};
  // The owner of /proc/PID/status at the stop: root, whoever runs it, when the process is not dumpable.
  uid_t proc_owner = 0;
};

// Above this a mapping is a sanitizer's shadow reservation (terabytes, holding no program data).
constexpr std::uintptr_t largest_region = std::uintptr_t{4} << 30;

void read_writable_memory(pid_t pid, Snapshot& snapshot) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const int mem = ::open((proc + "/mem").c_str(), O_RDONLY);
  const int pagemap = ::open((proc + "/pagemap").c_str(), O_RDONLY);
  ASSERT_GE(mem, 0) << "open " << proc << "/mem: " << std::strerror(errno);
  ASSERT_GE(pagemap, 0) << "open " << proc << "/pagemap: " << std::strerror(errno);
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  std::istringstream maps(read_file(proc + "/maps"));
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w' || end - start > largest_region) continue;
    std::vector<std::uint64_t> entries((end - start) / page);
    const auto entry_bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    if (::pread(pagemap, entries.data(), static_cast<std::size_t>(entry_bytes),
                static_cast<off_t>(start / page * sizeof(std::uint64_t))) != entry_bytes) {
      entries.assign(entries.size(), std::uint64_t{1} << 63);  // no page map: read every page
    }
    std::string bytes(page, '\0');
    bool in_run = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Bit 63: present; bit 62: swapped out. Neither: never touched, so zero.
      const std::uintptr_t address = start + i * page;
      if ((entries[i] >> 62) == 0 ||
          ::pread(mem, bytes.data(), page, static_cast<off_t>(address)) != static_cast<ssize_t>(page)) {
        in_run = false;
        continue;
      }
      if (!in_run)
        snapshot.chunks.push_back(Chunk{.start = address, .offset = snapshot.memory.size(), .mapping = line});
      in_run = true;
      snapshot.memory += bytes;
    }
  }
  ::close(mem);
  ::close(pagemap);
}

// The leak check at exit would stop the process with a tracer of its own, which a traced process cannot
// have: it is turned off, whatever else the sanitizer options say.
std::vector<std::string> child_environment() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return environment(
      Options{.env = {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}}});
}

// Where a traced run is stopped for its snapshot.
enum class Stop { at_exit, at_first_output };

// Runs the program on `arguments` with `input` on standard input, stopped for a snapshot at its exit, or
// at its first write to standard output (on entry to the system call, before anything is written); under
// the user and group `user` when given (the test runs as root then).
// With `reader_takes`, standard output is a pipe whose reader takes that many bytes and closes it, as
// `| head -c N` does (0: closed before the program starts).
Snapshot run_traced(const std::vector<std::string>& arguments, const std::string& input,
                    std::optional<uid_t> user = std::nullopt, Stop stop = Stop::at_exit,
                    std::optional<std::size_t> reader_takes = std::nullopt) {
  Snapshot snapshot;
  // Another account runs a copy that it can reach wherever the build tree lies.
  std::vector<std::string> argv_text{user ? brak::testing::binary_for_any_account(BRAK_BINARY) : BRAK_BINARY};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  const std::vector<char*> argv = c_strings(argv_text);
  std::vector<std::string> env_text = child_environment();
  const std::vector<char*> envp = c_strings(env_text);

  const int in = ::memfd_create("in", 0);
  int out = ::memfd_create("out", 0);
  const int err = ::memfd_create("err", 0);
  int pipe_ends[2] = {-1, -1};
  pid_t reader = -1;
  if (reader_takes) {
    EXPECT_EQ(::pipe(pipe_ends), 0);
    if (*reader_takes > 0) {
      reader = ::fork();
      if (reader == 0) {
        ::close(pipe_ends[1]);
        char buffer[4096];
        for (std::size_t taken = 0; taken < *reader_takes;) {
          const ssize_t got = ::read(pipe_ends[0], buffer, std::min(sizeof buffer, *reader_takes - taken));
          if (got <= 0) break;
          taken += static_cast<std::size_t>(got);
        }
        ::_exit(0);
      }
    }
    ::close(pipe_ends[0]);
    ::close(out);
    out = pipe_ends[1];
  }
  EXPECT_EQ(::write(in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::lseek(in, 0, SEEK_SET);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // As a shell starts the program, whatever this test process ignores.
    ::signal(SIGPIPE, SIG_DFL);
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(126);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);  // stopped by the exec
  if (reader_takes) ::close(out);
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD));
  int signal = 0;
  bool watch_output = stop == Stop::at_first_output;
  for (;;) {
    ::ptrace(watch_output ? PTRACE_SYSCALL : PTRACE_CONT, pid, nullptr,
             reinterpret_cast<void*>(static_cast<std::intptr_t>(signal)));
    if (::waitpid(pid, &status, 0) != pid) break;
    if (WIFEXITED(status)) {
      snapshot.run.status = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) {
      snapshot.run.status = 128 + WTERMSIG(status);
      break;
    }
    signal = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      // A system call's entry or exit; the first write to descriptor 1 is seen at its entry.
      user_regs_struct registers{};
      ::ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
      if (registers.orig_rax == SYS_write && registers.rdi == 1) {
        read_writable_memory(pid, snapshot);
        watch_output = false;
      }
      continue;
    }
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      if (stop == Stop::at_first_output) continue;
      const std::string proc = "/proc/" + std::to_string(pid);
      snapshot.cmdline = read_file(proc + "/cmdline");
      snapshot.limits = read_file(proc + "/limits");
      struct stat owner {};
      if (::stat((proc + "/status").c_str(), &owner) == 0) snapshot.proc_owner = owner.st_uid;
      read_writable_memory(pid, snapshot);
    } else if (WSTOPSIG(status) != SIGTRAP) {
      signal = WSTOPSIG(status);
    }
  }
  if (reader > 0) ::waitpid(reader, nullptr, 0);
  if (!reader_takes) snapshot.run.out = read_all(out);
  snapshot.run.err = read_all(err);
  ::close(in);
  if (!reader_takes) ::close(out);
  ::close(err);
  return snapshot;
}

// Random bytes without a zero byte (an argument cannot hold one), a whole number of pieces long.
std::string random_secret(std::size_t pieces, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string secret(32 * pieces, '\0');
  for (char& c : secret)
    c = static_cast<char>(1 + random() % 255);
  return secret;
}

// The 32 bytes of a piece in every order that a program may keep them in.
std::vector<std::pair<std::string, std::string>> layouts(const std::string& piece) {
  std::vector<std::pair<std::string, std::string>> all;
  for (const std::size_t word : {std::size_t{1}, std::size_t{4}, std::size_t{8}}) {
    for (const bool words_reversed : {false, true}) {
      for (const bool bytes_reversed : {false, true}) {
        if (word == 1 && bytes_reversed) continue;
        std::string text;
        for (std::size_t w = 0; w < piece.size() / word; ++w) {
          std::string one = piece.substr((words_reversed ? piece.size() / word - 1 - w : w) * word, word);
          if (bytes_reversed) std::reverse(one.begin(), one.end());
          text += one;
        }
        all.emplace_back(std::to_string(8 * word) + "-bit words" + (words_reversed ? ", reversed" : "") +
                             (bytes_reversed ? ", bytes swapped" : ""),
                         text);
      }
    }
  }
  return all;
}

// What a run must leave no copy of: the secret, the share lines it was given or made, and the numbers
// of the split (every y value and every coefficient above the constant term of each piece's
// polynomial), each number as 32 bytes, most significant first.
struct Material {
  std::string secret{};
  std::vector<std::string> lines{};
  std::vector<std::pair<std::string, std::string>> numbers{};
};

// The bytes of a 44-character field (URL-safe base64, "=" padding).
std::string field_bytes(std::string_view field) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : field) {
    const std::size_t value = alphabet.find(c);
    if (value == std::string_view::npos) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return bytes;
}

mpz_class number_of(const std::string& bytes) {
  mpz_class value;
  mpz_import(value.get_mpz_t(), bytes.size(), 1, 1, 1, 0, bytes.data());
  return value;
}

// The low 32 bytes of a number below 2^264, most significant first.
std::string bytes_of(const mpz_class& value) {
  std::string bytes(33, '\0');
  std::size_t written = 0;
  mpz_export(bytes.data(), &written, 1, 1, 1, 0, value.get_mpz_t());
  bytes.resize(written);
  bytes.insert(0, 33 - written, '\0');
  return bytes.substr(1);
}

mpz_class modulo(const mpz_class& value, const mpz_class& prime) {
  mpz_class result;
  mpz_mod(result.get_mpz_t(), value.get_mpz_t(), prime.get_mpz_t());
  return result;
}

// The material of a `minimum`-of-n split into `lines` at `prime`: the polynomials are rebuilt from the
// first `minimum` lines (Lagrange's form expanded into coefficients).
Material material_of(const std::string& secret, const std::vector<std::string>& lines, std::size_t minimum,
                     const mpz_class& prime) {
  Material material{.secret = secret, .lines = lines, .numbers = {}};
  const std::size_t pieces = lines.empty() ? 0 : lines[0].size() / 88;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    for (std::size_t i = 0; i < pieces; ++i) {
      material.numbers.emplace_back("y of line " + std::to_string(j) + " piece " + std::to_string(i),
                                    bytes_of(number_of(field_bytes(lines[j].substr(88 * i + 44, 44)))));
    }
  }
  for (std::size_t i = 0; i < pieces && lines.size() >= minimum; ++i) {
    std::vector<mpz_class> xs;
    std::vector<mpz_class> ys;
    for (std::size_t j = 0; j < minimum; ++j) {
      xs.push_back(number_of(field_bytes(lines[j].substr(88 * i, 44))));
      ys.push_back(number_of(field_bytes(lines[j].substr(88 * i + 44, 44))));
    }
    std::vector<mpz_class> coefficients(minimum, 0);
    for (std::size_t j = 0; j < minimum; ++j) {
      std::vector<mpz_class> basis{1};
      mpz_class denominator = 1;
      for (std::size_t m = 0; m < minimum; ++m) {
        if (m == j) continue;
        std::vector<mpz_class> next(basis.size() + 1, 0);
        for (std::size_t d = 0; d < basis.size(); ++d) {
          next[d + 1] += basis[d];
          next[d] -= basis[d] * xs[m];
        }
        basis = next;
        denominator = modulo(denominator * (xs[j] - xs[m]), prime);
      }
      mpz_class inverse;
      mpz_invert(inverse.get_mpz_t(), denominator.get_mpz_t(), prime.get_mpz_t());
      for (std::size_t d = 0; d < minimum; ++d)
        coefficients[d] = modulo(coefficients[d] + basis[d] * ys[j] * inverse, prime);
    }
    // The constant term is the piece itself: a check that the lines were read right.
    std::string piece = secret.substr(32 * i, 32);
    std::string reversed(piece.rbegin(), piece.rend());
    const std::string constant = bytes_of(coefficients[0]);
    EXPECT_TRUE(piece.size() < 32 || constant == piece || constant == reversed)
        << "the lines do not rebuild piece " << i;
    for (std::size_t d = 1; d < minimum; ++d) {
      material.numbers.emplace_back("coefficient " + std::to_string(d) + " of piece " + std::to_string(i),
                                    bytes_of(coefficients[d]));
    }
  }
  return material;
}

// Every 8 bytes of the secret, of each layout of each of its pieces and of each number, and of each share
// line, with what they are a part of. Windows holding a zero byte are left out: zero runs fill memory and
// would match by chance.
std::unordered_map<std::uint64_t, std::string> windows_of(const Material& material) {
  std::unordered_map<std::uint64_t, std::string> windows;
  const auto add = [&](const std::string& text, const std::string& what) {
    for (std::size_t at = 0; at + 8 <= text.size(); ++at) {
      if (text.substr(at, 8).find('\0') != std::string::npos) continue;
      std::uint64_t key = 0;
      std::memcpy(&key, text.data() + at, 8);
      windows.emplace(key, what + ", bytes " + std::to_string(at) + " to " + std::to_string(at + 7));
    }
  };
  const std::string& secret = material.secret;
  add(secret, "the secret");
  for (std::size_t p = 0; p * 32 < secret.size(); ++p) {
    std::string piece = secret.substr(p * 32, 32);
    piece.resize(32, '\0');
    for (const auto& [name, text] : layouts(piece))
      add(text, "piece " + std::to_string(p) + " as " + name);
  }
  for (std::size_t j = 0; j < material.lines.size(); ++j)
    add(material.lines[j], "share line " + std::to_string(j));
  for (const auto& [what, bytes] : material.numbers) {
    for (const auto& [name, text] : layouts(bytes))
      add(text, what + " as " + name);
  }
  return windows;
}

// Where the material's bytes remain, one line per find (at most a few dozen).
std::vector<std::string> copies_of(const Material& material, const Snapshot& snapshot) {
  const auto windows = windows_of(material);
  std::vector<std::string> found;
  const std::string& memory = snapshot.memory;
  for (std::size_t at = 0; at + 8 <= memory.size(); ++at) {
    std::uint64_t key = 0;
    std::memcpy(&key, memory.data() + at, 8);
    if (key == 0) continue;  // most of memory, and never a window
    const auto hit = windows.find(key);
    if (hit == windows.end()) continue;
    auto chunk = std::upper_bound(snapshot.chunks.begin(), snapshot.chunks.end(), at,
                                  [](std::size_t offset, const Chunk& c) { return offset < c.offset; });
    --chunk;
    std::ostringstream where;
    where << hit->second << " at 0x" << std::hex << chunk->start + (at - chunk->offset) << " in "
          << chunk->mapping;
    found.push_back(where.str());
    if (found.size() == 40) break;
    at += 7;
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// The run stopped at its exit with `status`, nothing of its arguments after the program name is left in
// the argument vector, core files are off, and no copy of the material remains.
void expect_clean(const Snapshot& snapshot, const Material& material, int status = 0) {
  ASSERT_FALSE(snapshot.memory.empty()) << "the run was not stopped at its exit";
  EXPECT_EQ(snapshot.run.status, status) << snapshot.run.err;
  const std::string program = std::string(BRAK_BINARY) + '\0';
  ASSERT_TRUE(snapshot.cmdline.starts_with(program)) << snapshot.cmdline;
  EXPECT_EQ(snapshot.cmdline.find_first_not_of('\0', program.size()), std::string::npos)
      << "the argument vector still shows: " << snapshot.cmdline.substr(program.size());
  EXPECT_NE(snapshot.limits.find("Max core file size        0                    0 "), std::string::npos)
      << snapshot.limits;
  const std::vector<std::string> copies = copies_of(material, snapshot);
  EXPECT_TRUE(copies.empty()) << copies.size() << " copies of secret material at exit, among them:\n"
                              << joined(copies);
}

const mpz_class default_prime = (mpz_class(1) << 256) - 189;
// A prime of the same size as the default one, for the path of any other prime.
const std::string other_prime_text =
    "115792089237316195423570985008687907853269984665640564039457584007913129640233";
const mpz_class other_prime(other_prime_text);

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto problem = memory_access_problem()) GTEST_SKIP() << *problem;
  }
  // Five lines of a three-of-five split made by an untraced run, at the prime `prime_text` if given.
  static std::vector<std::string> shares_of(const std::string& secret, const std::string& prime_text = "") {
    std::vector<std::string> args{"gen", "3", "5", secret};
    if (!prime_text.empty()) args.insert(args.begin(), {"-p", prime_text});
    const RunResult made = run_brak(args);
    EXPECT_EQ(made.status, 0) << made.err;
    return lines_of(made.out);
  }
};

// 3 pieces: the lines go out in one write; 160 (70 400 bytes of lines): one at a time through one buffer.
TEST_F(Memory, GenLeavesNoCopyOfTheSecretItWasGiven) {
  for (const std::size_t pieces : {3U, 160U}) {
    SCOPED_TRACE(pieces);
    const std::string secret = random_secret(pieces, 1);
    const Snapshot snapshot = run_traced({"gen", "3", "5", secret}, "");
    const std::vector<std::string> lines = lines_of(snapshot.run.out);
    ASSERT_EQ(lines.size(), 5u);
    expect_clean(snapshot, material_of(secret, lines, 3, default_prime));
  }
}

TEST_F(Memory, GenLeavesNoCopyOfTheSecretItMadeUp) {
  const Snapshot snapshot = run_traced({"gen", "2", "3"}, "");
  const std::vector<std::string> lines = lines_of(snapshot.run.out);
  ASSERT_EQ(lines.size(), 3u);
  const RunResult rebuilt = run_brak(comb_arguments(lines, 2));
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  const std::string secret = rebuilt.out.substr(0, rebuilt.out.size() - 1);
  ASSERT_EQ(secret.size(), 26u);
  expect_clean(snapshot, material_of(secret, lines, 2, default_prime));
}

TEST_F(Memory, CombLeavesNoCopyOfTheSecretFromArguments) {
  const std::string secret = random_secret(3, 2);
  const std::vector<std::string> lines = shares_of(secret);
  ASSERT_EQ(lines.size(), 5u);
  const Snapshot snapshot = run_traced(comb_arguments(lines, 3), "");
  EXPECT_EQ(snapshot.run.out, secret + "\n");
  expect_clean(snapshot, material_of(secret, lines, 3, default_prime));
}

TEST_F(Memory, CombLeavesNoCopyOfTheSecretFromStandardInput) {
  const std::string secret = random_secret(3, 3);
  const std::vector<std::string> lines = shares_of(secret);
  ASSERT_EQ(lines.size(), 5u);
  const Snapshot snapshot = run_traced({"comb"}, lines[0] + "\n" + lines[3] + "\n" + lines[2] + "\n");
  EXPECT_EQ(snapshot.run.out, secret + "\n");
  expect_clean(snapshot, material_of(secret, lines, 3, default_prime));
}

// A run stopped at its first output holds none of the given share lines by then.
void expect_no_line_at_first_output(const Snapshot& snapshot, const std::vector<std::string>& given) {
  ASSERT_FALSE(snapshot.memory.empty()) << "the run was not stopped at its first output";
  const std::vector<std::string> copies =
      copies_of(Material{.secret = {}, .lines = given, .numbers = {}}, snapshot);
  EXPECT_TRUE(copies.empty()) << copies.size() << " copies of share lines at the first output, among them:\n"
                              << joined(copies);
}

// The lines read from standard input are gone before the secret is written: the reading buffer is
// cleared as it is left, not merely by the stack clear at exit.
TEST_F(Memory, CombHoldsNoShareLineOnceItWritesTheSecret) {
  const std::string secret = random_secret(3, 6);
  const std::vector<std::string> lines = shares_of(secret);
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::string> given{lines[4], lines[1], lines[3]};
  const Snapshot snapshot = run_traced({"comb"}, joined(given), std::nullopt, Stop::at_first_output);
  EXPECT_EQ(snapshot.run.status, 0) << snapshot.run.err;
  EXPECT_EQ(snapshot.run.out, secret + "\n");
  expect_no_line_at_first_output(snapshot, given);
}

// Standard input here is a file: from 256 KiB on it is mapped and decoded in place instead of read into a
// buffer. Neither at the first output nor at exit does the process hold a share line, a y value or the
// secret in memory of its own (the file's pages are the file's, and unmapped by then).
TEST_F(Memory, CombOfAMappedFileLeavesNoCopy) {
  const std::string secret = random_secret(1000, 8);
  const std::vector<std::string> lines = shares_of(secret);
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::string> given{lines[2], lines[0], lines[4]};
  ASSERT_GE(joined(given).size(), std::size_t{256} * 1024);
  const Material material = material_of(secret, lines, 3, default_prime);
  {
    SCOPED_TRACE("at exit");
    const Snapshot snapshot = run_traced({"comb"}, joined(given));
    EXPECT_EQ(snapshot.run.out, secret + "\n");
    expect_clean(snapshot, material);
  }
  {
    SCOPED_TRACE("at the first output");
    const Snapshot snapshot = run_traced({"comb"}, joined(given), std::nullopt, Stop::at_first_output);
    EXPECT_EQ(snapshot.run.out, secret + "\n");
    expect_no_line_at_first_output(snapshot, given);
  }
}

// The threshold check decodes the lines it is given, a wrong one among them.
TEST_F(Memory, CombWithAThresholdLeavesNoCopy) {
  const std::string secret = random_secret(2, 7);
  std::vector<std::string> lines = shares_of(secret);
  ASSERT_EQ(lines.size(), 5u);
  const Material material = material_of(secret, lines, 3, default_prime);
  char& changed = lines[3][44 + 20];
  changed = changed == 'A' ? 'B' : 'A';
  std::string input;
  for (const std::string& line : lines)
    input += line + "\n";
  const Snapshot snapshot = run_traced({"comb", "-t", "3"}, input);
  EXPECT_EQ(snapshot.run.out, secret + "\n");
  EXPECT_EQ(snapshot.run.err, "share 4 does not fit the others and was left out\n");
  expect_clean(snapshot, material);
}

// Any other prime takes the general path of the engine, with numbers of its own.
TEST_F(Memory, CombWithAPrimeOfItsOwnLeavesNoCopy) {
  const std::string secret = random_secret(2, 4);
  const std::vector<std::string> lines = shares_of(secret, other_prime_text);
  ASSERT_EQ(lines.size(), 5u);
  const Material material = material_of(secret, lines, 3, other_prime);
  {
    SCOPED_TRACE("standard input");
    const Snapshot snapshot =
        run_traced({"-p", other_prime_text, "comb"}, lines[4] + "\n" + lines[1] + "\n" + lines[2] + "\n");
    EXPECT_EQ(snapshot.run.out, secret + "\n");
    expect_clean(snapshot, material);
  }
  SCOPED_TRACE("arguments");
  std::vector<std::string> args = comb_arguments(lines, 3);
  args.insert(args.begin(), {"-p", other_prime_text});
  const Snapshot snapshot = run_traced(args, "");
  EXPECT_EQ(snapshot.run.out, secret + "\n");
  expect_clean(snapshot, material);
}

// The general path of generation, at another prime, clears the field texts it joins into a line.
TEST_F(Memory, GenWithAPrimeOfItsOwnLeavesNoCopy) {
  const std::string secret = random_secret(2, 4);
  const Snapshot snapshot = run_traced({"-p", other_prime_text, "gen", "3", "5", secret}, "");
  const std::vector<std::string> lines = lines_of(snapshot.run.out);
  ASSERT_EQ(lines.size(), 5u);
  expect_clean(snapshot, material_of(secret, lines, 3, other_prime));
}

// A run that fails clears its copies too: a refused count, a minimum above the shares, a bad prime, a
// refused secret on standard input, and comb refusing a line as an argument and on standard input.
TEST_F(Memory, AFailedRunLeavesNoCopy) {
  const std::string secret = random_secret(3, 5);
  const std::vector<std::string> lines = shares_of(secret);
  ASSERT_EQ(lines.size(), 5u);
  const Material material = material_of(secret, lines, 3, default_prime);
  // A line that leads comb's arguments must not begin with "-", which would make it a flag.
  const auto plain =
      std::ranges::find_if(lines, [](const std::string& line) { return !line.starts_with('-'); });
  ASSERT_NE(plain, lines.end());
  const std::string first = *plain;
  const std::string bad = lines[plain == lines.begin() + 2 ? 3 : 2].substr(0, 88 * 2 + 87);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {{"gen", "2", "x", secret}, "", "strconv.atoi: parsing \"x\": invalid radix 10 character"},
      {{"gen", "3", "2", secret}, "", "3 can't exceed 2"},
      {{"-p", "abc", "gen", "2", "3", secret}, "", "bad prime value abc"},
      {{"gen", "2", "3", "-"},
       secret + std::string(1, '\0'),
       "secret ends in a zero byte, which shares cannot keep"},
      {{"comb", first, lines[3], bad}, "", "invalid share"},
      {{"comb"}, lines[1] + "\n" + lines[4] + "\n" + bad + "\n", "invalid share"},
      {{"comb", first, lines[3].substr(0, 88)}, "", "share lengths differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0]);
    const Snapshot snapshot = run_traced(c.args, c.input);
    EXPECT_EQ(snapshot.run.err, "cli execution error: " + c.err + "\n");
    expect_clean(snapshot, material, 1);
  }
}

// A reader that closes early (`| head -c 10`) ends the run by SIGPIPE, as the reader's shell expects, but
// only once every copy is cleared: gen in the middle of its lines, comb as it writes the secret.
TEST_F(Memory, ABrokenPipeEndsTheRunOnlyOnceItIsClean) {
  const std::string secret = random_secret(3, 8);
  const std::vector<std::string> lines = lines_of(run_brak({"gen", "2", "3", secret}).out);
  ASSERT_EQ(lines.size(), 3u);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::size_t reader_takes;
    Material material;
  };
  const Case cases[] = {
      // Most of 2000 lines are still to be written when the reader goes.
      {"gen", {"gen", "2", "2000", secret}, "", 10, Material{.secret = secret, .lines = {}, .numbers = {}}},
      {"comb -t 2", {"comb", "-t", "2"}, joined(lines), 0, material_of(secret, lines, 2, default_prime)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Snapshot snapshot = run_traced(c.args, c.input, std::nullopt, Stop::at_exit, c.reader_takes);
    EXPECT_EQ(snapshot.run.err, "");
    expect_clean(snapshot, c.material, 128 + SIGPIPE);
  }
}

// The process is not dumpable: run under an account of its own, the files of its /proc entry
// belong to root.
TEST_F(Memory, TheProcessIsNotDumpable) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program under another account";
  const uid_t nobody = 65534;
  const std::string secret = random_secret(1, 6);
  const Snapshot snapshot = run_traced({"gen", "2", "3", secret}, "", nobody);
  if (snapshot.run.status == 126 || snapshot.run.status == 127) {
    GTEST_SKIP() << "the program cannot run as uid " << nobody << " here: " << snapshot.run.err;
  }
  ASSERT_FALSE(snapshot.memory.empty()) << "the run was not stopped at its exit";
  EXPECT_EQ(snapshot.run.status, 0) << snapshot.run.err;
  EXPECT_EQ(snapshot.proc_owner, 0u) << "the process was dumpable at its exit";
}

// A run of the program on an open standard input: `in_child` runs in the child before the exec,
// `while_waiting` once the program sleeps waiting for its input (so past its start-up) or has ended; the
// input is closed after it. Gives the streams and the raw wait status.
struct WaitingRun {
  RunResult run{};
  int wait_status = 0;
};

WaitingRun run_waiting(const std::vector<std::string>& arguments, const std::function<void()>& in_child,
                       const std::function<void(pid_t)>& while_waiting) {
  WaitingRun waiting;
  std::vector<std::string> argv_text{BRAK_BINARY};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  const std::vector<char*> argv = c_strings(argv_text);
  std::vector<std::string> env_text = environment({});
  const std::vector<char*> envp = c_strings(env_text);
  const int out = ::memfd_create("out", 0);
  const int err = ::memfd_create("err", 0);
  int input[2];
  EXPECT_EQ(::pipe(input), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input[0], 0);
    ::close(input[1]);
    ::dup2(out, 1);
    ::dup2(err, 2);
    in_child();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(input[0]);
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 500; ++i) {
    const std::string stat = read_file(stat_path);
    const std::size_t close = stat.rfind(')');
    // Asleep waiting for its input, or already ended (a run that reads none).
    if (close == std::string::npos || stat.compare(close, 4, ") S ") == 0 ||
        stat.compare(close, 4, ") Z ") == 0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  while_waiting(pid);
  ::close(input[1]);
  EXPECT_EQ(::waitpid(pid, &waiting.wait_status, 0), pid);
  const int status = waiting.wait_status;
  waiting.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  waiting.run.out = read_all(out);
  waiting.run.err = read_all(err);
  ::close(out);
  ::close(err);
  return waiting;
}

// A signal from outside whose default action is a core file (SIGQUIT, while comb waits for its input)
// writes none, even where the limit that the program was started with allows one.
TEST(CoreDump, ASignalWritesNoCoreFile) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("brak_core_" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto allow_core_files = [&] {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    ::setrlimit(RLIMIT_CORE, &core);
  };
  const WaitingRun run = run_waiting({"comb"}, allow_core_files, [](pid_t pid) { ::kill(pid, SIGQUIT); });
  ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << run.run.err;
  EXPECT_EQ(WTERMSIG(run.wait_status), SIGQUIT);
  EXPECT_FALSE(WCOREDUMP(run.wait_status));
  EXPECT_TRUE(std::filesystem::is_empty(directory));
  std::filesystem::remove_all(directory);
}

// The limits of a user account: the locked-memory limit `lock` and the address-space limit `space`
// (unlimited for 0), without the right to lock beyond the limit, which root keeps unless it leaves the
// bounding set before the exec.
std::function<void()> limits(rlim_t lock, rlim_t space) {
  return [lock, space] {
    static_cast<void>(::prctl(PR_CAPBSET_DROP, CAP_IPC_LOCK, 0, 0, 0));
    const rlimit lock_limit{.rlim_cur = lock, .rlim_max = lock};
    const rlim_t space_value = space == 0 ? RLIM_INFINITY : space;
    const rlimit space_limit{.rlim_cur = space_value, .rlim_max = space_value};
    if (::setrlimit(RLIMIT_MEMLOCK, &lock_limit) != 0 || ::setrlimit(RLIMIT_AS, &space_limit) != 0) {
      ::_exit(126);
    }
  };
}

// The locked memory of a waiting comb under limits, in kB.
long locked_kb(const std::function<void()>& limited) {
  std::string status;
  static_cast<void>(run_waiting(
      {"comb"}, limited, [&](pid_t pid) { status = read_file("/proc/" + std::to_string(pid) + "/status"); }));
  const std::size_t at = status.find("VmLck:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// Under a locked-memory limit that could not hold the work, nothing is locked and the work runs as it
// would unlocked: no error, no message. (Locking all future memory there would make these allocations
// fail once the limit was reached.)
TEST(MemoryLock, ALimitTooSmallForTheWorkNeitherFailsNorPrints) {
  for (const rlim_t lock : {rlim_t{0}, rlim_t{4} << 20}) {
    SCOPED_TRACE(::testing::Message() << "locked-memory limit " << lock);
    const WaitingRun large = run_waiting({"gen", "2", "200000", "a secret"}, limits(lock, 0), [](pid_t) {});
    EXPECT_EQ(large.run.status, 0);
    EXPECT_EQ(large.run.err, "");
    EXPECT_EQ(lines_of(large.run.out).size(), 200000u);
    EXPECT_EQ(locked_kb(limits(lock, 0)), 0);
  }
}

// A limit no lower than the address-space limit can never be reached: memory is locked as it is touched.
// Both are set to the locked-memory limit that this test may raise to, small as it may be.
TEST(MemoryLock, ALimitThatCoversTheAddressSpaceLocks) {
#ifdef BRAK_SANITIZER_BUILD
  GTEST_SKIP() << "a sanitizer build neither locks nor runs under an address-space limit";
#else
  rlimit allowed{};
  ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &allowed), 0);
  const rlim_t limit = allowed.rlim_max == RLIM_INFINITY ? rlim_t{1} << 30 : allowed.rlim_max;
  ASSERT_GE(limit, rlim_t{8} << 20) << "too small an address space to run in";
  EXPECT_GT(locked_kb(limits(limit, limit)), 0);
  const WaitingRun made = run_waiting({"gen", "2", "3", "a secret"}, limits(limit, limit), [](pid_t) {});
  EXPECT_EQ(made.run.status, 0) << made.run.err;
  EXPECT_EQ(lines_of(made.run.out).size(), 3u);
#endif
}

}  // namespace
}  // namespace brak::app::testing
