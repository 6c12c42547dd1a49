// SPDX-License-Identifier: Apache-2.0
#include "catalogue/listing.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "pc/drives.h"
#include "pc/files.h"
#include "pc/locale.h"
#include "pc/streams.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

ListingState listing;

namespace {
[[maybe_unused]] const bool registered = state_register({listing_reset, nullptr});
}  // namespace

const char kDefaultListfile[] = "DRVSDATA.TXT";
const char kMissingInfoText[] = "**** INFO MESSAGE MISSING FROM CONTROL FILE ***";

void listing_reset() {
  listing = ListingState{};
}

namespace {

// The control document keeps 20 characters of a printer's profile text; the same limit
// applies to the vendor and printer names that stand in for a missing one.
constexpr size_t kProfileShown = 20;
// A message text is shown on screen only when it is shorter than this; the file always
// gets it.
constexpr size_t kScreenTextMax = 500;

const char kSeparator[] = "-----------------------------------------------------------";
const char kClosingRule[] = "===========================================================";
static_assert(sizeof kSeparator == kListingRule + 1 && sizeof kClosingRule == kListingRule + 1);

// One piece of the report, the same text on screen and in the file. Every piece is short
// (names and profile texts are cut to their fields); message texts go through show_text.
void emit(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void emit(FILE* f, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  win_printf("%s", text);
  std::fputs(text, f);
}

void show_text(FILE* f, const char* text) {
  if (std::strlen(text) < kScreenTextMax) win_printf("%s\n", text);
  std::fputs(text, f);
  std::fputc('\n', f);
}

void check_profile(FILE* f, const vendor_rec* vendor, const printer_rec* printer) {
  if (printer->profmsg == nullptr) {
    // Without a profile text the control document gets vendor and printer name joined.
    if (std::strlen(vendor->name) + 1 + std::strlen(printer->name) > kProfileShown) {
      std::string joined = std::string(vendor->name) + ' ' + printer->name;
      emit(f, "*** needs .PROFMSG: truncates as \"%.20s\" \n", joined.c_str());
      ++listing.profile_errors;
    }
    return;
  }
  size_t length = std::strlen(printer->profmsg);
  emit(f, ".PROFMSG  \"%s\" (%d chars) \n", printer->profmsg, static_cast<int>(length));
  if (length > kProfileShown) {
    emit(f, "*** PROFILE MESSAGE TOO LONG:\n");
    ++listing.profile_errors;
  }
}

void check_info_message(FILE* f, const printer_rec* printer) {
  if (printer->infomsg == 0) return;
  info_message_rec* message = find_info_message(printer->infomsg);
  int lines = count_message_lines(message);
  if (message == nullptr) {
    message = listing.placeholder.get();
    ++listing.missing_messages;
  }
  ++message->use_count;
  emit(f, ".INFOMSG %d  (%d %s) [use %d]\n", printer->infomsg, lines, lines == 1 ? "line" : "lines",
       message->use_count);
  if (message->duplicate == 1) {
    emit(f, "***ERROR: .INFO_MESSAGE %d defined more than once, possibly incorrect info\n",
         message->number);
    ++listing.duplicate_messages;
  }
  show_text(f, message->text);
}

void list_printer(FILE* f, const vendor_rec* vendor, const printer_rec* printer) {
  // The byte 255 blanks the rest of the screen line; the file keeps it as it is.
  emit(f, " %s - %s - %s %c\n", vendor->name, printer->name, printer->file_name, 255);
  if (printer->file_name[0] == 0) {
    // No library holds a file without a name: an install of the printer stops there.
    emit(f, "*** needs a driver file name: an install cannot find its file\n");
    ++listing.command_errors;
  }
  check_profile(f, vendor, printer);
  check_info_message(f, printer);
  emit(f, "%s\n", kSeparator);
}

// Between vendors: a key typed meanwhile pauses the walk, and the key after it says whether
// to go on.
bool walk_goes_on() {
  if (key_poll() == 0) return true;
  return key_wait(KeyWait::kAcknowledge) != kKeyEsc;
}

void list_vendors(FILE* f) {
  // Each vendor's printers form one run of the printer list; where each run starts is
  // found in one pass, so a catalogue of many vendors is not walked once per vendor.
  std::unordered_map<int16_t, const printer_rec*> first;
  for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    first.emplace(p->vendor_number, p);
  for (catalogue.current_vendor = catalogue.vendor_list; catalogue.current_vendor != nullptr;
       catalogue.current_vendor = catalogue.current_vendor->next) {
    const vendor_rec* vendor = catalogue.current_vendor;
    auto run_start = first.find(vendor->number);
    if (run_start == first.end()) continue;
    for (const printer_rec* p = run_start->second;
         p != nullptr && p->vendor_number == vendor->number; p = p->next)
      list_printer(f, vendor, p);
    if (!walk_goes_on()) break;
  }
}

const char* error_word(int count) {
  return count == 1 ? "error" : "errors";
}

void count_line(FILE* f, int count, const char* what) {
  if (count != 0) {
    emit(f, "%d %s %s.\n", count, what, error_word(count));
  } else {
    emit(f, "No %s %s.\n", what, error_word(count));
  }
}

void summary(FILE* f) {
  emit(f, "%s\n", kClosingRule);
  emit(f, "Summary:\n");
  count_line(f, listing.profile_errors, "Profile document message");
  count_line(f, listing.missing_messages, "Info message missing");
  count_line(f, listing.duplicate_messages, "Info message duplicate number");
  // The lines an install refuses (it ends with status 14 on them) are shown as they are
  // read and said on standard error with their place; the count keeps a report from
  // reading clean when an install would stop.
  count_line(f, listing.command_errors, "Control file command");
  emit(f, "Total info_messages defined: %d, highest message number = %d\n",
       catalogue.info_message_count, catalogue.info_message_max);
  emit(f, "Info messages defined, but not used: ");
  bool any = false;
  for (const info_message_rec* m = catalogue.info_message_list; m != nullptr; m = m->next) {
    if (m->use_count != 0) continue;
    emit(f, "\n\t.INFO_MESSAGE %d", m->number);
    any = true;
  }
  emit(f, any ? "\n" : "none.\n");
}

// The refusal names the file as it was given, however long.
void cannot_open(const char* listfile) {
  win_printf("\a\a\a Can't open ");
  win_print_host(listfile);
  win_printf(" filename \n");
  win_printf("Press any key to exit..\n");
  key_wait(KeyWait::kAcknowledge);
}

// A chained control file: upper case, with the default extension when it has no point and
// the extension fits; a name that leaves no room for it is read as written.
// Composed in the title buffer: a title too long for it is cut to it.
void show_title() {
  std::string heading = std::string(kProductWord) +
                        " Control File DATA DUMP: " + pc::host_text_on_screen(progress.ctlfile) +
                        " > " + pc::host_text_on_screen(listing.listfile);
  char title[kTitleSize];
  txt_copy(title, heading.c_str(), sizeof title);
  win_open(kWinTitle);
  win_clear(kWinTitle);
  win_center(title);
}

}  // namespace

bool write_listing(const char* listfile) {
  listing.profile_errors = 0;
  listing.missing_messages = 0;
  listing.duplicate_messages = 0;
  listing.command_errors = static_cast<int>(reader.unrecognised_count);

  // The prompt stands between the title line and window 8.
  win_define(kWinWork, 5, 1, 23, 78, 2, 15, work_title);
  cur_goto(3, 2);
  win_printf("Press any key to pause, ESC to quit, any other key to continue. \n");

  txt_copy(work_title, kBanner, sizeof work_title);
  txt_end_at_eol(work_title);
  win_open(kWinWork);
  win_clear(kWinWork);
  if (listing.placeholder == nullptr) listing.placeholder = make_info_message(0, kMissingInfoText);

  win_printf("\n\n\n\n%s", kBanner);
  win_printf("Data dump of ");
  win_print_host(progress.ctlfile);
  win_printf(" \n\n");

  pc::DosFile file(std::strlen(listfile) <= static_cast<size_t>(kListfileMax)
                       ? pc::dos_open(listfile, "w")
                       : nullptr);
  if (!file) {
    cannot_open(listfile);
    return false;
  }
  FILE* f = file.get();
  std::fputs(kBanner, f);
  std::fprintf(f, "Data dump of %s \n\n", progress.ctlfile);

  list_vendors(f);
  summary(f);

  const bool written = !std::ferror(f) && file.close() == 0;
  if (!written) {
    // A report without its end would read as one without errors: it goes (a plain file
    // only, never a device named as the report).
    if (pc::dos_find(listfile, nullptr)) pc::dos_remove(listfile);
    win_printf("\a\a\a Can't write ");
    win_print_host(listfile);
    win_printf(": the report is not complete and was removed.\n");
    win_printf("Press any key to exit..\n");
    key_wait(KeyWait::kAcknowledge);
    return false;
  }
  win_printf("\nPress any key to exit.\n");
  key_wait(KeyWait::kAcknowledge);
  return true;
}

void run_listing(int argc, const char* /*param2: the switch itself*/, const char* param3) {
  const char* name = argc > 3 && param3 != nullptr ? param3 : kDefaultListfile;
  bool fits = txt_copy(listing.listfile, name, sizeof listing.listfile);
  // A host path (a directory, no drive letter) is used as it is typed, as the source and
  // destination paths are, so that the file is where the user will look for it; a bare
  // name is a DOS name.
  const bool drive =
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':';
  const bool host_path = !drive && (std::strchr(name, '/') || std::strchr(name, '\\'));
  if (!host_path) txt_upper(listing.listfile);
  txt_upper(progress.ctlfile);

  show_title();
  // An install reads every control file from its source path. A control file named with a
  // directory is read from there, and so is every file it chains, as an install from that
  // directory reads them, never a file of the same name in the current directory.
  const char* name_at = progress.ctlfile;
  for (const char* p = progress.ctlfile; *p != 0; ++p)
    if (*p == '/' || *p == '\\' || (*p == ':' && p == progress.ctlfile + 1)) name_at = p + 1;
  if (name_at != progress.ctlfile) {
    const size_t dir = static_cast<size_t>(name_at - progress.ctlfile);
    std::memcpy(startup_settings().srcpath, progress.ctlfile, dir);
    startup_settings().srcpath[dir] = 0;
    std::memmove(progress.ctlfile, name_at, std::strlen(name_at) + 1);
  }

  startup_settings().listing_mode = 1;
  win_open(kWinPrompt);
  win_clear(kWinPrompt);

  // No library is open here: each control file is a file of its own in the source path, the
  // control file's directory. A chained UPDATE file is read like any other.
  read_control_chain(UpdateFile::kLikeAnyOther);

  const char* report = fits ? listing.listfile : name;
  outcome.listing = report;
  const bool written = write_listing(report);
  outcome.listing_errors = listing.profile_errors + listing.missing_messages +
                           listing.duplicate_messages + listing.command_errors;
  end_run(written ? ExitCode::kNothingWritten : ExitCode::kListingNotWritten);
}

void listing_form(int argc, const char* param2, const char* listfile) {
  run_listing(argc, param2, listfile);
}
