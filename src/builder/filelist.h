// SPDX-License-Identifier: Apache-2.0
// The driver file list: the distinct files a new library must hold, compiled from the
// marked printers, their GPD files and the width tables those name.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct GpdWidthRefs;
struct index_item;
struct vendor_rec;
struct printer_rec;

// Where a record is on its way into the library.
enum class FileState : uint16_t {
  kCreated = 0,   // listed
  kVerified = 1,  // found in a library and its width tables linked
  kPlaced = 2,    // given its place in the install order
  kWritten = 0,   // in the library: back where it started, ready for another install
};

struct filedata_record {
  filedata_record* next = nullptr;          // compile order: as first met
  filedata_record* install_next = nullptr;  // install order, set by the writer
  char name[13] = {};
  const index_item* item = nullptr;  // in the source or the old library index; null: in neither
  int16_t vnumber = 0;               // k, -k (runs on to k+1), kOldLibraryVolume, 0 unknown
  FileState state = FileState::kCreated;
};

struct FileList {
  std::deque<filedata_record> records;  // every record, owned here; the lists link them
  filedata_record* filedata_list = nullptr;
  filedata_record* install_head = nullptr;
  int file_count = 0;
  // Repeated references and references to missing files; with the file count it sizes the
  // control document.
  int reference_count = 0;
  int reference_total = 0;
  // Set when a needed file is in no library: nothing may be installed while it is set.
  bool missing_files = false;
  // Set when update mode's temporary image cannot be prepared (no room for it, or its
  // directory unusable): nothing may be installed while it is set either.
  bool no_image_room = false;
  // The names of the needed files that are in no library, each once, in the order met.
  std::unordered_set<std::string> missing_names;
  std::vector<std::string> missing_in_order;
  uint16_t last_key = 0;  // of the last ESC prompt; ESC ends the compile
  // The records by name, so that thousands of printers sharing files are not each compared
  // with the whole list.
  std::unordered_map<std::string, filedata_record*> by_name;
  // A record at or near the end, where appending starts to look for it.
  filedata_record* last = nullptr;
};

extern FileList filedata;

// Compiles filedata_list from the marks, volume by volume. Leaves window 8 open for the
// writer when nothing is missing; closes it otherwise.
void build_filedata_list();
// Gives every marked printer the volume of its driver file: 1 all resolved, -1 a driver
// file is in no library, 0 a driver file's volume is not known yet.
int update_printer_vnumbers();
// Adds the printer's GPD file and its new width tables; the number of files added.
int get_pwt_files(vendor_rec* vendor, printer_rec* printer);
// Adds the width tables that the GPD file in the transfer buffer names, after tail; the
// number added.
int link_gpd_wtablenames(filedata_record* tail, vendor_rec* vendor, printer_rec* printer);
// The same for the references read from the GPD file tail names.
int link_gpd_wtablenames(filedata_record* tail, const GpdWidthRefs& refs, vendor_rec* vendor,
                         printer_rec* printer);

// Releases every record (also done by each compile).
void filedata_list_free();
