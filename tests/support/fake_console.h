/*
 * Keeps all console output in two public strings for a test to inspect, and answers the terminal
 * questions with flags fixed at construction.
 */
#pragma once
#include <string>

#include "host/host.h"

namespace brelvik::testing {

// Records what the run shows, as a terminal or as a pipe.
class FakeConsole : public ConsoleHost {
 public:
  explicit FakeConsole(bool terminal, bool input_terminal = false)
      : terminal_(terminal), input_terminal_(input_terminal) {}
  void WriteOut(std::string_view bytes) override { out.append(bytes); }
  void WriteError(std::string_view bytes) override { err.append(bytes); }
  bool OutIsTerminal() const override { return terminal_; }
  bool InIsTerminal() const override { return input_terminal_; }
  // Returns at once, so no test blocks; the mark left in `out` shows where among the output the
  // wait came.
  int WaitForKey() override {
    ++keys_waited;
    out += "<key>";
    return 0;
  }

  std::string out;
  std::string err;
  int keys_waited = 0;

 private:
  bool terminal_;
  bool input_terminal_;
};

}  // namespace brelvik::testing
