// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a selection file (DRVSET_SELECT): its lines parsed, the printers they
// name marked in a small catalogue, and the lines that name none shown as the screen shows
// them.
#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"
#include "screen/output.h"
#include "selection/by_name.h"
#include "support/answering_console.h"
#include "support/fresh_run.h"

namespace {

testsupport::AnsweringConsole console;

void start_afresh() {
  testsupport::fresh_run(console);
  add_vendor("Brightline");
  add_printer("Brightline Laser 300", "BL300.GPD");
  add_printer("Brightline Laser 600", "BL600.GPD");
  add_vendor("Caf\x82");
  add_printer("Caf\x82 1", "CAFE.GPD");
  add_vendor("Tessel");
  add_printer("Tessel T-100", "T100.GPD");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start_afresh();
  for (const NamedPrinter& entry : mark_named_printers(parse_named_printers(data, size)))
    win_printf("%s\n", unmatched_on_screen(entry).c_str());
  return 0;
}
