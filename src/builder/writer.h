// Writing the destination library: header, index, control document, then every file of
// the file list, ordered by source volume so that each diskette is asked for once.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>

// Name under which the library is written in the destination directory until it is
// complete; the finished file then takes the destination's name in one step.
constexpr char kTempLibraryName[] = "ZRLNEW@.$$$";

// The library being written and the free-space line shown while writing it.
struct FreeSpaceLine {
  int64_t bytes = 0;
  std::chrono::steady_clock::time_point asked;
  bool known = false;
  int width = 0;  // of the text last shown over the frame
};
struct WriterState {
  FILE* destination = nullptr;  // open from its creation to the rename (or the clean-up)
  FreeSpaceLine free_line;
};
extern WriterState writer;

// Writes dstlib_path from filedata_list. A write error removes what was written and ends
// the run with the status of the part that failed (7-11, 16); the destination that cannot
// be created ends it with 6.
void create_install_library();

// Links the file list through install_next from filedata.install_head: volume 1 and the
// old library's files, then those spanning 1 and 2, volume 2, and so on.
void install_ordering();

// Compiles the file list of the marked printers and, unless a file is missing, writes the
// destination library (menu option 3 and the install-all form).
void install_selected();
