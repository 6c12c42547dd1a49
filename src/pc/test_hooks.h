// SPDX-License-Identifier: Apache-2.0
// What tests ask of the file layer: a host that pretends (no room, no second names, no
// unnamed files) and a drive table read again. Only tests include this, and the files of
// pc/ that honour it; each pretence lasts until it is ended.
#pragma once
#include <cstdint>

namespace pc {

// Every free-space query answers bytes; a negative value ends the pretence.
void dos_fake_free_space(int64_t bytes);
// The host is taken for one whose file systems keep no second names (hard links).
void dos_fake_no_hard_links(bool none);
// The host is taken for one whose file systems keep no unnamed files.
void dos_fake_no_unnamed_files(bool no_unnamed);
// Re-reads DRVSET_DRIVES.
void dos_reload_drives();

}  // namespace pc
