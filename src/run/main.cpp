#include "run/console.h"
#include "run/host.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  brelvik::StandardConsole console;
  return brelvik::RunSequence(brelvik::HostCommandTail(argc, argv), console);
}
