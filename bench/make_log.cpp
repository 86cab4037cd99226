// Writes a seeded activity log that looks like a busy board's:
//   make_log SIZE_MIB SEED [SHAPE] > FILE
// Per call a connection line, a few ordinary events and 0 to 4 door lines; about 41
// bytes a line, now and then a NUL byte, and a Ctrl-Z at the very end. SHAPE is how old
// boards leave their logs: crlf (CR LF line ends, the default), cr (lone CR ends), nul
// (a NUL before every line end), lfcr (an LF CR pair inside every line), noconnect (no
// connection line at all: "baud" for "bps", so the scan pairs lines throughout).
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
    "logged on at node %u (call %u)",
    "read %u messages in General",
    "downloaded TW2002.ZIP (%u KB)",
    "paged the sysop for %u seconds",
    "posted to All in conference %u",
    "logged off after %u minutes",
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

}  // namespace

int main(int argc, char** argv) {
  const std::string shape = argc == 4 ? argv[3] : "crlf";
  if ((argc != 3 && argc != 4) ||
      (shape != "crlf" && shape != "cr" && shape != "nul" && shape != "lfcr" && shape != "noconnect")) {
    std::fprintf(stderr, "usage: make_log SIZE_MIB SEED [crlf|cr|nul|lfcr|noconnect] > FILE\n");
    return 2;
  }
  const std::uint64_t target = std::strtoull(argv[1], nullptr, 10) << 20;
  Random random{std::strtoull(argv[2], nullptr, 10) * 0x9E3779B97F4A7C15ULL + 1};
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

  std::uint64_t written = 0;
  unsigned call = 1;
  char line[160];
  // The line's text is line[0, length); its end and what the shape adds come here.
  auto put = [&](int length) {
    if (shape == "lfcr") {
      std::memmove(line + 4, line + 2, static_cast<std::size_t>(length - 2));
      line[2] = '\n';
      line[3] = '\r';
      length += 2;
    }
    if (shape == "nul") line[length++] = '\0';
    line[length++] = '\r';
    if (shape != "cr") line[length++] = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(length), stdout);
    written += static_cast<std::uint64_t>(length);
  };
  const char* const connected =
      shape == "noconnect" ? "Connected at %u baud on %02u-%02u-%02u" : "Connected at %u bps on %02u-%02u-%02u";
  while (written + 128 < target) {
    unsigned year = random.Below(35);
    year = year < 8 ? 92 + year : year - 8;  // 92 to 99, then 00 to 26
    put(std::snprintf(line, sizeof line, connected, kSpeeds[random.Below(5)], 1 + random.Below(12),
                      1 + random.Below(28), year));
    unsigned events = 3 + random.Below(3);
    unsigned doors = random.Below(4) == 0 ? 0 : random.Below(4) + (random.Below(2));
    for (unsigned i = 0; i < events + doors; ++i) {
      if (i % 2 == 1 && doors > 0) {
        --doors;
        put(std::snprintf(line, sizeof line, "  DOOR #: %s executed", DoorNumber(random).c_str()));
        continue;
      }
      int length = std::snprintf(line, sizeof line, "  %02u:%02u %s ", random.Below(24),
                                 random.Below(60), kUsers[random.Below(8)]);
      length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                              kEvents[random.Below(6)], random.Below(500), call);
      if (random.Below(500) == 0) line[length++] = '\0';
      put(length);
    }
    ++call;
  }
  std::fputc('\x1a', stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
