#pragma once

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace brak::app::testing {

// A FIFO in a fresh temporary directory that a thread feeds with the segments in order, each text
// written `times` times in a row, until all are written or the reader has gone. Standard input of any
// length, such as `yes A | head -n 50000000`, without holding it in memory.
class FedFifo {
 public:
  struct Segment {
    std::string text{};
    std::size_t times = 1;
  };

  explicit FedFifo(std::vector<Segment> segments);
  ~FedFifo();
  FedFifo(const FedFifo&) = delete;
  FedFifo& operator=(const FedFifo&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string directory_{};
  std::string path_{};
  std::thread writer_{};
};

}  // namespace brak::app::testing
