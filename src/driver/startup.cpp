// SPDX-License-Identifier: Apache-2.0
#include "driver/startup.h"

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "base/texts.h"
#include "base/windows.h"
#include "builder/merge.h"
#include "builder/plan.h"
#include "builder/writer.h"
#include "catalogue/catalogue.h"
#include "catalogue/listing.h"
#include "catalogue/reader.h"
#include "driver/menu.h"
#include "library/index.h"
#include "library/locate.h"
#include "library/volume.h"
#include "pc/ascii.h"
#include "pc/drives.h"
#include "pc/machine.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"
#include "selection/by_name.h"
#include "selection/marking.h"

namespace {

const char kUsageText[] =
    "Syntax for use:                                   (params 6,7,8 are optional)\n"
    "               1        2       3        4        5      6     7        8\n"
    " (1) DRVSET  ctlfile  srclib  dstlib  srcpath  dstpath  ver  updctl  updlib\n"
    " (2) same as option 1, add a dash in front of srclib to install ALL drivers\n"
    " (3) DRVSET  ctlfile  -L  listfile \n"
    "   Where:\n"
    "   ctlfile  = filename (no path) of vendor/item control information.\n"
    "   -L       = listing switch - dump control file info to listfile \n"
    "   listfile = path\\name of listing file - default = DRVSDATA.TXT \n"
    "   srclib   = filename (no path) of library containing files to be installed\n"
    "               (the control file may be within the source library).\n"
    "   dstlib   = filename (no path) of destination library to be created.\n"
    "   srcpath  = path where control file, and driver files reside.\n"
    "   dstpath  = path where driver library is to be installed.\n"
    "   ver      = Ascii version message for display at top of screen. (optional)\n"
    "   updctl   = UPDATE control filename (no path)\n"
    "               (the UPDATE control file may be within the UPDATE library\n"
    "   updlib   = UPDATE filename (no path) of library containing updated files\n"
    "\n"
    " DEFAULT EXTENTS: ctlfile.CTL  srclib.SLB  dstlib.ZRL updctl.CTL updlib.SLB\n"
    "\n";

bool has_drive_letter(const char* p) {
  return ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
}

bool is_listing_switch(const char* p) {
  return p[0] == '-' && (p[1] == 'L' || p[1] == 'l');
}

size_t with_ext(const char* value, const char* ext) {
  return std::strlen(value) + (std::strchr(value, '.') ? 0 : std::strlen(ext));
}

// The longest parameter that fits its field, or kFits when this one fits. A parameter that
// does not fit is refused rather than cut, since a cut name could name another file.
constexpr int kFits = -1;
int param_limit(int argc, char** argv, int n) {
  const char* v = argv[n];
  size_t len = std::strlen(v);
  bool listing = is_listing_switch(argv[2]);
  switch (n) {
    case 1:
      return with_ext(v, ".CTL") > 79 ? 79 - (std::strchr(v, '.') ? 0 : 4) : kFits;
    case 2:
      if (v[0] == '-') return len > 19 ? 19 : kFits;
      return len > 80 ? 80 : kFits;
    case 3:
      // The report file's field holds one character more than a name field.
      if (listing) return len > static_cast<size_t>(kListfileMax) ? kListfileMax : kFits;
      return with_ext(v, ".ZRL") > 79 ? 79 - (std::strchr(v, '.') ? 0 : 4) : kFits;
    case 5: {
      // The destination path and library name are joined in one field; a library name
      // that fills it leaves no room for any path.
      size_t lib = argc > 3 ? with_ext(argv[3], ".ZRL") : 0;
      if (len + lib <= 79) return kFits;
      return static_cast<int>(lib >= 79 ? 0 : 79 - lib);
    }
    case 6:
      return len > 99 ? 99 : kFits;
    case 7:
      return with_ext(v, ".CTL") > 79 ? 79 - (std::strchr(v, '.') ? 0 : 4) : kFits;
    case 8:
      return with_ext(v, ".SLB") > 79 ? 79 - (std::strchr(v, '.') ? 0 : 4) : kFits;
    default:
      return len > 79 ? 79 : kFits;
  }
}

// The error lines of the usage screen, for standard error.
std::string usage_reasons;

void usage_head() {
  region_full();
  cur_goto(0, 0);
  region_clear();
  win_center(kBanner);
}

// An error line of the usage screen, a path between head and tail. The same line is the
// reason on standard error, where a batch job's log keeps it apart from the syntax on
// standard output; the path in it is as it was typed there, and as the screen can show it
// here.
void usage_error(const std::string& head, const char* path = "", const std::string& tail = "") {
  win_printf("\t%s", head.c_str());
  win_print_host(path);
  win_printf("%s\n", tail.c_str());
  usage_reasons += head + path + tail + "\n";
}

[[noreturn]] void usage_tail() {
  print_long(kUsageText);
  cur_place(22, 1);
  // No exit routine yet: the screen stays as drawn, and the shell's prompt follows it.
  pc::keep_screen_on_exit();
  end_run(ExitCode::kUsage, usage_reasons.empty() ? nullptr : usage_reasons.c_str());
}

// Refuses parameters longer than their fields with the usage screen, naming the first.
void check_param_lengths(int argc, char** argv) {
  int last = argc - 1 < 8 ? argc - 1 : 8;
  if (argc >= 3 && is_listing_switch(argv[2])) last = argc - 1 < 3 ? argc - 1 : 3;
  for (int n = 1; n <= last; ++n) {
    int limit = param_limit(argc, argv, n);
    if (limit == kFits) continue;
    usage_head();
    if (n == 5) {
      // The two share one field, so either may be what to shorten.
      usage_error("ERROR: dstpath and dstlib (.ZRL added) exceed " + std::to_string(kNameSize - 1) +
                  " characters together.");
    } else {
      usage_error("ERROR: Parameter " + std::to_string(n) + " is longer than " +
                  std::to_string(limit) + " characters.");
    }
    usage_tail();
  }
}

bool ends_with_separator(const char* path) {
  const size_t n = std::strlen(path);
  return n == 0 || path[n - 1] == '/' || path[n - 1] == '\\' || path[n - 1] == ':';
}

// A path is a prefix of the file names, so an existing directory named without its
// separator would put the files beside it ("dest" gives "destNEW.ZRL"): refused with the
// usage screen, saying what to type.
void check_path_separators(char** argv) {
  for (int n : {4, 5}) {
    const char* path = argv[n];
    if (ends_with_separator(path) || !pc::dos_is_directory(path)) continue;
    const char separator = has_drive_letter(path) || std::strchr(path, '\\') ? '\\' : '/';
    usage_head();
    const std::string head =
        "ERROR: Parameter " + std::to_string(n) + " is a directory: write it as ";
    usage_error(head, path, std::string(1, separator));
    usage_tail();
  }
}

// Copies a parameter (checked to fit) into its field, upper-cased when asked, with a default
// extension when it has no point.
void take_param(char* field, int size, const char* value, bool upper, const char* default_ext) {
  txt_copy(field, value, size);
  if (upper) txt_upper(field);
  if (default_ext) name_default_ext(field, size, default_ext);
}

}  // namespace

bool conventional_option(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string option = argv[1];
  if (option == "--help" || option == "-h") {
    std::string banner = kBanner;
    while (!banner.empty() && banner.back() == '\n') banner.pop_back();
    std::printf("%s\n\n%s", banner.c_str(), kUsageText);
    std::printf(
        " drvset --help, -h    this text\n"
        " drvset --version     the version\n"
        "\n"
        " Without a terminal (or with DRVSET_KEYS) drvset runs as a batch job; DRVSET_SELECT\n"
        " names the printers to install. See drvset(1).\n");
  } else if (option == "--version") {
    std::printf("drvset %s\n", kVersion);
  } else {
    return false;
  }
  return true;
}

void usage_screen(int argc) {
  usage_head();
  int params = argc - 1;
  if (params >= 1) {
    if (params < 2) usage_error("ERROR: No source library file specified.");
    if (params < 3) usage_error("ERROR: No destination library file specified.");
    if (params < 4) usage_error("ERROR: No source path specified.");
    if (params < 5) usage_error("ERROR: No destination path specified.");
  }
  usage_tail();
}

namespace {

// Steps 7-13: the run settings from the parameters. The listing form leaves here.
void take_parameters(int argc, char** argv) {
  RunSettings& set = startup_settings();
  take_param(progress.ctlfile, sizeof progress.ctlfile, argv[1], true, ".CTL");
  const char* lib = argv[2];
  if (lib[0] == '-') {
    if (is_listing_switch(lib)) listing_form(argc, lib, argc > 3 ? argv[3] : nullptr);
    set.install_all = 1;
    ++lib;
  }
  take_param(set.srclib, sizeof set.srclib, lib, true, nullptr);
  take_param(set.dstlib, sizeof set.dstlib, argv[3], true, ".ZRL");
  // A host path (one without a drive letter) is used as it is spelled: upper-cased it could
  // name an upper-case twin directory that someone else made in a shared directory.
  take_param(set.srcpath, sizeof set.srcpath, argv[4], has_drive_letter(argv[4]), nullptr);
  take_param(set.dstpath, sizeof set.dstpath, argv[5], has_drive_letter(argv[5]), nullptr);
  // Both parts were checked to fit the field together.
  size_t path_len = std::strlen(set.dstpath);
  std::memcpy(set.dstlib_path, set.dstpath, path_len);
  txt_copy(set.dstlib_path + path_len, set.dstlib,
           static_cast<int>(sizeof set.dstlib_path - path_len));
  if (argc > 6 && !ascii_equal_nocase(argv[6], "NULL")) {
    take_param(progress.ver, sizeof progress.ver, argv[6], false, nullptr);
    set.ver_given = 1;
    if (progress.ver[0] == '_') progress.ver[0] = ' ';
  }
  if (argc > 7) take_param(set.updctl, sizeof set.updctl, argv[7], true, nullptr);
  if (argc > 8) take_param(set.updlib, sizeof set.updlib, argv[8], true, ".SLB");
}

// Steps 15-20: the source library (the UPDATE library when one is given) located, opened
// and its index read.
void open_source_library(const char* lib_name) {
  locate(settings().srcpath, lib_name);
  win_clear(kWinPrompt);
  if (settings().debug_level != 0) {
    win_printf("Opening source library file: ");
    win_print_host(progress.srclib_found);
    win_printf("\n");
  } else {
    win_printf("Opening source library file:\n");
  }
  if (!src_stream_open(progress.srclib_found))
    end_run_unreadable("SOURCE DRIVER LIBRARY NOT OPENED:", progress.srclib_found, errno,
                       ExitCode::kSourceNotOpened);
  win_printf("Getting source library index...\n");
  read_source_index();
  pause_check();
}

// Step 21: the control file, the files it chains, then the UPDATE control file.
void read_control_files() {
  read_control_chain(UpdateFile::kInUpdateMode);
}

// Step 22: command errors end the run once every file has been read.
void stop_on_command_errors() {
  if (outcome.status == ExitCode::kNothingWritten) return;
  win_close_all();
  src_stream_close();
  cur_place(23, 1);
  // Each unrecognised command follows, so a log tells a typo from a missing file.
  std::string reason = "Aborted on control file command error(s):";
  win_printf("%s\n", reason.c_str());
  for (const std::string& line : reader.unrecognised) {
    win_printf("  %s\n", line.c_str());
    reason += "\n  " + line;
  }
  const long more = reader.unrecognised_count - static_cast<long>(reader.unrecognised.size());
  if (more > 0) {
    win_printf("  ... and %ld more\n", more);
    reason += "\n  ... and " + std::to_string(more) + " more";
  }
  // The exit routine clears the screen; the reason is shown again on the terminal.
  end_run(outcome.status, reason.c_str());
}

}  // namespace

void drvset_main(int argc, char** argv) {
  // 1. Video memory, and the hardware cursor parked below the screen.
  scr_detect();
  cur_place(26, 1);
  // 2. Too few parameters, unless it is the listing form.
  if (argc < 6 && !(argc >= 3 && is_listing_switch(argv[2]))) usage_screen(argc);
  check_param_lengths(argc, argv);
  if (!is_listing_switch(argv[2])) check_path_separators(argv);
  // 3. Clock positions, the type-ahead hook, the exit routine.
  clock_settings.clock_date_col = 2;
  clock_settings.clock_time_col = 67;
  key_flush_on();
  std::atexit(exit_cleanup);
  // 4-6.
  startup_settings().debug_level = debug_level_from(std::getenv("DEBUG"));
  define_windows();
  region_full();
  region_clear();
  // A dry run writes nothing, so it plans only what runs by itself: the install-all form or a
  // selection by name.
  startup_settings().dry_run = env_switch("DRVSET_DRY_RUN");
  if (settings().dry_run &&
      (is_listing_switch(argv[2]) || (argv[2][0] != '-' && selection_file() == nullptr)))
    end_run(ExitCode::kUsage,
            "drvset: a dry run (DRVSET_DRY_RUN) plans the install-all form or the printers "
            "DRVSET_SELECT names; this run has neither");
  // 7-13.
  take_parameters(argc, argv);
  startup_settings().keep_unchanged = key_batch() && env_switch("DRVSET_IF_CHANGED");
  // 14.
  win_open(kWinTitle);
  win_clear(kWinTitle);
  title_line();
  win_open(kWinPrompt);
  win_clear(kWinPrompt);
  // 15-20.
  const bool update_library = argc > 8;
  open_source_library(update_library ? argv[8] : argv[2] + (settings().install_all == 1 ? 1 : 0));
  // 21, 22.
  read_control_files();
  stop_on_command_errors();
  // 23. Printers selected by name with nobody to answer a key are installed as the
  // install-all form installs, its answers to the existing library's questions included.
  const bool by_name = selection_file() != nullptr;
  if (by_name && (key_unattended() || settings().dry_run)) startup_settings().install_all = 1;
  win_clear(kWinPrompt);
  if (update_library) startup_settings().update_run = true;
  existing_library_at_startup(1);
  if (settings().update_run) prune_for_update();
  if (by_name) select_from_file();
  // 24-26. Named printers take the place of everything in the install-all form.
  menu_draw();
  if (settings().install_all == 1) {
    if (!by_name) mark_all();
    if (settings().dry_run) {
      const ExitCode planned = plan_install();
      region_full();
      region_clear();
      end_run(planned);
    }
    install_selected();
  } else {
    menu_loop();
  }
  // 27.
  region_full();
  region_clear();
  end_run(outcome.status);
}
