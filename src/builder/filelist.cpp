// SPDX-License-Identifier: Apache-2.0
#include "builder/filelist.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/windows.h"
#include "builder/existing.h"
#include "catalogue/catalogue.h"
#include "library/gpd.h"
#include "library/index.h"
#include "library/volume.h"
#include "pc/ascii.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

FileList filedata;

namespace {
[[maybe_unused]] const bool registered = state_register({[] {
                                                           filedata_list_free();
                                                           filedata = FileList{};
                                                         },
                                                         nullptr});
}  // namespace

namespace {

bool unsupported_driver(const char* file_name) {
  static const char kPrefix[] = "P999";
  for (int i = 0; i < 4; ++i) {
    if (ascii_upper(file_name[i]) != kPrefix[i]) return false;
  }
  return true;
}

// The file's item: the source library's, then, in update mode, the old library's.
const index_item* lookup(const char* name, bool* from_old) {
  *from_old = false;
  const index_item* item = find_source_item(name);
  if (item == nullptr && settings().update_run) {
    item = find_old_item(name);
    *from_old = item != nullptr;
  }
  // Mend: data at offset 0 would be the library's own header, so such an item holds no
  // file; taking it would also have the compile ask for further volumes without end.
  if (item != nullptr && item->data_offset == 0) {
    *from_old = false;
    return nullptr;
  }
  return item;
}

filedata_record* find_record(const char* name) {
  auto it = filedata.by_name.find(name);
  return it != filedata.by_name.end() ? it->second : nullptr;
}

filedata_record* new_record(const char* name) {
  filedata_record* r = &filedata.records.emplace_back();
  txt_copy(r->name, name, sizeof r->name);
  bool from_old = false;
  r->item = lookup(r->name, &from_old);
  if (from_old) r->vnumber = kOldLibraryVolume;
  filedata.by_name.emplace(r->name, r);
  return r;
}

// From the last record appended: only the width tables linked after it since are passed.
void append_at_end(filedata_record* r) {
  filedata_record** link =
      filedata.last != nullptr ? &filedata.last->next : &filedata.filedata_list;
  while (*link != nullptr) link = &(*link)->next;
  *link = r;
  filedata.last = r;
}

vendor_rec* vendor_of(const printer_rec* p) {
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next)
    if (v->number == p->vendor_number) return v;
  return nullptr;
}

const char* name_of(const vendor_rec* v) {
  return v != nullptr ? v->name : "";
}

// "Verifying file: %-12.12s   %s %s\n", composed rather than formatted: the compile shows
// one for every file and every repeated reference.
void verifying_line(const char* file, const vendor_rec* vendor, const printer_rec* printer) {
  char line[kPrintBufferSize];
  size_t n = 0;
  auto add = [&](const char* text, size_t length) {
    const size_t fit = length < sizeof line - 1 - n ? length : sizeof line - 1 - n;
    std::memcpy(line + n, text, fit);
    n += fit;
  };
  add("Verifying file: ", 16);
  const size_t name = strnlen(file, 12);
  add(file, name);
  add("            ", 12 - name);
  add("   ", 3);
  add(name_of(vendor), std::strlen(name_of(vendor)));
  add(" ", 1);
  add(printer->name, std::strlen(printer->name));
  add("\n", 1);
  line[n] = 0;
  attr_bright();
  win_print(line);
  attr_normal();
}

// Back to the column on the current row, the prompt blanked.
void blank_from(int col) {
  int row = cur_row();
  cur_goto(row, col);
  win_printf("%c", kBlankToEol);
  cur_goto(row, col);
}

void esc_prompt() {
  int col = cur_col();
  win_printf("Press [ESC] to cancel, any other key to continue.");
  filedata.last_key = key_wait(KeyWait::kAcknowledge);
  blank_from(col);
}

void set_volume(filedata_record* r, const char* caller) {
  if (!settings().update_run) {
    r->vnumber = static_cast<int16_t>(
        compute_source_volume(r->item->data_offset, r->item->data_length, caller));
  } else if (r->vnumber != kOldLibraryVolume) {
    r->vnumber = 1;
  }
}

const char* ref_problem(GpdRefStatus status) {
  switch (status) {
    case GpdRefStatus::kRecordOutside:
      return "name record outside the file";
    case GpdRefStatus::kNameTruncated:
      return "name runs past the end of the file";
    case GpdRefStatus::kNameEmpty:
      return "empty name";
    case GpdRefStatus::kNameTooLong:
      return "name longer than 12 characters";
    case GpdRefStatus::kOk:
      break;
  }
  return "";
}

// Bytes of a GPD file read first; its reference table usually lies within them.
constexpr uint32_t kFirstGpdRead = 4096;

// The GPD file's width-table references, reading into the transfer buffer only as far into
// the file as its table needs, when the file lies wholly in the file open for it; false
// when it does not (or a read fails), and the file is to be fetched whole, with the disk
// prompts and the report of a file cut short that the fetch has.
bool width_refs_in_place(const filedata_record* r, GpdWidthRefs* refs) {
  const size_t size = r->item->data_length;
  std::vector<uint8_t>& buf = transfer.buffer;
  size_t have = 0;
  size_t need = kFirstGpdRead;
  do {
    // Whole pages, since the host reads those anyway.
    size_t upto = (need + kFirstGpdRead - 1) / kFirstGpdRead * kFirstGpdRead;
    if (upto > size) upto = size;
    if (buf.size() < upto) buf.resize(upto);
    if (!read_item_part(r->item, r->vnumber, static_cast<uint32_t>(have), buf.data() + have,
                        static_cast<uint32_t>(upto - have)))
      return false;
    have = upto;
    transfer.length = static_cast<uint32_t>(have);
    need = gpd_width_refs_partial(buf.data(), have, size, refs);
  } while (need != 0);
  return true;
}

void note_missing(const char* name) {
  filedata.missing_files = true;
  if (filedata.missing_names.insert(name).second) filedata.missing_in_order.emplace_back(name);
}

void reference_skipped(const char* gpd, const char* what) {
  attr_reverse();
  win_printf("%s WIDTH TABLE REFERENCE SKIPPED: %s\n", gpd, what);
  attr_normal();
  beep();
}

}  // namespace

void filedata_list_free() {
  filedata.by_name.clear();
  filedata.records.clear();
  filedata.filedata_list = nullptr;
  filedata.last = nullptr;
  filedata.install_head = nullptr;
  filedata.file_count = 0;
}

int update_printer_vnumbers() {
  int result = 1;
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
    if (!p->is_marked()) {
      if (p->vnumber != kOldLibraryVolume) p->vnumber = 0;
      continue;
    }
    bool from_old = false;
    const index_item* item = lookup(p->file_name, &from_old);
    if (item == nullptr) {
      if (unsupported_driver(p->file_name)) {
        p->vnumber = 1;
      } else {
        p->vnumber = -1;
        result = -1;
      }
    } else if (from_old) {
      p->vnumber = kOldLibraryVolume;
    } else if (!settings().update_run) {
      p->vnumber = static_cast<int16_t>(
          compute_source_volume(item->data_offset, item->data_length, "update_printer_vnumbers()"));
    } else {
      p->vnumber = 1;
    }
    if (p->vnumber == 0 && result == 1) result = 0;
  }
  return result;
}

int link_gpd_wtablenames(filedata_record* tail, vendor_rec* vendor, printer_rec* printer) {
  return link_gpd_wtablenames(tail, gpd_width_refs(transfer.buffer.data(), transfer.length), vendor,
                              printer);
}

int link_gpd_wtablenames(filedata_record* tail, const GpdWidthRefs& refs, vendor_rec* vendor,
                         printer_rec* printer) {
  int count = 0;
  const char* gpd = tail->name;
  // Mend: a table the file cannot hold is reported and its references outside the file
  // skipped, never read out of bounds.
  if (refs.status == GpdTableStatus::kTableOutside) {
    reference_skipped(gpd, "table outside the file");
  } else if (refs.status == GpdTableStatus::kTableTruncated) {
    reference_skipped(gpd, "table runs past the end of the file");
  }
  for (const GpdWidthRef& ref : refs.refs) {
    if (ref.status != GpdRefStatus::kOk) {
      // Mend: a name that cannot be a DOS file name, or lies outside the file, is skipped.
      reference_skipped(gpd, ref_problem(ref.status));
      continue;
    }
    const char* w = ref.name.c_str();
    if (find_record(w) != nullptr) {
      verifying_line(w, vendor, printer);
      ++filedata.reference_count;
      continue;
    }
    filedata_record* r = new_record(w);
    r->next = tail->next;
    tail->next = r;
    if (r->item == nullptr) {
      attr_reverse();
      win_printf("%s FILE NOT IN SOURCE LIBRARY (%s %s)\n", w, name_of(vendor), printer->name);
      attr_normal();
      note_missing(w);
      ++filedata.reference_count;
      beep();
      esc_prompt();
      if (filedata.last_key == kKeyEsc) return count;
      continue;
    }
    tail = r;
    verifying_line(w, vendor, printer);
    set_volume(r, "link_gpd_wtablenames()");
    r->state = FileState::kVerified;
    ++count;
  }
  return count;
}

int get_pwt_files(vendor_rec* vendor, printer_rec* printer) {
  const char* n = printer->file_name;
  if (find_record(n) != nullptr) {
    verifying_line(n, vendor, printer);
    ++filedata.reference_count;
    return 0;
  }
  bool first = filedata.filedata_list == nullptr;
  filedata_record* r = new_record(n);
  append_at_end(r);
  if (r->item == nullptr) {
    attr_reverse();
    if (first) {
      win_printf("%s (FILE NOT IN SOURCE LIBRARY)\n", n);
    } else {
      win_printf("%s (FILE NOT IN SOURCE LIBRARY) %s %s\n", n, name_of(vendor), printer->name);
    }
    attr_normal();
    note_missing(n);
    ++filedata.reference_count;
    beep();
    esc_prompt();
    return 0;
  }
  verifying_line(n, vendor, printer);
  set_volume(r, first ? "get_pwt_files(1)" : "get_pwt_files(2)");
  r->state = FileState::kVerified;
  GpdWidthRefs refs;
  if (!width_refs_in_place(r, &refs)) {
    // The length fetched, so that a failed fetch leaves no earlier file's bytes to parse.
    transfer.length = fetch_file_data(r->item, r->vnumber);
    refs = gpd_width_refs(transfer.buffer.data(), transfer.length);
  }
  return 1 + link_gpd_wtablenames(r, refs, vendor, printer);
}

namespace {

bool a_volume_unknown() {
  for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    if (p->is_marked() && p->vnumber == 0) return true;
  return false;
}

// The volumes of the marked printers' driver files, asking for further disks while some
// are not known yet. A driver file in no library (vnumber -1, compiled after volume 1)
// stops none of the others from being compiled: every file missing is then found and
// named, the width tables of the driver files that are there included.
void resolve_printer_volumes() {
  mount_volume(1, "build_filedata_list()");
  int resolved = update_printer_vnumbers();
  while (resolved == 0 || (resolved == -1 && a_volume_unknown())) {
    mount_next_volume("build_filedata_list()");
    resolved = update_printer_vnumbers();
  }
  if (resolved == -1) filedata.missing_files = true;
}

void printer_not_supported(printer_rec* p, const vendor_rec* vendor) {
  attr_reverse();
  win_printf(" PRINTER NOT SUPPORTED: (%s %s) dropped by install. \n", name_of(vendor), p->name);
  attr_normal();
  p->set_mark(PrinterMark::kUnsupported);
  p->vnumber = 0;
  beep();
  int col = cur_col();
  win_printf("Press any key to continue.");
  key_wait(KeyWait::kAcknowledge);
  blank_from(col);
}

void driver_file_missing(printer_rec* p, const vendor_rec* vendor) {
  attr_reverse();
  win_printf("%s FILE NOT IN SOURCE LIBRARY (%s %s)\n", p->file_name, name_of(vendor), p->name);
  attr_normal();
  p->set_mark(PrinterMark::kFileMissing);
  note_missing(p->file_name);
}

// The marked printers whose driver file lies on volume v (or in the old library): their
// files join the list. false when ESC cancelled the compile.
bool compile_volume(int v) {
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
    if (!p->is_marked()) continue;
    if (p->vnumber != v && p->vnumber != kOldLibraryVolume) continue;
    catalogue.current_printer = p;
    vendor_rec* vendor = vendor_of(p);
    catalogue.current_vendor = vendor;
    bool from_old = false;
    if (lookup(p->file_name, &from_old) != nullptr) {
      filedata.file_count += get_pwt_files(vendor, p);
      if (filedata.last_key == kKeyEsc) return false;
    } else if (unsupported_driver(p->file_name)) {
      printer_not_supported(p, vendor);
    } else {
      driver_file_missing(p, vendor);
    }
  }
  return true;
}

void report_compile() {
  if (!filedata.missing_files) {
    win_printf("Total files in FLIB = %d\n\n", filedata.file_count);
    if (settings().debug_level == 1) {
      attr_bright();
      win_printf("DEBUG PAUSE: press any key to continue...\n");
      attr_normal();
      beep();
      key_wait(KeyWait::kAcknowledge);
    }
    return;
  }
  attr_reverse();
  win_printf("Can't install selected drivers due to missing files:\n");
  attr_normal();
  for (const std::string& name : filedata.missing_in_order) win_printf("  %s\n", name.c_str());
  beep();
  win_printf("Press any key to continue.");
  key_wait(KeyWait::kAcknowledge);
  win_close(kWinWork);
}

}  // namespace

void build_filedata_list() {
  txt_copy(work_title, "Compiling driver file list", sizeof work_title);
  win_open(kWinWork);
  win_clear(kWinWork);
  filedata.missing_files = false;
  filedata.no_image_room = false;
  filedata.missing_names.clear();
  filedata.missing_in_order.clear();
  filedata.reference_count = 0;
  vendor_rec* saved_vendor = catalogue.current_vendor;
  printer_rec* saved_printer = catalogue.current_printer;

  // Mend: with no old library open (none at start-up, or one that could not be merged)
  // nothing can come from it, so no image is needed and the install is not refused.
  // A dry run makes no image, so it needs no room for one; nor does a run that may find its
  // library up to date (DRVSET_IF_CHANGED), which reads the installed library itself.
  if (settings().update_run && old_library_stream() != nullptr && !settings().dry_run &&
      !settings().keep_unchanged && temp_file_preparation() == ExistingStep::kStop) {
    filedata.no_image_room = true;
    win_close(kWinWork);
    return;
  }
  filedata_list_free();
  reread_file_sizes();
  resolve_printer_volumes();
  int v = 1;
  filedata.last_key = 0;
  // Volume by volume, so that each GPD file is fetched while its diskette is in.
  while (v <= volumes.VDISK_COUNT && compile_volume(v)) v = next_in_volume_order(v);
  report_compile();
  filedata.reference_total = filedata.reference_count + filedata.file_count;
  catalogue.current_vendor = saved_vendor;
  catalogue.current_printer = saved_printer;
}
