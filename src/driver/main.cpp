#include "driver/startup.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  pc::machine_start(argc, argv);
  drvset_main(argc, argv);
}
