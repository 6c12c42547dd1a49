// Writing the destination library: header, index, control document, then every file of
// the file list, ordered by source volume so that each diskette is asked for once.
#pragma once

// Name under which the library is written in the destination directory until it is
// complete; the finished file then takes the destination's name in one step.
constexpr char kTempLibraryName[] = "ZRLNEW@.$$$";

// Writes dstlib_path from filedata_list. A write error removes what was written and ends
// the run with the status of the part that failed (7-11, 16); the destination that cannot
// be created ends it with 6.
void create_install_library();

// Links the file list through install_next from filedata.install_head: volume 1 and the
// old library's files, then those spanning 1 and 2, volume 2, and so on.
void install_ordering();
