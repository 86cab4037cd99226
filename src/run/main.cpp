/*
 * Prepares the host before the run, whose result becomes the exit code.
 */
#include "host/file_system.h"
#include "host/host.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  brelvik::PrepareHost();
  brelvik::StandardConsole console;
  brelvik::DiskFileSystem disk;
  return brelvik::RunSequence(brelvik::HostCommandTail(argc, argv), console, disk);
}
