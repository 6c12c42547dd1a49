#include <cstdio>

#include "driver/startup.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  // Before the console is chosen, so that they work anywhere, a dumb terminal included.
  if (conventional_option(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  pc::machine_start(argc, argv);
  drvset_main(argc, argv);
}
