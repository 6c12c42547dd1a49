// SPDX-License-Identifier: Apache-2.0
// Run-wide state. The program is one process with one run, so each area keeps its state
// in records of its own; every such record is registered here, which makes all of them
// reachable from one place: one reset starts a run afresh (the tests and fuzz targets), and
// the exit routine closes the streams they hold.
#pragma once

struct StateRecord {
  // Back to the state at process start, releasing what the record owns (streams closed).
  // Each reset must stand alone: they run in the order the records registered, which is the
  // order of static initialisation across files, and C++ leaves that open. So a reset reads
  // no other record and relies on none being reset before or after it; it may set another
  // record only to what that one's own reset gives it (discarding the library file forgets
  // its name in the run's progress).
  void (*reset)();
  // Closes the streams the record holds and forgets them; null when it holds none.
  void (*close_streams)();
};

// Registers a record; called once per record from its area's static initialisation, so a
// record is registered whenever its area is linked in. Returns true, for that initialiser.
bool state_register(const StateRecord& record);

// The whole run afresh: the screen library's state (cells, keys, windows), then every
// registered record in no order to rely on. The console and the drive table stay as they
// are.
void reset_run_state();

// Closes every stream a registered record holds (the exit routine).
void state_close_streams();
