// brak: Shamir secret sharing over a prime field, the C++ interface.
//
// Every function may be called from several threads at once: there is no global state, and the random
// source is a parameter of each call. Nothing here prints, reads the environment, touches signals or
// limits, or ends the process; every failure is a value. Secret bytes and share lines live in storage
// that wipes itself before it is freed.
#pragma once

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brak {

// An allocator that overwrites every block with zeros before it returns it to the heap.
template <class T>
struct Wiping {
  using value_type = T;
  Wiping() noexcept = default;
  template <class U>
  Wiping(const Wiping<U>&) noexcept {}  // NOLINT: converting, as allocators are
  [[nodiscard]] T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* block, std::size_t n) noexcept {
    ::explicit_bzero(block, n * sizeof(T));
    std::allocator<T>{}.deallocate(block, n);
  }
  template <class U>
  bool operator==(const Wiping<U>&) const noexcept {
    return true;
  }
};

// The secret's bytes. A vector (never a short inline buffer), so every byte is in the wiped block.
using Secret = std::vector<unsigned char, Wiping<unsigned char>>;

// One share line, without its line feed, as `brak gen` prints it. A share line is at least 88
// characters, longer than any inline buffer, so its characters are always in the wiped block.
using Share = std::basic_string<char, std::char_traits<char>, Wiping<char>>;
using Shares = std::vector<Share, Wiping<Share>>;

// What a call failed with: the status of the C interface and the text that `brak` prints after
// "cli execution error: ".
enum class Code : int { invalid = -1, no_memory = -2, random = -3 };
struct Failure {
  Code code = Code::invalid;
  std::string message{};
};
template <class T>
using Outcome = std::expected<T, Failure>;

// Fills the whole buffer with random bytes and returns 0, or returns non-zero when it cannot: the call
// then fails with Code::random. Asked for at most 256 bytes at a time; a split takes them in order as
// one stream (at the default prime, 16 bytes after its values key its check of repeats), and wipes the
// few bytes of the last request that it did not need.
using Fill = std::function<int(unsigned char* buffer, std::size_t length)>;

// How far a long split or rebuild has come: units done out of a total known before the first.
using OnProgress = std::function<void(std::size_t done, std::size_t total)>;

// Told, during a checked rebuild, the number of a line that was left out: counted from 1 in the order
// of the lines given (in share text, in the order read, empty lines not counted), in ascending order.
using OnLeftOut = std::function<void(std::size_t line)>;

struct Options {
  std::string_view prime{};  // decimal text, as `-p`; empty: 2^256 - 189
  Fill fill{};               // empty: a ChaCha20 stream keyed from the kernel, made for this call
  OnProgress progress{};     // empty: nothing reported
  // combine and ShareReader only: the threshold K that the lines were split for, as `brak comb -t K`;
  // 0: no check. With K, fewer than M = K lines given are refused ("need at least K shares, got M",
  // every line counted), and with more than K every piece's points must lie on one polynomial of degree
  // below K. A line that does not, a line that is not a share (what the unchecked rebuild refuses with
  // "invalid share") and a line with another number of chunks than most lines have (on a tie, than the
  // earliest of the tied lines) are wrong lines: left out and told to left_out as long as they number at
  // most floor((M - K) / 2), else "shares disagree: too many of them are wrong to tell which". A line
  // given twice is refused with "math.big: No multiplicative inverse".
  std::size_t threshold = 0;
  OnLeftOut left_out{};  // empty: nothing told
  // split only: a fill asked for any number of bytes at once, used instead of fill (a caller's own
  // keystream, as `brak gen` gives its run's): the draws take their bytes straight from it, the same
  // bytes in the same order as from fill, with no block held in between; held to fill's bound.
  Fill stream{};
};

// `shares` share lines of secret, any `threshold` of which rebuild it; the same refusals, in the same
// order, as `brak gen`. The share format keeps no length, so a secret whose last byte is zero is refused
// ("secret ends in a zero byte, which shares cannot keep"). A fill whose values keep being refused (out
// of range, or drawn before) fails with Code::random once it has been asked for 64 times the bytes the
// request needs, plus 64 KiB.
[[nodiscard]] Outcome<Shares> split(std::span<const unsigned char> secret, int threshold, int shares,
                                    const Options& options = {});

// Is handed every line of one split at once, in order and without line feeds; the lines are wiped once
// it returns.
using TakeLines = std::function<void(std::span<const std::string_view> lines)>;

// split, with the lines handed to `take` where they were made instead of copied into Shares: for a
// caller that writes them out at once, as `brak gen` does. `take` is called only when the split worked.
[[nodiscard]] Outcome<void> split_to(std::span<const unsigned char> secret, int threshold, int shares,
                                     const TakeLines& take, const Options& options = {});

// Is handed one line of a split, without its line feed; its storage is reused for the next line and
// wiped when the split ends.
using TakeLine = std::function<void(std::string_view line)>;

// split, with the lines handed to `take` one at a time as they are made, in order, from one buffer
// reused for every line: for a caller that writes each line out as it comes, as `brak gen` does for
// large secrets, so that the lines are never all held at once. Every value is drawn and checked before
// the first line is handed out, so a refusal or a failing fill hands out none; only a line that fails
// the split's own check of what it wrote (a fault of the machine) ends it after the lines before it.
[[nodiscard]] Outcome<void> split_each(std::span<const unsigned char> secret, int threshold, int shares,
                                       const TakeLine& take, const Options& options = {});

// The refusals of split that need no secret, in its order and with its texts: the prime text, more needed
// than made, a threshold below 1, a prime too large for the share format. For a caller that must fetch
// the secret first (`brak gen` from standard input), so that a request refused anyway asks for nothing.
[[nodiscard]] Outcome<void> check_split(int threshold, int shares, const Options& options = {});

// The bounds on what `brak` reads. The longest secret that gen reads from standard input (an argument is
// held to 128 KiB by the kernel): 16 MiB.
inline constexpr std::size_t max_secret_bytes = std::size_t{16} * 1024 * 1024;
// The longest share line that a split can make: one 88-character chunk per 32-byte piece of the longest
// secret. ShareReader refuses a longer line while it arrives.
inline constexpr std::size_t max_share_line = (max_secret_bytes + 31) / 32 * 88;
// The most share text that ShareReader takes, line feeds and blanks included: 1 GiB, the most that one
// split makes.
inline constexpr std::size_t max_share_input = std::size_t{1} << 30;

// The refusal of a threshold below 1 for a checked rebuild, as `brak comb -t 0` gives it.
inline constexpr std::string_view threshold_too_small_message = "threshold must be at least 1";

// The secret that the share lines rebuild, as `brak comb` with the lines as arguments.
[[nodiscard]] Outcome<Secret> combine(std::span<const Share> lines, const Options& options = {});

// The secret that share text rebuilds, read as `brak comb` reads its standard input: one line per line
// feed, blanks around a line and empty lines ignored.
[[nodiscard]] Outcome<Secret> combine(std::string_view text, const Options& options = {});

// Share text taken a block at a time, each field decoded as it arrives, so that a line that cannot be a
// share is refused as soon as it is certain, and no line is kept whole.
class ShareReader {
 public:
  // A reader at the prime of options (options.progress reports the rebuild); fails for a bad prime text.
  [[nodiscard]] static Outcome<ShareReader> open(const Options& options = {});

  ShareReader(ShareReader&&) noexcept;
  ShareReader& operator=(ShareReader&&) noexcept;
  ~ShareReader();

  // The next bytes of the text. Fails with "invalid share" once a line cannot be a share, and with
  // "share input is longer than 1073741824 bytes" beyond that bound.
  [[nodiscard]] Outcome<void> feed(std::string_view bytes);
  // One whole line (blanks around it allowed): false, and nothing taken, when it is not a share line.
  [[nodiscard]] bool take_line(std::string_view line);
  // Whether a line holds nothing but the blanks that the reader strips from around a line.
  [[nodiscard]] static bool is_blank(std::string_view line) noexcept;
  // The secret of every line taken, with the errors of combine.
  [[nodiscard]] Outcome<Secret> finish();

  struct State;

 private:
  explicit ShareReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The library's version, as "0.1.0".
[[nodiscard]] std::string_view version() noexcept;

}  // namespace brak
