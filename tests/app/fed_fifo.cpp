#include "fed_fifo.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace brak::app::testing {

namespace {

// False once the reader has gone.
bool write_all(int fd, const std::string& bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(fd, bytes.data() + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void feed(const std::string& path, const std::vector<FedFifo::Segment>& segments) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) return;
  // Larger writes wake the reader less often: a gibibyte passes in about a second.
  static_cast<void>(::fcntl(fd, F_SETPIPE_SZ, 1 << 20));
  for (const FedFifo::Segment& segment : segments) {
    if (segment.text.empty()) continue;
    // Whole copies of the text in blocks of about 1 MiB.
    const std::size_t per_block = std::max<std::size_t>(1, (std::size_t{1} << 20) / segment.text.size());
    std::string block;
    for (std::size_t i = 0; i < std::min(per_block, segment.times); ++i)
      block += segment.text;
    std::size_t left = segment.times;
    bool open = true;
    while (open && left > 0) {
      const std::size_t copies = std::min(left, per_block);
      open = write_all(fd, block, copies * segment.text.size());
      left -= copies;
    }
    if (!open) break;
  }
  ::close(fd);
}

}  // namespace

FedFifo::FedFifo(std::vector<Segment> segments) {
  // A program that stops reading must not take the test down with it.
  ::signal(SIGPIPE, SIG_IGN);
  std::string pattern = "/tmp/brak-fifo-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  path_ = directory_ + "/input";
  if (::mkfifo(path_.c_str(), 0600) != 0) return;
  writer_ = std::thread(feed, path_, std::move(segments));
}

FedFifo::~FedFifo() {
  if (writer_.joinable()) {
    // A reader that never came: opening our own end lets the writer's open return, and closing it at
    // once ends its writes.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    writer_.join();
  }
  if (!path_.empty()) ::unlink(path_.c_str());
  if (!directory_.empty()) ::rmdir(directory_.c_str());
}

}  // namespace brak::app::testing
