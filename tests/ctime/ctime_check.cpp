// The default prime's gen and comb paths run on values that valgrind's memcheck sees as undefined: the
// secret's bytes, every random byte that the draws consume (the coefficients, and the x values until
// their line is handed out), and the y fields of the share lines that comb reads, as arguments and as the
// text of standard input through the library's reader, and the threshold check on lines read so with
// wrong and unreadable ones among them (only which lines are left out is public). Memcheck then reports
// every conditional jump, and every load or store address, that depends on one of them. A value is made
// defined again only where it becomes public: a finished line once new_ has handed it out, and the
// rebuilt secret once combine has returned it (its bytes are then output, and its length with them).
// Anything the engine must publish before that (a rejected draw, a refused line, the secret's length)
// it publishes itself, at that one point (engine::declassify, which this program's own build of the
// engine compiles with BRAK_CTIME_DECLASSIFY). It is built twice: once on the paths that the processor
// probes choose here, once with every probe finding no extension (brak_ctime_check_portable).
//
// Run it under memcheck with --error-exitcode: any report fails it. It also fails when a marked value
// did not reach what it must reach (a line's characters, the rebuilt secret's bytes) still undefined,
// so that a path that published too much, or never used the marked bytes, cannot pass. (A load from a
// secret address is reported once, and memcheck then takes what it loaded as defined: the marks do not
// pass a table lookup, which also hides what follows it.) Memcheck sees no prefetch, and no load whose
// value is never used, as valgrind drops such a load before checking it: neither may take its address
// from a secret, and only reading the code shows it. Without valgrind it checks nothing and exits with
// 77, the code that the test registers as skipped.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define BRAK_HAVE_MEMCHECK 1
#if !defined(BRAK_CTIME_DECLASSIFY)
#error "the checker needs the engine built with BRAK_CTIME_DECLASSIFY (the publishing declassify)"
#endif
#endif

#include "engine/default_field_points.hpp"
#include "engine/generate.hpp"
#include "engine/prime.hpp"
#include "engine/recover.hpp"
#include "engine/share_text.hpp"
#include "engine/threshold.hpp"
#include "lib/share_line_reader.hpp"
#include "platform/cpu_features.hpp"
#include "platform/random.hpp"

namespace {

constexpr int skipped = 77;

#ifdef BRAK_HAVE_MEMCHECK

using brak::engine::PrimeConfig;

// For memcheck, data as secret: its value is unknown.
void classify(const void* data, std::size_t size) {
  (void)VALGRIND_MAKE_MEM_UNDEFINED(data, size);
}

// For memcheck, data as public from here on.
void declassify(const void* data, std::size_t size) {
  (void)VALGRIND_MAKE_MEM_DEFINED(data, size);
}

// The first byte of data[0, size) that memcheck holds fully defined, or size when every byte still has
// an undefined bit. Reads the definedness without reporting anything.
std::size_t first_defined_byte(const void* data, std::size_t size) {
  std::vector<unsigned char> undefined_bits(size);
  if (VALGRIND_GET_VBITS(data, undefined_bits.data(), size) != 1) return 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (undefined_bits[i] == 0) return i;
  }
  return size;
}

// splitmix64: the same bytes in every run, so that a report can be found again.
class Stream {
 public:
  explicit Stream(std::uint64_t seed) : state_(seed) {}
  std::uint8_t next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::uint8_t>(z ^ (z >> 31));
  }

 private:
  std::uint64_t state_;
};

// A random source whose every byte is secret for memcheck.
brak::platform::RandomSource marked_source(Stream& stream) {
  return brak::platform::byte_source([&stream](std::int32_t count, std::span<std::uint8_t> destination) {
    for (std::int32_t i = 0; i < count; ++i)
      destination[static_cast<std::size_t>(i)] = stream.next();
    classify(destination.data(), static_cast<std::size_t>(count));
    return count;
  });
}

// A secret of length bytes whose last byte is not 0, so that comb gives all of it back. A random 32-byte
// piece is at or above the prime with a chance of 2^-248, and these seeds draw none.
std::string secret_of(std::size_t length, Stream& stream) {
  std::string secret(length, '\0');
  for (char& c : secret)
    c = static_cast<char>(stream.next());
  secret.back() = static_cast<char>(secret.back() | 1);
  return secret;
}

int failures = 0;

void fail(const std::string& what) {
  std::fprintf(stderr, "ctime_check: %s\n", what.c_str());
  ++failures;
}

const PrimeConfig& default_setting() {
  static const PrimeConfig setting{.prime_text = "", .prime = brak::engine::default_prime()};
  return setting;
}

// new_ on a marked copy of secret, drawing from a marked stream. Its lines are public once returned;
// before that, every character of every field except the padding must still depend on the marks. With
// the minimum 1 a y field is its piece itself, whose zero bytes of filling give characters that are
// known; its first character still encodes secret bits. each: the lines handed out one at a time from
// the one buffer of the field path, as `brak gen` takes them for a large split.
std::vector<std::string> generate(const std::string& secret, std::int32_t minimum, std::int32_t shares,
                                  std::uint64_t seed, const std::string& name, bool each = false) {
  std::string marked = secret;
  classify(marked.data(), marked.size());
  Stream stream(seed);
  brak::platform::RandomSource source = marked_source(stream);
  std::vector<std::string> handed;
  auto lines = each ? brak::engine::new_(minimum, shares, marked, default_setting(), source, true, {},
                                          [&handed](std::string_view line) { handed.emplace_back(line); })
                    : brak::engine::new_(minimum, shares, marked, default_setting(), source, true);
  if (lines && each) *lines = std::move(handed);
  if (!lines) {
    fail(name + ": gen failed: " + lines.error().message);
    return {};
  }
  for (std::size_t s = 0; s < lines->size(); ++s) {
    const std::string& line = (*lines)[s];
    for (std::size_t at = 0; at < line.size(); at += brak::engine::field_width) {
      const bool piece_itself = minimum == 1 && at % brak::engine::chunk_width != 0;
      const std::size_t width = piece_itself ? 1 : brak::engine::field_width - 1;
      const std::size_t defined = first_defined_byte(line.data() + at, width);
      if (defined != width) {
        fail(name + ": gen: character " + std::to_string(at + defined) + " of line " + std::to_string(s) +
             " does not depend on the marked bytes before the line is handed out");
      }
    }
    declassify(line.data(), line.size());
  }
  return *std::move(lines);
}

// A rebuilt secret as it is handed out: each of its bytes must still depend on the marks until then, and
// it is public after.
brak::Result<std::string> published(brak::Result<brak::SecretString> secret, const std::string& what) {
  if (!secret) return std::unexpected(secret.error());
  const std::size_t defined = first_defined_byte(secret->data(), secret->size());
  if (defined != secret->size()) {
    fail(what + ": byte " + std::to_string(defined) +
         " of the rebuilt secret does not depend on the marked y fields before it is handed out");
  }
  declassify(secret->data(), secret->size());
  return std::string(secret->begin(), secret->end());
}

// combine on copies of lines whose y fields are marked. The rebuilt secret is public once returned;
// before that, each of its bytes must still depend on the marks.
brak::Result<std::string> rebuild(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::string> marked = lines;
  for (std::string& line : marked) {
    for (std::size_t at = brak::engine::field_width; at < line.size(); at += brak::engine::chunk_width)
      classify(line.data() + at, brak::engine::field_width);
  }
  return published(brak::engine::combine(marked, default_setting()), name + ": comb");
}

// The same lines as comb reads them from standard input: one text, blanks around each line, fed to the
// reader in blocks of a size that cuts chunks and lines at every offset, y fields marked in the text.
brak::Result<std::string> rebuild_as_read(const std::vector<std::string>& lines, const std::string& name) {
  std::string text;
  std::vector<std::size_t> starts;
  for (const std::string& line : lines) {
    text += " \t";
    starts.push_back(text.size());
    text += line + " \r\n\n";
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t at = brak::engine::field_width; at < lines[i].size(); at += brak::engine::chunk_width)
      classify(text.data() + starts[i] + at, brak::engine::field_width);
  }
  brak::engine::DefaultFieldPoints points;
  brak::lib::ShareFeed<brak::engine::DefaultFieldPoints> feed(points, brak::engine::DefaultFieldPoints());
  constexpr std::size_t block = 4093;
  for (std::size_t at = 0; at < text.size(); at += block) {
    if (auto fed = feed.feed(std::string_view(text).substr(at, block)); !fed) return std::unexpected(fed.error());
  }
  if (auto finished = feed.finish(); !finished) return std::unexpected(finished.error());
  return published(points.combine(), name + ": comb from standard input");
}

// The lines checked against the threshold k as comb -t reads them from standard input, y fields marked in
// the text. Only which lines are left out may be public before the secret is handed out: it is told.
brak::Result<std::string> rebuild_checked(const std::vector<std::string>& lines, std::size_t k,
                                          std::vector<std::size_t>& left_out, const std::string& name) {
  std::string text;
  std::vector<std::size_t> starts;
  for (const std::string& line : lines) {
    starts.push_back(text.size());
    text += line + "\n";
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t at = brak::engine::field_width; at + brak::engine::field_width <= lines[i].size();
         at += brak::engine::chunk_width)
      classify(text.data() + starts[i] + at, brak::engine::field_width);
  }
  const brak::bigint::Integer& prime = brak::engine::default_prime();
  brak::engine::ThresholdPoints points(prime, true);
  brak::lib::ShareFeed<brak::engine::ThresholdPoints> feed(points,
                                                           brak::engine::ThresholdPoints(prime, true));
  constexpr std::size_t block = 1021;
  for (std::size_t at = 0; at < text.size(); at += block) {
    if (auto fed = feed.feed(std::string_view(text).substr(at, block)); !fed)
      return std::unexpected(fed.error());
  }
  if (auto finished = feed.finish(); !finished) return std::unexpected(finished.error());
  auto checked = points.check(k);
  if (!checked) return std::unexpected(checked.error());
  left_out = checked->left_out;
  return published(std::move(checked->secret), name + ": comb -t");
}

// The line with a character of piece `piece`'s y field changed: off its polynomial.
std::string spoiled(std::string line, std::size_t piece) {
  char& c = line[brak::engine::chunk_width * piece + brak::engine::field_width + 11];
  c = c == 'A' ? 'B' : 'A';
  return line;
}

void expect_rebuilt(const std::vector<std::string>& lines, const std::string& secret,
                    const std::string& name) {
  const auto rebuilt = rebuild(lines, name);
  if (!rebuilt) {
    fail(name + ": comb failed: " + rebuilt.error().message);
  } else if (*rebuilt != secret) {
    fail(name + ": comb did not rebuild the secret");
  }
  const auto read = rebuild_as_read(lines, name);
  if (!read) {
    fail(name + ": comb from standard input failed: " + read.error().message);
  } else if (*read != secret) {
    fail(name + ": comb from standard input did not rebuild the secret");
  }
}

std::vector<std::string> first(const std::vector<std::string>& lines, std::size_t count) {
  return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count)};
}

struct Case {
  std::size_t length = 0;
  std::int32_t minimum = 0;
  std::int32_t shares = 0;
};

// One piece, with the minimum 1 (no coefficient: the y values are the pieces themselves); a piece
// filled up with zero bytes; a piece exactly; several pieces; more coefficients than pieces; more pieces
// than comb interpolates in one block.
constexpr Case default_cases[] = {{1, 1, 1},   {20, 2, 3},   {32, 3, 5},
                                  {100, 3, 5}, {65, 10, 12}, {16384, 3, 5}};

int run(std::span<const Case> cases) {
  std::uint64_t seed = 0x2545f4914f6cdd1dULL;
  for (const Case& c : cases) {
    const std::string name =
        std::to_string(c.length) + " bytes, " + std::to_string(c.minimum) + " of " + std::to_string(c.shares);
    Stream secret_stream(++seed);
    const std::string secret = secret_of(c.length, secret_stream);
    const std::uint64_t line_seed = ++seed;
    const std::vector<std::string> lines = generate(secret, c.minimum, c.shares, line_seed, name);
    if (lines.empty()) continue;
    if (generate(secret, c.minimum, c.shares, line_seed, name + ", one line at a time", true) != lines)
      fail(name + ": the lines handed out one at a time are not the lines of the split");
    expect_rebuilt(first(lines, static_cast<std::size_t>(c.minimum)), secret,
                   name + ", the minimum of lines");
    // More lines than the minimum: every one of them enters the result, or is found to lie on the same
    // polynomial as the others.
    if (c.shares > c.minimum) expect_rebuilt(lines, secret, name + ", every line");
  }

  // Lines of two splits with no common polynomial: comb gives some value (not either secret), through
  // the full sum.
  {
    Stream secret_stream(++seed);
    const std::string one = secret_of(64, secret_stream);
    const std::string other = secret_of(64, secret_stream);
    const auto lines_one = generate(one, 3, 3, ++seed, "first of two splits");
    const auto lines_other = generate(other, 3, 3, ++seed, "second of two splits");
    if (!lines_one.empty() && !lines_other.empty()) {
      std::vector<std::string> mixed = first(lines_one, 2);
      mixed.push_back(lines_other[0]);
      mixed.push_back(lines_other[1]);
      const auto rebuilt = rebuild(mixed, "lines of two splits");
      if (!rebuilt) fail("lines of two splits: comb failed: " + rebuilt.error().message);
    }
  }

  // comb -t with wrong lines: off the polynomial in one piece or in all, and unreadable. The wrong lines
  // among the first k in order spoil the fits through them, so that some pieces are decoded in full.
  {
    Stream secret_stream(++seed);
    const std::string secret = secret_of(100, secret_stream);
    const auto lines = generate(secret, 3, 9, ++seed, "checked");
    struct Checked {
      const char* name;
      std::vector<std::size_t> wrong;  // the lines left out, ascending
      bool unreadable;                 // whether the first of them cannot be read at all
    };
    // The lines are in one block of pieces, fitted in the same order: with 0, 3 and 6 all wrong in
    // piece 1, each of the three fits through three lines meets one, and the piece is decoded in full.
    const Checked checks[] = {{"checked, one wrong line at the end", {8}, false},
                              {"checked, two wrong lines among the first", {0, 4}, false},
                              {"checked, three wrong lines in the way of every fit", {0, 3, 6}, false},
                              {"checked, an unreadable line and a wrong one", {1, 2}, true}};
    for (const Checked& check : checks) {
      if (lines.empty()) break;
      std::vector<std::string> given = lines;
      for (std::size_t t = 0; t < check.wrong.size(); ++t) {
        const std::size_t j = check.wrong[t];
        if (check.unreadable && t == 0) {
          given[j][brak::engine::field_width + 5] = '{';  // not a share any more
        } else {
          // In one piece or in every piece, alternately.
          for (std::size_t piece = 0; piece < 4; ++piece) {
            if (t % 2 == 0 || piece == 1) given[j] = spoiled(given[j], piece);
          }
        }
      }
      std::vector<std::size_t> left_out;
      const auto rebuilt = rebuild_checked(given, 3, left_out, check.name);
      if (!rebuilt) {
        fail(std::string(check.name) + ": comb -t failed: " + rebuilt.error().message);
      } else if (*rebuilt != secret) {
        fail(std::string(check.name) + ": comb -t did not rebuild the secret");
      } else if (left_out != check.wrong) {
        fail(std::string(check.name) + ": comb -t left out other lines");
      }
    }
  }

  // A y field with a character that no field may hold: the line is refused, and only that is public.
  {
    Stream secret_stream(++seed);
    const std::string secret = secret_of(40, secret_stream);
    auto lines = generate(secret, 2, 2, ++seed, "refused line");
    if (!lines.empty()) {
      lines[1][brak::engine::chunk_width + brak::engine::field_width + 7] = '{';
      const auto rebuilt = rebuild(lines, "refused line");
      if (rebuilt || rebuilt.error().message != "invalid share") {
        fail("refused line: comb did not refuse a y field holding '{'");
      }
    }
  }
  return failures == 0 ? 0 : 1;
}

// Triples of LENGTH MINIMUM SHARES, each a number and LENGTH at least 1; false for anything else.
bool parse_cases(int argc, char** argv, std::vector<Case>& cases) {
  if (argc % 3 != 1) return false;
  const auto number = [](const char* text, auto& value) {
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc{} && end == view.data() + view.size();
  };
  for (int i = 1; i < argc; i += 3) {
    Case c;
    if (!number(argv[i], c.length) || !number(argv[i + 1], c.minimum) || !number(argv[i + 2], c.shares) ||
        c.length == 0) {
      return false;
    }
    cases.push_back(c);
  }
  return true;
}

#endif

}  // namespace

// usage: brak_ctime_check [LENGTH MINIMUM SHARES]...: splits of a secret of LENGTH bytes in place of the
// built-in ones (a large secret, to reach paths that only large work takes).
int main(int argc, char** argv) {
#ifdef BRAK_HAVE_MEMCHECK
  std::vector<Case> cases;
  if (!parse_cases(argc, argv, cases)) {
    std::fputs("usage: brak_ctime_check [LENGTH MINIMUM SHARES]...\n", stderr);
    return 2;
  }
  // Under memcheck a byte just marked reads back as undefined; elsewhere the requests do nothing.
  unsigned char probe = 0;
  classify(&probe, 1);
  if (first_defined_byte(&probe, 1) != 1) {
    std::fputs("ctime_check: not under valgrind's memcheck, so nothing is checked\n", stderr);
    return skipped;
  }
  declassify(&probe, 1);
#if defined(BRAK_CTIME_PORTABLE)
  // The portable build checks the paths that a processor without any extension takes.
  const brak::platform::CpuFeatures& cpu = brak::platform::cpu_features();
  if (cpu.avx || cpu.avx2 || cpu.avx512f || cpu.bmi2 || cpu.adx) {
    std::fputs("ctime_check: the portable build found processor extensions: its paths would go unchecked\n",
               stderr);
    return 1;
  }
#endif
  return run(cases.empty() ? std::span<const Case>(default_cases) : std::span<const Case>(cases));
#else
  (void)argc;
  (void)argv;
  std::fputs(
      "ctime_check: <valgrind/memcheck.h> was not found (apt-get install valgrind), so nothing is checked\n",
      stderr);
  return skipped;
#endif
}
