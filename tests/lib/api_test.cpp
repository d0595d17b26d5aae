#include <brak/brak.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/command_table.hpp"
#include "engine/generate.hpp"
#include "engine/prime.hpp"
#include "platform/random.hpp"
#include "support/captured_run.hpp"

namespace brak {
namespace {

// A small generator: the same seed gives the same stream, through a Fill or through a RandomSource.
struct Stream {
  std::uint64_t state;
  void next(unsigned char* buffer, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      buffer[i] = static_cast<unsigned char>(state >> 56);
    }
  }
};

Fill fill_of(Stream& stream) {
  return [&stream](unsigned char* buffer, std::size_t length) {
    stream.next(buffer, length);
    return 0;
  };
}

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string text_of(const Secret& secret) {
  return {secret.begin(), secret.end()};
}

constexpr std::string_view other_prime = "115792089237316195423570985008687907853269984665640564039457584007913129640233";  // 2^256 + 297

// The command line's gen, split and the engine itself make the same lines for the same random stream, at
// the default prime's field path and at another prime's Integer path; from 64 KiB of share text the
// command line writes the lines one at a time as split_each hands them out.
TEST(Split, GivesTheCommandLinesLinesForTheSameStream) {
  struct Case {
    std::vector<std::string> flags;
    std::string_view prime;
    std::string secret;
  };
  const std::vector<Case> cases = {
      {{}, {}, "a secret over 32 bytes, so it makes two pieces"},
      {{"-p", std::string(other_prime)}, other_prime, "sixteen bytes.."},
      {{}, {}, std::string(8192, 'l')},
      {{"-p", std::string(other_prime)}, other_prime, std::string(8192, 'm')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secret);
    Stream for_program{7};
    platform::RandomSource source = platform::byte_source([&](std::int32_t count, std::span<std::uint8_t> out) {
      for_program.next(out.data(), static_cast<std::size_t>(count));
      return count;
    });
    std::vector<std::string> arguments{"brak", "gen"};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    arguments.insert(arguments.end(), {"3", "5", c.secret});
    const testing::Outcome program = testing::run(app::command_tree(source), arguments);
    ASSERT_EQ(program.status, 0) << program.err;

    // The library takes its fill's bytes in blocks; the engine, drawing straight from the same stream,
    // gives the same lines, so neither the blocks nor the command line's fill reorder a byte.
    Stream for_library{7};
    std::vector<std::size_t> asked;
    const Fill counted = [&](unsigned char* buffer, std::size_t length) {
      asked.push_back(length);
      return fill_of(for_library)(buffer, length);
    };
    const auto shares = split(bytes_of(c.secret), 3, 5, Options{.prime = c.prime, .fill = counted});
    ASSERT_TRUE(shares) << shares.error().message;
    std::string printed;
    for (const Share& line : *shares)
      printed += std::string(line) + "\n";
    EXPECT_EQ(printed, program.out);
    EXPECT_FALSE(asked.empty());
    for (const std::size_t length : asked)
      EXPECT_LE(length, 256u);

    // split_to hands over the same lines, all at once, from where they were made.
    Stream for_taking{7};
    std::string taken;
    int takes = 0;
    const auto handed = split_to(
        bytes_of(c.secret), 3, 5,
        [&](std::span<const std::string_view> lines) {
          ++takes;
          for (const std::string_view line : lines)
            taken += std::string(line) + "\n";
        },
        Options{.prime = c.prime, .fill = fill_of(for_taking)});
    ASSERT_TRUE(handed) << handed.error().message;
    EXPECT_EQ(takes, 1);
    EXPECT_EQ(taken, program.out);

    // split_each hands over the same lines one at a time (the default field from one reused buffer).
    Stream for_each{7};
    std::string each_taken;
    int each_takes = 0;
    const auto each_handed = split_each(
        bytes_of(c.secret), 3, 5,
        [&](std::string_view line) {
          ++each_takes;
          each_taken += std::string(line) + "\n";
        },
        Options{.prime = c.prime, .fill = fill_of(for_each)});
    ASSERT_TRUE(each_handed) << each_handed.error().message;
    EXPECT_EQ(each_takes, 5);
    EXPECT_EQ(each_taken, program.out);

    Stream for_engine{7};
    platform::RandomSource direct =
        platform::byte_source([&](std::int32_t count, std::span<std::uint8_t> out) {
          for_engine.next(out.data(), static_cast<std::size_t>(count));
          return count;
        });
    const auto made = engine::new_(
        3, 5, c.secret,
        engine::PrimeConfig{.prime_text = std::string(c.prime), .prime = engine::default_prime()}, direct,
        true);
    ASSERT_TRUE(made) << made.error().message;
    std::string drawn;
    for (const std::string& line : *made)
      drawn += line + "\n";
    EXPECT_EQ(printed, drawn);

    const Shares some = {(*shares)[4], (*shares)[0], (*shares)[2]};
    const auto back = combine(some, Options{.prime = c.prime});
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(text_of(*back), c.secret);
  }
}

// A refused split hands nothing over and fails as split does.
TEST(Split, ToACallerHandsNothingOverWhenRefused) {
  for (const auto& [threshold, shares, secret] : {std::tuple{4, 3, std::string("s")}, {2, 3, std::string("s\0", 2)}}) {
    const auto expected = split(bytes_of(secret), threshold, shares);
    ASSERT_FALSE(expected);
    bool taken = false;
    const auto handed =
        split_to(bytes_of(secret), threshold, shares, [&](std::span<const std::string_view>) { taken = true; });
    ASSERT_FALSE(handed);
    EXPECT_EQ(handed.error().message, expected.error().message);
    const auto each_handed =
        split_each(bytes_of(secret), threshold, shares, [&](std::string_view) { taken = true; });
    ASSERT_FALSE(each_handed);
    EXPECT_EQ(each_handed.error().message, expected.error().message);
    EXPECT_FALSE(taken);
  }
}

// A fill that fails, at the first block or at the one after the values (which keys the check of
// repeats), fails split_each before any line is handed over. One piece, 3 of 6: 2 + 6 values fill the
// first block of 256 bytes exactly, so the second is asked for the key alone.
TEST(Split, EachHandsNothingOverWhenTheFillFails) {
  const std::string secret(20, 'e');
  int blocks = 0;
  {
    Stream stream{3};
    ASSERT_TRUE(split_each(bytes_of(secret), 3, 6, [](std::string_view) {},
                           Options{.fill = [&](unsigned char* buffer, std::size_t length) {
                             ++blocks;
                             return fill_of(stream)(buffer, length);
                           }}));
  }
  ASSERT_EQ(blocks, 2);
  for (const int failing : {1, blocks}) {
    SCOPED_TRACE(failing);
    Stream stream{3};
    int calls = 0;
    bool taken = false;
    const auto handed = split_each(bytes_of(secret), 3, 6, [&](std::string_view) { taken = true; },
                                   Options{.fill = [&](unsigned char* buffer, std::size_t length) {
                                     return ++calls == failing ? 1 : fill_of(stream)(buffer, length);
                                   }});
    ASSERT_FALSE(handed);
    EXPECT_EQ(handed.error().code, Code::random);
    EXPECT_FALSE(taken);
  }
}

// A stream is asked for each draw's bytes at once (4 KiB batches of values, then the 16 bytes of the
// key of the check of repeats), and gives the lines that the same bytes give as a fill; a stream that
// fails, at its first call or at the key's, fails the split with Code::random and hands out no line.
TEST(Split, StreamTakesWholeDrawsAndGivesTheLinesOfFill) {
  const std::string secret(8192, 'w');
  Stream for_fill{11};
  const auto expected = split(bytes_of(secret), 3, 5, Options{.fill = fill_of(for_fill)});
  ASSERT_TRUE(expected) << expected.error().message;
  Stream for_stream{11};
  std::vector<std::size_t> asked;
  std::vector<std::string> handed;
  const auto streamed = split_each(bytes_of(secret), 3, 5, [&](std::string_view line) { handed.emplace_back(line); },
                                   Options{.stream = [&](unsigned char* buffer, std::size_t length) {
                                     asked.push_back(length);
                                     return fill_of(for_stream)(buffer, length);
                                   }});
  ASSERT_TRUE(streamed) << streamed.error().message;
  ASSERT_EQ(handed.size(), expected->size());
  for (std::size_t i = 0; i < handed.size(); ++i)
    EXPECT_EQ(handed[i], std::string((*expected)[i].begin(), (*expected)[i].end()));
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), 128u * 32);
  EXPECT_EQ(asked.back(), 16u);
  for (const std::size_t failing : {std::size_t{1}, asked.size()}) {
    SCOPED_TRACE(failing);
    Stream stream{11};
    std::size_t calls = 0;
    bool taken = false;
    const auto failed = split_each(bytes_of(secret), 3, 5, [&](std::string_view) { taken = true; },
                                   Options{.stream = [&](unsigned char* buffer, std::size_t length) {
                                     return ++calls == failing ? 1 : fill_of(stream)(buffer, length);
                                   }});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, Code::random);
    EXPECT_FALSE(taken);
    EXPECT_EQ(calls, failing);
  }
}

// check_split refuses what split refuses before it needs the secret, with the same text, and passes what
// split would go on with.
TEST(Split, CheckSplitGivesSplitsRefusalsThatNeedNoSecret) {
  struct Case {
    int threshold, shares;
    std::string_view prime;
  };
  const std::string too_large =
      "59285549689505892056868344324448208820874232148807968788202283012051522375647232";
  const Case cases[] = {{3, 2, ""}, {0, 2, ""}, {-1, -3, ""}, {2, 3, "abc"}, {3, 2, "abc"}, {2, 3, too_large},
                        {2, 3, ""}, {1, 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.threshold << " of " << c.shares << ", prime '" << c.prime << "'");
    const auto checked = check_split(c.threshold, c.shares, Options{.prime = c.prime});
    const auto made = split(bytes_of("s"), c.threshold, c.shares, Options{.prime = c.prime});
    ASSERT_EQ(checked.has_value(), made.has_value());
    if (!checked) {
      EXPECT_EQ(checked.error().message, made.error().message);
      EXPECT_EQ(checked.error().code, made.error().code);
    }
  }
  for (const auto& [line, blank] : {std::pair{"", true}, {" \t\r", true}, {" x ", false}, {"\n", false}})
    EXPECT_EQ(ShareReader::is_blank(line), blank) << '"' << line << '"';
}

// Text read as comb reads standard input gives the same secret whole or a byte at a time, and a reader
// refuses a bad line as soon as its first chunk has come.
TEST(ShareReader, ReadsTextInAnyBlocks) {
  const std::string secret = "blocks of any size, blanks and empty lines around";
  const auto shares = split(bytes_of(secret), 2, 3);
  ASSERT_TRUE(shares);
  const std::string text = "\n  " + std::string((*shares)[1]) + " \t\r\n\n" + std::string((*shares)[2]);
  const auto whole = combine(std::string_view(text));
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(text_of(*whole), secret);

  auto reader = ShareReader::open();
  ASSERT_TRUE(reader);
  for (const char c : text)
    ASSERT_TRUE(reader->feed(std::string_view(&c, 1)));
  const auto bytewise = reader->finish();
  ASSERT_TRUE(bytewise);
  EXPECT_EQ(text_of(*bytewise), secret);

  auto refusing = ShareReader::open();
  ASSERT_TRUE(refusing);
  EXPECT_FALSE(refusing->take_line("not a share line"));
  const auto bad = refusing->feed(std::string(88, '!'));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, Code::invalid);
  EXPECT_EQ(bad.error().message, "invalid share");

  const auto prime = ShareReader::open(Options{.prime = "0x11"});
  ASSERT_FALSE(prime);
  EXPECT_EQ(prime.error().message, "bad prime value 0x11");
}

// An honest source meets no bound even where half of all draws are refused (a prime just above a power
// of two) and many values must differ; a source that repeats one value is stopped.
TEST(Split, BoundsTheDrawsOfAFillOnlyWhenItKeepsGivingRefusedValues) {
  Stream stream{99};
  const auto many = split(bytes_of("many shares"), 5, 2000, Options{.prime = other_prime, .fill = fill_of(stream)});
  ASSERT_TRUE(many) << many.error().message;
  EXPECT_EQ(many->size(), 2000u);

  const Fill repeating = [](unsigned char* buffer, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
      buffer[i] = static_cast<unsigned char>(i % 4 == 3 ? 1 : 0);
    return 0;
  };
  const auto stuck = split(bytes_of("stuck"), 2, 3, Options{.prime = other_prime, .fill = repeating});
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().code, Code::random);
  EXPECT_EQ(stuck.error().message, "the random source gave no usable value within its bound of bytes");
}

// With a threshold, both combine overloads check the lines against each other as comb -t does: a line of
// another split is told by its number and left out, at the default prime's path and at another prime;
// too few lines are refused; without a threshold nothing is told.
TEST(Combine, ChecksLinesAgainstTheThresholdAndTellsEachLineLeftOut) {
  for (const std::string_view prime : {std::string_view(), other_prime}) {
    SCOPED_TRACE(prime.empty() ? "the default prime" : "another prime");
    const std::string secret = "a secret of two pieces, checked at threshold 3";
    Stream stream{5};
    const auto shares = split(bytes_of(secret), 3, 6, Options{.prime = prime, .fill = fill_of(stream)});
    const auto other = split(bytes_of(std::string(secret.size(), 'o')), 3, 3,
                             Options{.prime = prime, .fill = fill_of(stream)});
    ASSERT_TRUE(shares && other);
    Shares lines = *shares;
    lines[3] = (*other)[0];
    std::string text;
    for (const Share& line : lines) {
      text += '\n';
      text.append(line.begin(), line.end());
      text += '\n';
    }

    std::vector<std::size_t> told;
    const Options checked{
        .prime = prime, .threshold = 3, .left_out = [&](std::size_t line) { told.push_back(line); }};
    const auto from_list = combine(lines, checked);
    ASSERT_TRUE(from_list) << from_list.error().message;
    EXPECT_EQ(text_of(*from_list), secret);
    EXPECT_EQ(told, std::vector<std::size_t>{4});
    told.clear();
    const auto from_text = combine(std::string_view(text), checked);
    ASSERT_TRUE(from_text) << from_text.error().message;
    EXPECT_EQ(text_of(*from_text), secret);
    EXPECT_EQ(told, std::vector<std::size_t>{4});

    told.clear();
    const auto few = combine(std::span(lines).first(2), checked);
    ASSERT_FALSE(few);
    EXPECT_EQ(few.error().code, Code::invalid);
    EXPECT_EQ(few.error().message, "need at least 3 shares, got 2");
    const auto unchecked =
        combine(lines, Options{.prime = prime, .left_out = [&](std::size_t line) { told.push_back(line); }});
    EXPECT_TRUE(!unchecked || text_of(*unchecked) != secret);
    EXPECT_TRUE(told.empty());
  }
}

}  // namespace
}  // namespace brak
