#include "app/share_input.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/prompt.hpp"
#include "app/terminal_lines.hpp"
#include "runtime/secret_memory.hpp"

namespace brak::app {

namespace {

using brak::max_share_input;
using brak::max_share_line;

// The block that share text is read into from a pipe (or any descriptor that is not a mapped file): one
// buffer in the program's own data, which is locked as it is touched (hardening.hpp), reused for every
// block and cleared on every way out up to the most that one read filled. Neither on the stack (whose
// frame would be probed page by page and later cleared whole) nor mapped afresh: a short input touches
// and clears only the pages it used. comb reads standard input once, on one thread.
constexpr std::size_t read_block = std::size_t{256} * 1024;

class ClearedBuffer {
 public:
  ClearedBuffer() = default;
  ClearedBuffer(const ClearedBuffer&) = delete;
  ClearedBuffer& operator=(const ClearedBuffer&) = delete;
  ~ClearedBuffer() { secure_clear(bytes_, used_); }

  [[nodiscard]] char* data() { return bytes_; }
  [[nodiscard]] static constexpr std::size_t size() { return read_block; }
  void filled(std::size_t bytes) { used_ = std::max(used_, bytes); }

 private:
  static inline char bytes_[read_block];
  std::size_t used_ = 0;  // the most that one read filled
};

// A regular file that holds at least this much from the current offset is mapped and fed to the reader
// in place; less is read, which costs fewer system calls than a mapping.
constexpr std::size_t map_from = read_block;

// The pages of the mapping of standard input that the feed is reading, for the handler of SIGBUS: a page
// that the file no longer has (another process shortened it while it was mapped) or that the system
// could not read is replaced by a page of zero bytes and the feed told that the input was cut, so that
// the run ends with a read error instead of by the signal.
std::atomic<const char*> mapped_begin{nullptr};
std::atomic<const char*> mapped_end{nullptr};
volatile std::sig_atomic_t mapped_cut = 0;
struct sigaction bus_before{};
std::size_t page_size = 4096;  // the system's, read before the handler is set (sysconf is not for it)

void on_bus(int signal, siginfo_t* info, void* context) {
  const auto* at = static_cast<const char*>(info->si_addr);
  const char* const begin = mapped_begin.load();
  if (begin != nullptr && at >= begin && at < mapped_end.load()) {
    const auto page = reinterpret_cast<std::uintptr_t>(at) & ~std::uintptr_t{page_size - 1};
    void* const zeros = ::mmap(reinterpret_cast<void*>(page), page_size, PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      mapped_cut = 1;
      return;
    }
  }
  // Not a page of the input: the handler that was there before takes it.
  if ((bus_before.sa_flags & SA_SIGINFO) != 0) {
    bus_before.sa_sigaction(signal, info, context);
    return;
  }
  ::sigaction(SIGBUS, &bus_before, nullptr);  // the fault comes again, to the action there was before
}

// The rest of a regular file from its current offset, mapped read-only and private: the file's own pages
// in the page cache, nothing copied, nothing written (so the process holds no page of its own with share
// text in it, and nothing to clear: the file's pages are the file's). Unmapped on every way out.
class MappedInput {
 public:
  // At most `most` bytes from `offset`; empty when the system refuses the mapping.
  MappedInput(int fd, std::size_t offset, std::size_t most) {
    if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) page_size = static_cast<std::size_t>(page);
    const std::size_t skip = offset % page_size;
    length_ = skip + most;
    void* const area =
        ::mmap(nullptr, length_, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset - skip));
    if (area == MAP_FAILED) return;
    area_ = static_cast<char*>(area);
    static_cast<void>(::madvise(area_, length_, MADV_SEQUENTIAL));
    text_ = std::string_view(area_ + skip, most);
  }
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;
  ~MappedInput() {
    if (area_ != nullptr) ::munmap(area_, length_);
  }

  [[nodiscard]] bool mapped() const { return area_ != nullptr; }

  // The text fed to lines, with the faults of the mapping turned into a cut input: cut tells whether the
  // file lost pages under the feed (whose result is then not to be trusted).
  template <typename Feed>
  [[nodiscard]] Status feed_to(Feed& lines, bool& cut) {
    mapped_cut = 0;
    mapped_begin.store(area_);
    mapped_end.store(area_ + length_);
    struct sigaction action{};
    action.sa_sigaction = on_bus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    const bool handled = ::sigaction(SIGBUS, &action, &bus_before) == 0;
    Status fed = lines.feed(text_);
    if (handled) ::sigaction(SIGBUS, &bus_before, nullptr);
    mapped_begin.store(nullptr);
    mapped_end.store(nullptr);
    cut = mapped_cut != 0;
    return fed;
  }

 private:
  char* area_ = nullptr;
  std::size_t length_ = 0;
  std::string_view text_{};
};

// Share text fed to the library's reader, with the errors of the reading as values.
struct ReaderFeed {
  brak::ShareReader& reader;
  [[nodiscard]] Status feed(std::string_view bytes) {
    if (auto fed = reader.feed(bytes); !fed) return fail(fed.error().message);
    return {};
  }
  [[nodiscard]] bool take_line(std::string_view line) { return reader.take_line(line); }
  [[nodiscard]] Status finish() { return {}; }  // the reader ends its last line in its own finish
};

// The share lines typed or pasted at a terminal, a whole line at a time and without the terminal's line
// limit (terminal_lines.hpp). An empty line ends them, as does the end of input; a line that is not a
// share is refused with a word and typed again, so that one slip does not lose every line before it.
template <typename Feed>
Status read_terminal_share_lines(int fd, Feed& lines) {
  TerminalLines terminal(fd, true, "Enter share lines, then an empty line:\n");
  if (terminal.error() != 0) {
    return fail(std::string("error reading standard input: ") + std::strerror(terminal.error()));
  }
  SecretString line;
  std::size_t total = 0;
  for (;;) {
    const auto read = terminal.read_line(line, max_share_line + 64);
    if (!read) return std::unexpected(read.error());
    total += line.size() + 1;
    if (total > max_share_input) {
      return fail("share input is longer than " + std::to_string(max_share_input) + " bytes");
    }
    if (brak::ShareReader::is_blank(line)) break;
    if (!lines.take_line(line)) write_prompt("not a share line; enter it again\n");
    if (*read == TerminalLines::End::input) break;
  }
  return {};
}

Status read_error(int error) {
  return fail(std::string("error reading standard input: ") + std::strerror(error));
}

// When fd is a regular file with at least map_from bytes from its offset: those bytes (up to one past the
// bound on the whole input, which the reader refuses) fed to lines straight from a mapping of the file,
// and fd's offset moved past them, so that what the file has gained since is read after them as from any
// descriptor. total is what was fed. A file shortened or unreadable under the mapping ends the reading
// with "error reading standard input: Input/output error" (a read of the same file would have stopped
// short, or failed, at a moment that no run can reproduce).
template <typename Feed>
Status feed_mapped_file(int fd, Feed& lines, std::size_t& total) {
  struct stat status{};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  if (offset < 0 || offset >= status.st_size) return {};
  const auto left = static_cast<std::uintmax_t>(status.st_size - offset);
  if (left < map_from) return {};
  const std::size_t most = static_cast<std::size_t>(std::min<std::uintmax_t>(left, max_share_input + 1));
  MappedInput input(fd, static_cast<std::size_t>(offset), most);
  if (!input.mapped()) return {};
  bool cut = false;
  auto fed = input.feed_to(lines, cut);
  if (cut) return read_error(EIO);
  if (!fed) return fed;
  total = most;
  if (::lseek(fd, offset + static_cast<off_t>(most), SEEK_SET) < 0) return read_error(errno);
  return {};
}

// A pipe on standard input holds one read block instead of the system's 64 KiB, so that a writer far
// ahead of the reading fills it in fewer turns and each read takes a whole block. A pipe that cannot grow
// (a per-user limit on pipe memory) is read as it is; one that holds more already is left so.
void grow_pipe(int fd) {
  struct stat status{};
  if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
  const int holds = ::fcntl(fd, F_GETPIPE_SZ);
  if (holds >= 0 && static_cast<std::size_t>(holds) < read_block) {
    static_cast<void>(::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(read_block)));
  }
}

// Feeds the share lines of fd to lines (the library's reader); an error of the
// reading, or nothing once every line has passed.
template <typename Feed>
Status read_share_lines(int fd, Feed& lines) {
  if (::isatty(fd) == 1) return read_terminal_share_lines(fd, lines);
  std::size_t total = 0;
  if (auto mapped = feed_mapped_file(fd, lines, total); !mapped) return mapped;
  grow_pipe(fd);
  ClearedBuffer buffer;
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // No standard input at all (a closed descriptor) holds no share.
      if (errno == EBADF && total == 0) break;
      return read_error(errno);
    }
    buffer.filled(static_cast<std::size_t>(got));
    if (auto fed = lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got))); !fed) {
      return fed;
    }
    total += static_cast<std::size_t>(got);
  }
  return lines.finish();
}

}  // namespace

Result<brak::Secret> combine_share_input(int fd, const brak::Options& options) {
  auto reader = brak::ShareReader::open(options);
  if (!reader) return fail(reader.error().message);
  ReaderFeed lines{*reader};
  if (auto read = read_share_lines(fd, lines); !read) return std::unexpected(read.error());
  auto secret = reader->finish();
  if (!secret) return fail(secret.error().message);
  return *std::move(secret);
}

}  // namespace brak::app
