/*
 * Checks how LineReader turns a byte source into lines, and how its bulk reading hands over the
 * same bytes unsplit. Small in-memory sources cover line ends, the length limit and reading past
 * the end. EagerSource then stands in for a source that works ahead, recording each request so
 * that a later Read can be compared with it. The line loops ask AtEnd before each ReadLine,
 * because a read past the end throws.
 */
#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "text/failure.h"
#include "text/interrupt.h"
#include "text/text.h"
#include "support/bulk_reading.h"
#include "support/memory_source.h"

namespace brelvik {
namespace {

// The chunk caps what one source read may return, so a caller can put read boundaries inside a
// line end. Lines are stored as separate strings and outlast the reader.
std::vector<std::string> ReadAll(const std::string& bytes, std::size_t chunk = SIZE_MAX) {
  LineReader reader(MemorySource(bytes, chunk), "test file");
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
  return lines;
}

using Lines = std::vector<std::string>;

struct LineCase {
  const char* what;
  std::string bytes;
  Lines lines;
};

// A CR ends a line and takes an LF directly after it, unless an LF came just before the CR, in
// which case both stay as text. In "a\n\r\rb" the LF shields the first CR, so the second one ends
// the line. A dropped NUL does not break an LF CR pair, yet it does part a CR from a following LF,
// which then opens the next line.
TEST(LineReader, LineEndRules) {
  const LineCase cases[] = {
      {"CR LF, last line without an end", "abc\r\ndef", {"abc", "def"}},
      {"empty file", "", {}},
      {"a lone LF stays inside the line", "abc\ndef\r\n", {"abc\ndef"}},
      {"LF CR stays whole", "ab\n\rcd\r\n", {"ab\n\rcd"}},
      {"LF CR LF CR chain", "a\n\r\n\rb\r", {"a\n\r\n\rb"}},
      {"LF CR CR: the second CR ends the line", "a\n\r\rb", {"a\n\r", "b"}},
      {"CR CR LF gives an empty line", "abc\r\r\n", {"abc", ""}},
      {"a lone CR ends a line and keeps the next byte", "abc\rxyz", {"abc", "xyz"}},
      {"Ctrl-Z ends the file inside a line",
       std::string("ab\x1a"
                   "cd\r\n"),
       {"ab"}},
      {"Ctrl-Z after the last line end",
       "abc\r\n\x1a"
       "more\r\n",
       {"abc"}},
      {"Ctrl-Z first",
       "\x1a"
       "abc",
       {}},
      {"NUL bytes vanish", std::string("a\0b\0\r\n\0\0\r\n", 10), {"ab", ""}},
      {"NUL between LF and CR keeps them together", std::string("a\n\0\rb\r\n", 7), {"a\n\rb"}},
      {"LF, NUL, text: the CR after the text ends the line",
       std::string("a\n\0b\rc", 7),
       {"a\nb", "c"}},
      {"NULs between letters, many in a row", std::string("#\0#\0\0#\0\r\n#", 11), {"###", "#"}},
      {"CR NUL LF: the NUL stops the line end", std::string("a\r\0\nb\r\n", 7), {"a", "\nb"}},
      {"only LF bytes: one line", "a\nb\nc\n", {"a\nb\nc\n"}},
      {"high bytes and tabs pass", "\xb3\t\xc4\r\n", {"\xb3\t\xc4"}},
      {"CR at the very end", "abc\r", {"abc"}},
  };
  for (const LineCase& c : cases) {
    // Reads of one byte split each CR LF and LF CR pair, so the result holds only if the reader
    // remembers the previous byte across reads. Reads of three move the splits elsewhere.
    for (std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{3}}) {
      EXPECT_EQ(ReadAll(c.bytes, chunk), c.lines) << c.what << ", reads of " << chunk;
    }
  }
}

TEST(LineReader, FindLineByteFindsTheFirstOfCrLfNulCtrlZ) {
  // Besides the four bytes sought, the set holds near misses: \x19 and \x1b lie on either side of
  // Ctrl-Z, and \x8d is CR with its high bit set. The array has no terminating NUL, so sizeof
  // counts just the listed bytes.
  static const char kBytes[] = {'\r', '\n',   '\0',   '\x1a', 'a',
                                '\t', '\x1b', '\x19', '\xb3', '\x8d'};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
  for (int round = 0; round < 2000; ++round) {
    // A prefix of 0 to 96 plain bytes moves the first match through many offsets, which matters to
    // a search that takes several bytes at a time. The total length runs from 12 to 108.
    std::string bytes(static_cast<std::size_t>(round % 97), 'x');
    for (int i = 0; i < 12; ++i) bytes += kBytes[pick(random)];
    const char* p = bytes.data();
    // With no match the answer is the end pointer. Six of the ten candidates are not line bytes,
    // so about four of the 2000 rounds should get here.
    const char* expected = p + bytes.size();
    for (const char* q = p; q < p + bytes.size(); ++q) {
      if (IsLineByte(*q)) {
        expected = q;
        break;
      }
    }
    EXPECT_EQ(FindLineByte(p, p + bytes.size()) - p, expected - p) << round;
  }
}

TEST(LineReader, AtEndLooksAheadWithoutConsuming) {
  LineReader reader(MemorySource(std::string("\0", 1)), "test file");
  EXPECT_FALSE(reader.AtEnd());  // a NUL is a byte to read
  EXPECT_FALSE(reader.AtEnd());
  // The NUL is dropped from the text but still makes a line, so a file of one NUL holds one empty
  // line, unlike an empty file.
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(LineReader, ReadPastTheEndFails) {
  // In the third input a byte remains after Ctrl-Z, and it must stay out of reach.
  for (std::string bytes : {"", "abc\r\n",
                            "abc\r\n\x1a"
                            "x"}) {
    LineReader reader(MemorySource(bytes), "test file");
    while (!reader.AtEnd()) reader.ReadLine();
    EXPECT_THROW(reader.ReadLine(), Failure) << bytes;
  }
}

TEST(LineReader, LineLimitIs32766Bytes) {
  std::string longest(kLineLimit, 'x');
  // The last line has no CR LF, so the limit is tried both with a line end and at the end of the
  // file. Reads of 1000 bytes force a line to be joined from many pieces.
  std::string bytes = "a\r\n" + longest + "\r\n" + longest;
  LineReader reader(MemorySource(bytes, 1000), "test file");
  EXPECT_EQ(reader.ReadLine(), "a");
  EXPECT_EQ(reader.ReadLine().size(), kLineLimit);
  EXPECT_EQ(reader.ReadLine().size(), kLineLimit);

  // NUL bytes do not count towards the limit.
  LineReader with_nuls(MemorySource(longest + std::string(100, '\0') + "\r\n"), "test file");
  EXPECT_EQ(with_nuls.ReadLine().size(), kLineLimit);
}

TEST(LineReader, LongerLineFailsNamingItsLine) {
  std::string bytes = "one\r\ntwo\r\n" + std::string(40'000, 'x') + "\r\n";
  LineReader reader(MemorySource(bytes, 4096), "activity log \"LOG\"");
  reader.ReadLine();
  reader.ReadLine();
  try {
    reader.ReadLine();
    FAIL() << "a 40,000-byte line was read";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "activity log \"LOG\": line 3 is longer than 32766 bytes");
  }
  // One byte over the limit fails even when no line end follows.
  LineReader just_over(MemorySource(std::string(kLineLimit + 1, 'x')), "f");
  EXPECT_THROW(just_over.ReadLine(), Failure);
}

// A source that fills each read ahead at once, as a thread may, and at the Read checks
// that the reader asked for it in order and left its bytes alone meanwhile.
class EagerSource : public ByteSource {
 public:
  EagerSource(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  std::size_t Read(char* into, std::size_t size) override {
    // With nothing asked for ahead, this is an ordinary read. Otherwise the oldest request is
    // answered, so Reads must repeat the pointers and sizes of the ReadAhead calls in the same
    // order.
    if (ahead_.empty()) return Take(into, size);
    // A copy, because pop_front destroys the queued entry that the checks below still need.
    const Ahead ahead = ahead_.front();
    ahead_.pop_front();
    EXPECT_EQ(into, ahead.into);
    EXPECT_EQ(size, ahead.size);
    EXPECT_EQ(std::string_view(into, ahead.got), ahead.bytes) << "the reader wrote over a read";
    return ahead.got;
  }
  void ReadAhead(char* into, std::size_t size) override {
    const std::size_t got = Take(into, size);
    // The private copy of the bytes is what lets Read notice that the buffer changed in between.
    ahead_.push_back({into, size, got, std::string(into, got)});
  }
  // Requests made by ReadAhead and not yet claimed by a Read.
  std::size_t Asked() const { return ahead_.size(); }

 private:
  struct Ahead {
    char* into;
    std::size_t size;
    std::size_t got;
    std::string bytes;
  };
  // Returns the least of the room offered, the chunk and what is left, so it gives 0 once the
  // bytes run out.
  std::size_t Take(char* into, std::size_t size) {
    const std::size_t taken = std::min({size, chunk_, bytes_.size() - at_});
    std::memcpy(into, bytes_.data() + at_, taken);
    at_ += taken;
    return taken;
  }
  std::string bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
  std::deque<Ahead> ahead_;
};

// Read in bulk, the reader's buffers take turns: each byte must come once, in order,
// whether the source reads ahead or not, whatever its reads give at a time, and when the
// reads a line at a time and the asks for more with much unread come between.
TEST(LineReader, BulkReadingGivesEveryByteOnceInOrder) {
  const std::string small = testing::CrLfLines(3000, 1);
  const std::string large = testing::CrLfLines(3 << 20, 2);
  struct Case {
    const char* what;
    // A reference, so the cases share the two texts, which must outlive the table.
    const std::string& bytes;
    std::size_t chunk;
    bool eager;
  };
  const Case cases[] = {
      {"a small file", small, SIZE_MAX, true},
      {"large, read ahead", large, SIZE_MAX, true},
      {"large, read ahead in pieces", large, 5000, true},
      {"large, read ahead a few bytes at a time", large, 61, true},
      {"large, a source that waits for each Read", large, SIZE_MAX, false},
      {"large, in pieces, waiting", large, 777, false},
  };
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      std::unique_ptr<ByteSource> source;
      if (c.eager) {
        source = std::make_unique<EagerSource>(c.bytes, c.chunk);
      } else {
        source = MemorySource(c.bytes, c.chunk);
      }
      LineReader reader(std::move(source), "test file");
      const std::string got = testing::ReadInBulk(reader, seed);
      ASSERT_EQ(got.size(), c.bytes.size());
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts in full.
      EXPECT_TRUE(got == c.bytes);
    }
  }
}

// A reader dropped with reads still asked for, as a failure in the scan leaves it.
TEST(LineReader, AReaderDroppedWhileReadingAheadLetsItsSourceGoFirst) {
  const std::string bytes = testing::CrLfLines(1 << 20, 3);
  auto source = std::make_unique<EagerSource>(bytes, SIZE_MAX);
  // The reader owns the source after the move, but the object stays where it is, so this reference
  // holds until reader.reset().
  const EagerSource& eager = *source;
  auto reader = std::make_unique<LineReader>(std::move(source), "test file");
  ASSERT_TRUE(reader->ReadMore());
  // Without a request still open, the reset below would not exercise the case at all.
  EXPECT_GT(eager.Asked(), 0u);
  reader.reset();  // under the address sanitizer: no byte of the ring touched after
}

}  // namespace
}  // namespace brelvik
