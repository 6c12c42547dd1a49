// SPDX-License-Identifier: Apache-2.0
#include "base/state.h"

#include "screen/output.h"

namespace {

// A plain array, constant-initialised and never destroyed, so records may register before
// main and the exit routine may walk it after static objects are gone.
constexpr int kMaxRecords = 32;
StateRecord records[kMaxRecords];
int record_count = 0;

}  // namespace

bool state_register(const StateRecord& record) {
  // A fixed table: a new record past it is a mistake in the build, found by the first test.
  if (record_count == kMaxRecords) __builtin_trap();
  records[record_count++] = record;
  return true;
}

void reset_run_state() {
  screen_reset();
  for (int i = 0; i < record_count; ++i) records[i].reset();
}

void state_close_streams() {
  for (int i = 0; i < record_count; ++i)
    if (records[i].close_streams != nullptr) records[i].close_streams();
}
