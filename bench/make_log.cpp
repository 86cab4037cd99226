// Writes a seeded activity log that looks like a busy board's:
//   make_log SIZE_MIB SEED [SHAPE] > FILE
// Per call a connection line, a few ordinary events and 0 to 4 door lines; about 41
// bytes a line, now and then a NUL byte, and a Ctrl-Z at the very end. SHAPE is how the
// lines are written, each a form the line-end rules allow:
//   plain      CR LF line ends (the default)
//   cr         lone CR line ends
//   nul        a NUL before every line end
//   lfcr       an LF CR pair inside every line
//   noconnect  no connection line (its year is followed by more text), so the log is
//              read in pairs of lines throughout
//   nulletter  a NUL between two letters of every event line
// and crafted shapes, possible but far from a busy board's, each after a first line and
// one examined connection line (with now and then a door line among them):
//   hashes     lines dense with '#'
//   hashnul    '#' and NUL alternating
//   bdigits    lines of 'b' ending in two digits
//   lonecr     lone CRs: one empty line a byte
//   empty      empty CR LF lines
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Random {
  std::uint64_t state;
  std::uint64_t Next() {  // xorshift64*: the same stream on every host
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
  unsigned Below(unsigned n) { return static_cast<unsigned>((Next() >> 33) % n); }
};

const char* const kUsers[] = {"JOHN SMITH", "ALICE RAVEN", "DARK KNIGHT", "MODEM MIKE",
                              "SUSAN LEE",  "ZEPHYR",      "OLD TIMER",   "BYTE RIDER"};
const char* const kEvents[] = {
    "logged on at node %u (call %u)", "read %u messages in General",
    "downloaded TW2002.ZIP (%u KB)",  "paged the sysop for %u seconds",
    "posted to All in conference %u", "logged off after %u minutes",
};
const unsigned kSpeeds[] = {2400, 9600, 14400, 28800, 33600};

// Skewed towards the first doors; a few numbers no door has and a few leading zeros.
std::string DoorNumber(Random& random) {
  unsigned roll = random.Below(100);
  if (roll < 3) return "0";
  if (roll < 6) return std::to_string(81 + random.Below(19));
  if (roll < 8) return "01";
  unsigned a = random.Below(80);
  unsigned b = random.Below(80);
  return std::to_string(1 + (a < b ? a : b));
}

// A crafted shape: a line, a connection line, then `line` over and over to the size,
// with a door line every 64th time.
int Crafted(std::uint64_t target, Random& random, const std::string& line) {
  std::string log = "x\r\nConnected at 2400 bps on 09-28-92\r\n";
  std::fwrite(log.data(), 1, log.size(), stdout);
  std::uint64_t written = log.size();
  for (unsigned i = 0; written + 128 < target; ++i) {
    if (i % 64 == 63) {
      const std::string door = "  DOOR #: " + DoorNumber(random) + " executed\r\n";
      std::fwrite(door.data(), 1, door.size(), stdout);
      written += door.size();
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    written += line.size();
  }
  std::fputc('\x1a', stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const shapes[] = {"plain",  "cr",      "nul",     "lfcr",   "noconnect", "nulletter",
                                "hashes", "hashnul", "bdigits", "lonecr", "empty"};
  constexpr int kShapes = sizeof shapes / sizeof shapes[0];
  int shape = 0;
  while (argc == 4 && shape < kShapes && std::strcmp(argv[3], shapes[shape]) != 0) ++shape;
  if ((argc != 3 && argc != 4) || shape == kShapes) {
    std::fprintf(stderr, "usage: make_log SIZE_MIB SEED [SHAPE] > FILE\n");
    return 2;
  }
  const std::string line_end = shape == 1 ? "\r" : shape == 2 ? std::string("\0\r\n", 3) : "\r\n";
  const std::uint64_t target = std::strtoull(argv[1], nullptr, 10) << 20;
  Random random{std::strtoull(argv[2], nullptr, 10) * 0x9E3779B97F4A7C15ULL + 1};
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::string hash_nul;
  for (int i = 0; i < 20; ++i) hash_nul += std::string("#\0", 2);
  switch (shape) {
    case 6:
      return Crafted(target, random, std::string(40, '#') + "\r\n");
    case 7:
      return Crafted(target, random, hash_nul + "\r\n");
    case 8:
      return Crafted(target, random, std::string(38, 'b') + "92\r\n");
    case 9:
      return Crafted(target, random, "\r");
    case 10:
      return Crafted(target, random, "\r\n");
    default:
      break;
  }

  std::uint64_t written = 0;
  unsigned call = 1;
  char line[160];
  // Each line is formatted with CR LF and given its shape's end here.
  auto put = [&](int length) {
    length -= 2;
    if (shape == 3) {
      std::fwrite(line, 1, 2, stdout);
      std::fwrite("\n\r", 1, 2, stdout);
      written += 2;
    }
    std::size_t from = shape == 3 ? 2 : 0;
    std::fwrite(line + from, 1, static_cast<std::size_t>(length) - from, stdout);
    std::fwrite(line_end.data(), 1, line_end.size(), stdout);
    written += static_cast<std::uint64_t>(length) + line_end.size();
  };
  while (written + 128 < target) {
    unsigned year = random.Below(35);
    year = year < 8 ? 92 + year : year - 8;  // 92 to 99, then 00 to 26
    put(std::snprintf(line, sizeof line, "Connected at %u bps on %02u-%02u-%02u%s\r\n",
                      kSpeeds[random.Below(5)], 1 + random.Below(12), 1 + random.Below(28), year,
                      shape == 4 ? " (ARQ)" : ""));
    unsigned events = 3 + random.Below(3);
    unsigned doors = random.Below(4) == 0 ? 0 : random.Below(4) + (random.Below(2));
    for (unsigned i = 0; i < events + doors; ++i) {
      if (i % 2 == 1 && doors > 0) {
        --doors;
        put(std::snprintf(line, sizeof line, "  DOOR #: %s executed\r\n",
                          DoorNumber(random).c_str()));
        continue;
      }
      int length = std::snprintf(line, sizeof line, "  %02u:%02u %s ", random.Below(24),
                                 random.Below(60), kUsers[random.Below(8)]);
      if (shape == 5) line[9] = '\0';  // inside the user's name
      length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                              kEvents[random.Below(6)], random.Below(500), call);
      if (random.Below(500) == 0) line[length++] = '\0';
      line[length++] = '\r';
      line[length++] = '\n';
      put(length);
    }
    ++call;
  }
  std::fputc('\x1a', stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
