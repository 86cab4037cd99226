#include "run/command_tail.h"
#include "run/console.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  brelvik::StandardConsole console;
  return brelvik::RunSequence(brelvik::JoinArguments(argc, argv), console);
}
