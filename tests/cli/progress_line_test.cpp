/*
 * Checks the exact bytes that ProgressLine writes, carriage returns and blanks included. Each test
 * passes a lambda to shown, which runs it on the writing end of a pseudo-terminal or pipe and then
 * reads back what arrived. The line is built inside the lambda, so its destructor has run before
 * the reading starts and the erasing is part of the compared text.
 */
#include "cli/progress_line.hpp"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace brak::cli {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// What the line wrote to a pseudo-terminal (or, with `on_terminal` false, to a pipe) while `work` ran
// and the line ended.
std::string shown(bool on_terminal, const std::function<void(int)>& work) {
  int reader = -1;
  int writer = -1;
  if (on_terminal) {
    if (::openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) return "(no pseudo-terminal)";
  } else {
    int ends[2];
    if (::pipe(ends) != 0) return "(no pipe)";
    reader = ends[0];
    writer = ends[1];
  }
  // Nothing reads while work runs, so its output must fit in the kernel's buffer or the write
  // could block forever.
  work(writer);
  ::fcntl(reader, F_SETFL, O_NONBLOCK);
  std::string text;
  char buffer[4096];
  // The writer is still open, so a drained reader would block; being non-blocking, it fails
  // instead and ends the loop.
  for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(reader);
  ::close(writer);
  return text;
}

TEST(ProgressLine, IsWrittenOverItselfAndErasedAtTheEnd) {
  const std::string text = shown(true, [](int fd) {
    ProgressLine line(fd, "gen", milliseconds(0), milliseconds(0));
    line.update(1, 4);
    line.update(4, 4);
  });
  EXPECT_EQ(text, "\rgen: 25% (1/4)\rgen: 100% (4/4)\r" + std::string(15, ' ') + "\r");
}

TEST(ProgressLine, AShorterTextCoversTheLongerOne) {
  const std::string text = shown(true, [](int fd) {
    ProgressLine line(fd, "comb", milliseconds(0), milliseconds(0));
    line.update(10, 10);
    line.update(1, 10);
    line.finish();
    // Neither this second finish nor the destructor after it may write another erase.
    line.finish();
  });
  // This has 18 characters and "comb: 10% (1/10)" has 16, hence the two trailing blanks expected
  // below.
  const std::string first = "comb: 100% (10/10)";
  EXPECT_EQ(text, "\r" + first + "\rcomb: 10% (1/10)  \r" + std::string(first.size(), ' ') + "\r");
}

TEST(ProgressLine, UpdatesAreSpacedAndShortWorkShowsNothing) {
  // At most one update per interval: the first is shown, the rest wait.
  EXPECT_EQ(shown(true,
                  [](int fd) {
                    ProgressLine line(fd, "gen", milliseconds(0), hours(1));
                    // 1 of 1000 is 0.1%, shown as 0%; even the completing update is held back by
                    // the interval.
                    for (std::size_t done = 1; done <= 1000; ++done)
                      line.update(done, 1000);
                  }),
            "\rgen: 0% (1/1000)\r" + std::string(16, ' ') + "\r");
  // Work that ends before the delay shows nothing at all.
  EXPECT_EQ(shown(true,
                  [](int fd) {
                    ProgressLine line(fd, "gen", hours(1), milliseconds(0));
                    line.update(1, 2);
                    line.update(2, 2);
                  }),
            "");
}

TEST(ProgressLine, NothingWhenNotATerminal) {
  EXPECT_EQ(shown(false,
                  [](int fd) {
                    ProgressLine line(fd, "gen", milliseconds(0), milliseconds(0));
                    line.update(1, 2);
                    line.finish();
                  }),
            "");
}

}  // namespace
}  // namespace brak::cli
