// SPDX-License-Identifier: Apache-2.0
#include "builder/writer.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "builder/changes.h"
#include "builder/document.h"
#include "builder/existing.h"
#include "builder/filelist.h"
#include "library/format.h"
#include "library/index.h"
#include "library/volume.h"
#include "pc/disk.h"
#include "pc/files.h"
#include "pc/lock.h"
#include "pc/machine.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"
#include "selection/marking.h"

WriterState writer;

namespace {

[[maybe_unused]] const bool registered = state_register({[] {
                                                           writer.file.discard();
                                                           writer.lock.release();
                                                           writer.free_line = FreeSpaceLine{};
                                                         },
                                                         [] {
                                                           writer.file.discard();
                                                           writer.lock.release();
                                                         }});

// Below this much room a failed driver file write is taken for a full disk.
constexpr int64_t kDiskFullMark = 20480;

int64_t destination_free() {
  // The directory, which exists throughout; the library itself may not yet.
  return pc::dos_free_space(settings().dstpath);
}

// Whether the screen shows the text at the row and column, in the current attribute.
bool shows_at(int row, int col, const char* text, int width) {
  for (int i = 0; i < width; ++i) {
    if (scr_char_at(row, col + i) != static_cast<uint8_t>(text[i]) ||
        scr_attr_at(row, col + i) != out.attr)
      return false;
  }
  return true;
}

// Shown after every write. The drive is asked again only when some 50 ms have passed, as
// asking costs more than writing a small part; the line is drawn only when the screen does
// not show it already, and the clock a few times a second: thousands of small files would
// otherwise spend more on drawing than on copying.
void show_free_space() {
  auto now = std::chrono::steady_clock::now();
  if (!writer.free_line.known || now - writer.free_line.asked >= std::chrono::milliseconds(50)) {
    writer.free_line.bytes = destination_free();
    writer.free_line.asked = now;
    writer.free_line.known = true;
  }
  FreeSpaceLine& f = writer.free_line;
  if (f.line_bytes != f.bytes || f.line[0] == 0) {
    char text[40];
    std::snprintf(f.line, sizeof f.line, " Freespace: %s ", txt_commas(text, sizeof text, f.bytes));
    f.line_bytes = f.bytes;
  }
  const char* line = f.line;
  const int width = static_cast<int>(std::strlen(line));
  if (!shows_at(3, 40, line, width)) scr_printf_at(3, 40, "%s", line);
  // Mend: after a figure shorter than the last one, the frame is drawn again where the
  // last one's digits stood, which would otherwise read on ("Freespace: 0 ,384").
  if (width < writer.free_line.width) {
    uint8_t saved = out.attr;
    attr_set(scr_attr_at(3, 78));
    std::string frame(static_cast<size_t>(writer.free_line.width - width),
                      static_cast<char>(scr_char_at(3, 78)));
    scr_printf_at(3, 40 + width, "%s", frame.c_str());
    attr_set(saved);
  }
  writer.free_line.width = width;
  if (now - writer.free_line.clock_shown >= std::chrono::milliseconds(200)) {
    clock_show();
    writer.free_line.clock_shown = now;
  }
}

// The host's words for a failure, which the screen, the log and the outcome line name
// rather than guess at.
std::string error_text(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

// Ends a run whose library could not be written whole: what failed and the host's error,
// on the screen, on standard error and in the outcome line. The previous library stays.
[[noreturn]] void library_not_created(const std::string& what, const std::string& why,
                                      bool disk_full, ExitCode status) {
  attr_bright();
  win_printf("\n%s: aborting library creation.\n", what.c_str());
  attr_normal();
  win_printf("%s.\n", why.c_str());
  writer.file.discard();
  outcome.error = why;
  outcome.disk_full = disk_full;
  const std::string reason = "drvset: " + what + ": library not created: " + why;
  win_printf("\t\tPress any key to continue...");
  tone(2000, 9);
  key_wait(KeyWait::kAcknowledge);
  region_full();
  region_clear();
  end_run(status, reason.c_str());
}

bool is_disk_full(int error) {
  return error == ENOSPC || error == EDQUOT;
}

[[noreturn]] void write_failed(const char* label, ExitCode status) {
  const int error = writer.file.error();
  library_not_created(std::string("DOS ERROR on ") + label + " write", error_text(error),
                      is_disk_full(error), status);
}

// Parts before the driver files are flushed as they are written, so that a failure is
// named after the part whose bytes did not reach the disk.
void write_part(const void* bytes, size_t size, bool flush, const char* label, ExitCode status) {
  if (writer.file.write(bytes, size) == LibraryFile::Written::kNoMemory)
    end_run(ExitCode::kOutOfMemory);
  if (flush) writer.file.flush();
  show_free_space();
  if (writer.file.failed()) write_failed(label, status);
}

// The library file as where a copy puts its bytes: they are read straight into its
// staging buffer.
class LibrarySink final : public ItemSink {
 public:
  uint8_t* room(uint32_t want, uint32_t* size) override {
    uint8_t* at = nullptr;
    size_t fit = 0;
    if (writer.file.room(want, &at, &fit) == LibraryFile::Room::kNoMemory)
      end_run(ExitCode::kOutOfMemory);
    *size = static_cast<uint32_t>(fit);
    return at;
  }
  bool filled(uint32_t n) override { return writer.file.filled(n); }
  bool take(FILE* in, int64_t from, uint32_t n) override {
    return writer.file.take_range(in, from, n);
  }
};

// Copies a file from its library to the destination in pieces, so that no file, however
// long, is held whole.
void copy_file(const filedata_record* r) {
  // Compared with the installed library, a file taken from it for the very place it has
  // there cannot differ: it is passed over unread.
  if (r->vnumber == kOldLibraryVolume &&
      writer.file.pass_over(old_library_stream(), r->item->data_offset, r->item->data_length))
    return;
  LibrarySink sink;
  errno = 0;
  const uint32_t done = read_item_data(r->item, r->vnumber, r->name, &sink);
  // A file the source could not give whole is never installed as if it were: the library
  // is not created (the previous one stays), rather than holding a damaged driver. That is
  // a read, and is told as one: the host's error, or a library that ends before the file.
  if (done < r->item->data_length && !writer.file.failed()) {
    const int error = last_item_read_error();
    const bool from_old = r->vnumber == kOldLibraryVolume && settings().update_run;
    const std::string what = std::string(from_old ? "INSTALLED LIBRARY" : "SOURCE LIBRARY") +
                             " NOT READ WHOLE (" + r->name + ", " + std::to_string(done) + " of " +
                             std::to_string(r->item->data_length) + " bytes)";
    library_not_created(what,
                        error != 0 ? error_text(error) : "The library ends before the file does",
                        false, ExitCode::kDriverFileWrite);
  }
}

constexpr char kCannotOpen[] = "ERROR OPENING DESTINATION FILE:";

// The end of a run whose destination cannot be had: the label and the name of the file in
// the way, and why, also on standard error, where it stays once the screen is cleared.
[[noreturn]] void cannot_create(const char* label, const std::string& name,
                                const std::string& why) {
  print_labelled_name(label, name.c_str());
  if (!why.empty()) win_printf("%s\n", why.c_str());
  std::string reason = std::string("drvset: ") + label + " " + name;
  if (!why.empty()) reason += "\n" + why;
  beep();
  win_close_all();
  src_stream_close();
  close_old_library_stream();
  cur_place(23, 1);
  end_run(ExitCode::kCannotCreate, reason.c_str());
}

std::string host_reason(int error) {
  return std::string(std::strerror(error)) + ".";
}

// The same for a failure the host gave a reason for, which the outcome line names too.
[[noreturn]] void cannot_create_for(const char* label, const std::string& name, int error) {
  outcome.error = std::strerror(error);
  cannot_create(label, name, host_reason(error));
}

constexpr char kInTheWay[] =
    "Something of that name is in the way; it was left as it is.\nRemove it and run again.";

// One run at a time writes in the destination directory; any other finds it taken before
// it has touched anything there, and ends.
void claim_destination() {
  // The lock, the temporary names and the renames are those of dstpath's directory: a name
  // that reaches into another directory would take its place there unguarded.
  if (std::strpbrk(settings().dstlib, "/\\") != nullptr)
    cannot_create(kCannotOpen, settings().dstlib_path,
                  "The library's name holds a directory; give the directory as dstpath.");
  const std::string lock_file = std::string(settings().dstpath) + kWriterLockName;
  switch (writer.lock.take(lock_file.c_str())) {
    case pc::DosLock::Result::kTaken:
      return;
    case pc::DosLock::Result::kBusy:
      cannot_create("ANOTHER RUN IS WRITING A LIBRARY IN:",
                    settings().dstpath[0] != 0 ? settings().dstpath : "the current directory",
                    "Nothing was changed; run again once it has ended.");
    case pc::DosLock::Result::kNameTaken:
      cannot_create("CANNOT LOCK THE DESTINATION:", lock_file, kInTheWay);
    case pc::DosLock::Result::kFailed: {
      const int error = errno;
      // A directory that is not there or takes no files: the library cannot be created
      // there either.
      if (error == ENOENT || error == ENOTDIR || error == EACCES || error == EROFS)
        cannot_create_for(kCannotOpen, settings().dstlib_path, error);
      cannot_create_for("CANNOT LOCK THE DESTINATION:", lock_file, error);
    }
  }
}

// A library the format cannot index (more items than the 16-bit index length holds, or
// offsets beyond 32 bits) is refused before anything is touched.
bool fits_the_format() {
  const PlanSize plan = plan_size(control_document.size);
  if (!plan.too_many_files && !plan.too_large) return true;
  attr_bright();
  if (plan.too_many_files) {
    win_printf("\nToo many files for one library: %d (at most %d)\n", plan.files,
               kMaxIndexItems - 1);
  } else {
    win_printf("\nLibrary too large: %llu bytes (at most %llu)\n",
               static_cast<unsigned long long>(plan.bytes),
               static_cast<unsigned long long>(UINT32_MAX));
  }
  attr_normal();
  beep();
  win_printf("Press any key to continue.");
  key_wait(KeyWait::kAcknowledge);
  return false;
}

void nothing_selected() {
  win_printf("\n\n\n\n\n");
  win_center("Nothing has been selected:\n");
  win_center("Press any key...");
  key_wait(KeyWait::kAcknowledge);
}

// The lock is held, so a plain file or a link at the temporary name is no other run's: it
// is what a run that was stopped left there (a power cut, a kill), and would otherwise
// stop every run after it. Said where the user looks and, in a batch run, in the log.
void clear_temporary_name() {
  // The installed library's second name, left by a run stopped while the new library took
  // its place: the library has its own name (the old one or the new one) all the same.
  char second[260];
  old_library_second_name(second, sizeof second);
  switch (pc::dos_remove_plain(second)) {
    case pc::PlainRemoved::kNothingThere:
      break;
    case pc::PlainRemoved::kRemoved:
      win_printf("Removed what a stopped run left: %s\n", second);
      break;
    case pc::PlainRemoved::kNotPlain:
      cannot_create(kCannotOpen, second, kInTheWay);
    case pc::PlainRemoved::kFailed:
      cannot_create_for(kCannotOpen, second, errno);
  }
  const std::string temp = LibraryFile::temp_name(settings().dstpath, settings().dstlib);
  switch (LibraryFile::remove_leftover(settings().dstpath, settings().dstlib)) {
    case LibraryFile::Leftover::kNone:
      return;
    case LibraryFile::Leftover::kRemoved:
      // A batch run's log has the line as the window shows it.
      win_printf("Removed what a stopped run left: ");
      win_print_host(temp.c_str());
      win_printf("\n");
      return;
    case LibraryFile::Leftover::kNameTaken:
      cannot_create(kCannotOpen, temp, kInTheWay);
    case LibraryFile::Leftover::kFailed:
      cannot_create_for(kCannotOpen, temp, errno);
  }
}

void create_destination_file() {
  clear_temporary_name();
  switch (writer.file.open_file(settings().dstpath, settings().dstlib)) {
    case LibraryFile::Created::kYes:
      return;
    case LibraryFile::Created::kNameTaken:
      cannot_create(kCannotOpen, LibraryFile::temp_name(settings().dstpath, settings().dstlib),
                    kInTheWay);
    case LibraryFile::Created::kNo:
      cannot_create_for(kCannotOpen, settings().dstlib_path, errno);
  }
}

// Mend: written under a temporary name beside the destination and renamed over it only
// when complete and on the disk, so no failure leaves a half-written library and with
// option 2 the old library survives a failed install.
void open_destination(const PlanSize& plan) {
  win_printf("Opening output file: ");
  win_print_host(settings().dstlib_path);
  win_printf("\n");
  writer.free_line.known = false;
  writer.free_line.width = 0;  // the window's frame is whole again
  if (settings().keep_unchanged) {
    // A run that may find its library installed already writes nothing until a byte
    // differs: the file is made then.
    if (writer.file.compare_first(settings().dstlib_path, plan.bytes, [bytes = plan.bytes] {
          create_destination_file();
          writer.file.reserve(bytes);
        }) == LibraryFile::Room::kNoMemory)
      end_run(ExitCode::kOutOfMemory);
  } else {
    writer.file.discard();
    create_destination_file();
  }
  show_free_space();
}

// The header and the index: the control document's item first, then each file's in the
// order its data follows. The room for the whole library is set aside then.
void write_header_and_index(const PlanSize& plan) {
  const int files = plan.files;
  const std::vector<uint8_t> head = library_head(control_document.size);
  const uint8_t* at = head.data();
  win_printf("Writing FLIB header:\n");
  write_part(at, kFlibHeaderSize, true, "FLIB header", ExitCode::kHeaderWrite);
  at += kFlibHeaderSize;
  write_part(at, kIndexItemSize, true, "zrldoc index item", ExitCode::kDocumentItemWrite);
  for (int k = 1; k <= files; ++k) {
    at += kIndexItemSize;
    write_part(at, kIndexItemSize, k == files, "index item", ExitCode::kIndexItemWrite);
  }
  writer.file.reserve(plan.bytes);
}

// A failed driver file write: on a full disk the status of a last file that does not fit.
[[noreturn]] void driver_file_failed() {
  writer.file.flush();
  ExitCode status =
      destination_free() < kDiskFullMark ? ExitCode::kLastFileWrite : ExitCode::kDriverFileWrite;
  writer.free_line.known = false;
  show_free_space();
  write_failed("driver file", status);
}

// false when the image a file was to come from turned out not to be the installed library
// (the reason is shown): the install is cancelled.
bool write_driver_files() {
  for (filedata_record* r = filedata.install_head; r != nullptr; r = r->install_next) {
    // Mend: a signal ends a long install between files, through the exit routine, which
    // removes the unfinished library.
    pc::check_signals();
    if (r->vnumber == kOldLibraryVolume &&
        image_checked(static_cast<int64_t>(r->item->data_offset) + r->item->data_length) ==
            ExistingStep::kStop)
      return false;
    // "Writing file to library: %c%c%s%c%c ", composed rather than formatted, as it is
    // shown for every file.
    std::string line = "Writing file to library: ";
    line += {static_cast<char>(kAttrEscape), static_cast<char>(kAttrBright)};
    line += r->name;
    line += {static_cast<char>(kAttrEscape), static_cast<char>(kAttrNormal), ' '};
    win_print(line.c_str());
    if (settings().debug_level == 1) {
      if (r->vnumber != 0) {
        win_printf(" - VOLUME %d", r->vnumber);
      } else {
        attr_bright();
        win_printf(" - ZERO: VOLUME %d",
                   compute_source_volume(r->item->data_offset, r->item->data_length,
                                         "create_install_library(2)"));
        attr_normal();
      }
    }
    win_putc('\r');
    // Mend: the whole data length is copied; its low 16 bits would cut a file of 65,536
    // bytes or more and misplace every file after it.
    copy_file(r);
    show_free_space();
    if (writer.file.failed()) driver_file_failed();
    r->state = FileState::kWritten;
  }
  // The writes of full buffers still on their way are the driver files' as well.
  if (!writer.file.settle()) driver_file_failed();
  return true;
}

// On the disk, then under the destination's name, with the installed library and its
// .BAK as the option taken says.
void commit_library() {
  win_printf("Closing output file:\n");
  if (!writer.file.sync()) {
    writer.free_line.known = false;
    show_free_space();
    write_failed("last driver file", ExitCode::kLastFileWrite);
  }
  if (!writer.file.finish()) {
    show_free_space();
    write_failed("last driver file", ExitCode::kLastFileWrite);
  }
  const Replacement r = replace_installed_library(writer.file.temp_path().c_str());
  if (!r.done) {
    // The previous library is back under its name; the new one is removed.
    show_free_space();
    library_not_created("DOS ERROR on " + r.step, error_text(r.error), is_disk_full(r.error),
                        ExitCode::kLastFileWrite);
  }
  writer.file.installed();
  if (!r.warning.empty()) {
    attr_bright();
    win_printf("Warning: %s\n", r.warning.c_str());
    attr_normal();
    outcome.warning = r.warning;
  }
}

// The new library is byte for byte the installed one: the copy goes and the installed file
// stays as it was, its name, inode and times included.
void leave_installed_library() {
  writer.file.discard();
  writer.lock.release();
  win_printf("The installed library is already up to date; it was left as it is.\n");
  // The run's status stays: 0, or 32 when an earlier install of this run wrote a library.
  outcome.up_to_date = settings().dstlib_path;
  if (settings().install_all != 1) {
    win_printf("\t\tPress any key to continue...");
    key_wait(KeyWait::kAcknowledge);
  }
  win_close(kWinWork);
}

}  // namespace

void create_install_library() {
  txt_copy(work_title, "Installing Driver Library", sizeof work_title);
  win_open(kWinWork);
  win_clear(kWinWork);
  if (filedata.file_count == 0) nothing_selected();
  if (filedata.file_count == 0 || filedata.missing_files) {
    win_close(kWinWork);
    return;
  }
  build_control_document();
  win_putc('\r');
  if (!fits_the_format()) {
    win_close(kWinWork);
    // As a destination that cannot be created, for a batch run that nobody watches.
    outcome.too_large = true;
    if (key_batch()) outcome.status = ExitCode::kCannotCreate;
    return;
  }
  claim_destination();
  if (existing_library_dialogue() == ExistingStep::kStop) {
    writer.lock.release();
    win_close(kWinWork);
    return;
  }
  if (existing.in_the_way) cannot_create(kCannotOpen, settings().dstlib_path, kInTheWay);
  // Named in the log and the outcome line against an installed library only.
  const PrinterChanges changes = printer_changes(false);
  show_printer_changes(changes);
  resolve_volumes("create_install_library(1)");
  install_ordering();
  const PlanSize plan = plan_size(control_document.size);
  open_destination(plan);
  write_header_and_index(plan);
  write_part(control_document.buffer.get(), static_cast<size_t>(control_document.size), true,
             "profile control file", ExitCode::kDocumentWrite);
  // The installed library is replaced only once an image made behind is checked whole.
  if (!write_driver_files() || image_checked(-1) == ExistingStep::kStop) {
    writer.file.discard();
    writer.lock.release();
    win_close(kWinWork);
    return;
  }
  // The install-all form installs once: the image, read no more, goes while the new library
  // is put on the disk.
  if (settings().install_all == 1 && settings().update_run) close_old_library_stream_behind();
  if (settings().keep_unchanged) {
    const bool same = writer.file.same_as_installed();
    // Whether the installed library is up to date cannot be known: it is not replaced
    // as if it were known to differ.
    if (writer.file.source_read_error() != 0) {
      writer.file.discard();
      source_library_not_read(writer.file.source_read_error());
    }
    if (writer.file.comparison_error() != 0)
      installed_library_not_read(writer.file.comparison_error());
    if (same) {
      leave_installed_library();
      return;
    }
  }
  commit_library();
  writer.lock.release();
  outcome.status = ExitCode::kLibraryWritten;
  outcome.library = settings().dstlib_path;
  outcome.printers = count_marked();
  outcome.files = filedata.file_count;
  outcome.bytes = static_cast<int64_t>(plan.bytes);
  outcome.removed.clear();
  outcome.added.clear();
  if (changes.installed && changes.known) {
    for (const ChangedPrinter& p : changes.removed)
      outcome.removed.push_back(printer_words(p, true));
    for (const ChangedPrinter& p : changes.added) outcome.added.push_back(printer_words(p, true));
  }
  // Later installs of the run (the menu's) are weighed against this library; the
  // install-all form has none.
  if (settings().install_all != 1) printers_now_installed();
  if (settings().install_all != 1) {
    win_printf("\t\tPress any key to continue...");
    tone(2000, 2);
    key_wait(KeyWait::kAcknowledge);
  }
  win_close(kWinWork);
}

void install_selected() {
  // A run that tries again is judged by how the last try went.
  if (outcome.status == ExitCode::kMissingFiles || outcome.status == ExitCode::kCannotCreate)
    outcome.status = ExitCode::kNothingWritten;
  outcome.too_large = false;
  build_filedata_list();
  if (!filedata.missing_files && !filedata.no_image_room) {
    create_install_library();
    return;
  }
  // Without a terminal nobody sees the screen: the run ends with a status of its own
  // rather than with the 0 of a user who simply left.
  outcome.missing_files = static_cast<int>(filedata.missing_names.size());
  outcome.missing_names = filedata.missing_in_order;
  outcome.no_image_room = filedata.no_image_room && !filedata.missing_files;
  // An image that could not be prepared as the installed library or its directory could
  // not be read keeps the code that says so.
  if (key_batch() && outcome.status != ExitCode::kLibraryWritten &&
      outcome.status != ExitCode::kInstalledNotRead)
    outcome.status = ExitCode::kMissingFiles;
}
