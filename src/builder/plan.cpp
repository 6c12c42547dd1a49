// SPDX-License-Identifier: Apache-2.0
#include "builder/plan.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/settings.h"
#include "base/windows.h"
#include "builder/changes.h"
#include "builder/document.h"
#include "builder/filelist.h"
#include "builder/install_plan.h"
#include "builder/library_file.h"
#include "catalogue/catalogue.h"
#include "library/format.h"
#include "library/index.h"
#include "library/volume.h"
#include "pc/drives.h"
#include "pc/locale.h"
#include "pc/machine.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"
#include "selection/marking.h"

namespace {

// Names from the catalogue in the user's encoding; the destination as it was typed.
std::string user(const char* cp437) {
  return pc::cp437_text_for_user(cp437);
}

std::string commas(uint64_t value) {
  char text[40];
  return txt_commas(text, sizeof text, static_cast<int64_t>(value));
}

std::string where(const filedata_record* r) {
  if (r->vnumber == kOldLibraryVolume) return "installed library";
  if (r->vnumber < 0)
    return "volumes " + std::to_string(-r->vnumber) + "-" + std::to_string(-r->vnumber + 1);
  return "volume " + std::to_string(r->vnumber);
}

// The printers the library's control document would list, as DRVSET_SELECT names them, and
// those the compile left out.
void list_printers(std::string* out) {
  std::string lines, dropped;
  int count = 0, dropped_count = 0;
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next) {
    if (!v->is_marked()) continue;
    for (printer_rec* p = find_first_printer(v->number);
         p != nullptr && p->vendor_number == v->number; p = p->next) {
      const std::string line =
          "  " + user(v->name) + "\t" + user(p->name) + "\t" + user(p->file_name) + "\n";
      if (p->mark() == PrinterMark::kUnsupported) {
        dropped += line;
        ++dropped_count;
      }
      if (!p->is_marked()) continue;
      lines += line;
      ++count;
    }
  }
  *out += "Printers: " + std::to_string(count) + "\n" + lines;
  if (!dropped.empty())
    *out += "Not supported, left out: " + std::to_string(dropped_count) + "\n" + dropped;
}

// What the run would do to the installed library's printers, in the lines of the printer
// list: a record that names no printer of the catalogue has an empty vendor field.
void list_printer_changes(std::string* out) {
  const PrinterChanges changes = printer_changes();
  if (!changes.known) {
    *out +=
        "Installed printers: unknown, as the installed library's index or control "
        "document cannot be read\n";
    return;
  }
  auto section = [out](const char* title, const std::vector<ChangedPrinter>& printers) {
    *out += std::string(title) + std::to_string(printers.size()) + "\n";
    for (const ChangedPrinter& p : printers)
      *out += "  " + user(p.vendor.c_str()) + "\t" + user(p.printer.c_str()) + "\t" +
              user(p.file.c_str()) + "\n";
  };
  section("Printers removed: ", changes.removed);
  section("Printers added: ", changes.added);
}

void list_missing(std::string* out) {
  for (const filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next)
    if (r->item == nullptr) *out += "  missing: " + user(r->name) + "\n";
  for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    if (p->mark() == PrinterMark::kFileMissing)
      *out += "  missing: " + user(p->file_name) + " (" + user(p->name) + ")\n";
}

// The comparison's bytes are read straight into the library file's staging buffer, as an
// install reads them, and compared from there on the writer's thread.
class ComparisonSink final : public ItemSink {
 public:
  explicit ComparisonSink(LibraryFile* to) : to_(to) {}
  uint8_t* room(uint32_t want, uint32_t* size) override {
    uint8_t* at = nullptr;
    size_t fit = 0;
    if (to_->room(want, &at, &fit) == LibraryFile::Room::kNoMemory) end_run(ExitCode::kOutOfMemory);
    *size = static_cast<uint32_t>(fit);
    return at;
  }
  bool filled(uint32_t n) override { return to_->filled(n) && !to_->differs(); }
  bool take(FILE* in, int64_t from, uint32_t n) override { return to_->take_range(in, from, n); }

 private:
  LibraryFile* to_;
};

// Whether the installed library holds byte for byte what a run would write: the sizes
// first, then the bytes, read no further than the first that differs, and a file taken from
// the installed library for the place it has there not read at all. Nothing is written.
bool same_as_installed(uint64_t size) {
  LibraryFile compare;
  if (compare.compare_first(settings().dstlib_path, size, nullptr) == LibraryFile::Room::kNoMemory)
    end_run(ExitCode::kOutOfMemory);
  const std::vector<uint8_t> head = library_head(control_document.size);
  if (compare.write(head.data(), head.size()) == LibraryFile::Written::kNoMemory ||
      compare.write(control_document.buffer.get(), static_cast<size_t>(control_document.size)) ==
          LibraryFile::Written::kNoMemory)
    end_run(ExitCode::kOutOfMemory);
  ComparisonSink sink(&compare);
  for (filedata_record* r = filedata.install_head; r != nullptr && !compare.differs();
       r = r->install_next) {
    if (r->vnumber == kOldLibraryVolume &&
        compare.pass_over(old_library_stream(), r->item->data_offset, r->item->data_length))
      continue;
    const uint32_t got = read_item_data(r->item, r->vnumber, r->name, &sink);
    // A file the source cannot give whole would stop the install.
    if (got < r->item->data_length && !compare.differs()) return false;
  }
  const bool same = compare.same_as_installed();
  // A dry run says what a run would do: one that cannot read the installed library ends so.
  if (compare.source_read_error() != 0) source_library_not_read(compare.source_read_error());
  if (compare.comparison_error() != 0) installed_library_not_read(compare.comparison_error());
  return same;
}

ExitCode finish(std::string* out, ExitCode code, const std::string& outcome) {
  *out += "Outcome: " + outcome + "\n";
  pc::set_exit_report(*out);
  return code;
}

}  // namespace

ExitCode plan_install() {
  build_filedata_list();
  std::string plan_text =
      "Dry run: nothing was written.\nLibrary: " + pc::visible_text(settings().dstlib_path) + "\n";
  if (filedata.missing_files) {
    plan_text += "Files missing from the source library:\n";
    list_missing(&plan_text);
    return finish(&plan_text, ExitCode::kPlanCannotInstall,
                  "a run would install nothing, as files are missing");
  }
  if (filedata.file_count == 0) {
    plan_text += "Printers: 0\n";
    return finish(&plan_text, ExitCode::kPlanCannotInstall,
                  "a run would install nothing, as nothing has been selected");
  }
  build_control_document();
  win_close(kWinWork);
  list_printers(&plan_text);
  list_printer_changes(&plan_text);
  resolve_volumes("create_install_library(1)");
  install_ordering();
  const PlanSize plan = plan_size(control_document.size);
  plan_text += "Files: " + std::to_string(plan.files) + ", in the order they are written\n";
  char line[200];
  for (const filedata_record* r = filedata.install_head; r != nullptr; r = r->install_next) {
    std::snprintf(line, sizeof line, "  %-12s %14s bytes  %s\n", user(r->name).c_str(),
                  commas(r->item->data_length).c_str(), where(r).c_str());
    plan_text += line;
  }
  plan_text += "Size: " + commas(plan.bytes) + " bytes (header, index of " +
               std::to_string(plan.files + 1) + " items, control document of " +
               commas(static_cast<uint64_t>(control_document.size)) + " bytes, " +
               std::to_string(plan.files) + " files)\n";
  if (plan.too_many_files || plan.too_large) {
    return finish(&plan_text, ExitCode::kPlanCannotInstall,
                  plan.too_many_files
                      ? "a run would install nothing: too many files for one library"
                      : "a run would install nothing: the library would be too large");
  }
  int64_t installed = 0;
  const pc::Look look = pc::dos_look(settings().dstlib_path, &installed);
  if (look == pc::Look::kFailed) installed_library_not_read(errno);
  if (look != pc::Look::kFile) {
    plan_text += "Installed library: none; a run creates it\n";
    return finish(&plan_text, ExitCode::kPlanWouldWrite, "a run would write the library");
  }
  const bool same = same_as_installed(plan.bytes);
  plan_text += "Installed library: " + commas(static_cast<uint64_t>(installed)) + " bytes, ";
  if (same && settings().keep_unchanged) {
    plan_text += "byte for byte what a run would write; a run leaves it as it is\n";
    return finish(&plan_text, ExitCode::kUpToDate, "already up to date");
  }
  if (same) {
    plan_text +=
        "byte for byte what a run would write; a run writes it again all the same "
        "(DRVSET_IF_CHANGED=1 leaves it)\n";
  } else {
    plan_text +=
        "not what a run would write; a run replaces it (the old one is deleted, no .BAK is "
        "kept)\n";
  }
  return finish(&plan_text, ExitCode::kPlanWouldWrite, "a run would write the library");
}
