// SPDX-License-Identifier: Apache-2.0
// A dry run: what installing the marked printers would do, found the way an install finds
// it (the file-list compile, the install order, the bytes it would write against the
// installed library) without writing anything. The plan goes to standard output once the
// run ends.
#pragma once

#include "base/exit.h"

// Compiles the file list of the marked printers and plans their library: the printers, the
// files with their sizes and volumes, the library's size and what would become of the
// installed library. kUpToDate when a run would leave the installed library as it is,
// kPlanWouldWrite when it would write one, kPlanCannotInstall when it would write none
// because the install cannot go ahead.
ExitCode plan_install();
