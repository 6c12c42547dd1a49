// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "base/outcome.h"
#include "driver/startup.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  // Before the console is chosen, so that they work anywhere, a dumb terminal included.
  if (conventional_option(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  // Before the console is chosen too: a response file it cannot read ends a batch run.
  outcome_line_at_exit();
  pc::machine_start(argc, argv);
  drvset_main(argc, argv);
}
