// SPDX-License-Identifier: Apache-2.0
#include "selection/by_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "base/exit.h"
#include "base/prompt.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "pc/ascii.h"
#include "pc/cp437.h"
#include "pc/streams.h"
#include "screen/output.h"
#include "screen/window.h"
#include "selection/marking.h"

namespace {

// A selection of some thousands of printers is a few hundred KB; anything this long is not
// one.
constexpr size_t kMaxFileSize = 16u << 20;
// Lines named on the screen; standard error names more.
constexpr size_t kShownOnScreen = 12;
constexpr size_t kNamedOnStderr = 200;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Only the end is trimmed: a blank at the start stays and counts when names are compared.
std::string trimmed(std::string s) {
  while (!s.empty() && is_blank(s.back())) s.pop_back();
  return s;
}

std::string folded(const std::string& s) {
  std::string f = s;
  for (char& c : f) c = ascii_lower(c);
  return f;
}

// The name as a UTF-8 terminal shows the control file's bytes.
std::string as_utf8(const char* name) {
  // One byte may become several: 0x81 turns into the two bytes C3 BC. The buffer holds one
  // character's bytes and their NUL.
  std::string s;
  char u[5];
  for (const char* p = name; *p != 0; ++p) {
    pc::cp437_utf8(static_cast<uint8_t>(*p), u);
    s += u;
  }
  return s;
}

// Names from the file and from the catalogue both pass through here, so letter case and trailing
// blanks cannot keep them apart: "Acme " and "Laser 1" give "acme", a TAB, "laser 1". A parsed
// vendor never holds a TAB, as its line was cut at the first one.
std::string key_of(const std::string& vendor, const std::string& printer) {
  return folded(trimmed(vendor)) + '\t' + folded(trimmed(printer));
}

// What a line that names no printer says; quote() shows each name.
template <typename Quote>
std::string describe(const NamedPrinter& n, Quote quote) {
  // Without a TAB the whole line was stored as the vendor, so quoting that shows all of it.
  std::string s = "line " + std::to_string(n.line) + ": \"" + quote(n.vendor) + "\"";
  if (!n.has_tab) return s + " has no TAB between the vendor and the printer";
  return s + " \"" + quote(n.printer) + "\"";
}

// Standard error shows every byte (escaped there); only a NUL would end the text early.
std::string for_stderr(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == 0) {
      out += "\\x00";
    } else {
      out += c;
    }
  }
  return out;
}

// Does not return. The title is written before win_open because a window's title is drawn only
// while it opens.
[[noreturn]] void report_unmatched(const char* path, const std::vector<NamedPrinter>& missing) {
  std::snprintf(work_title, sizeof work_title, "%s", "Printers selected by name");
  win_open(kWinWork);
  win_clear(kWinWork);
  const std::string says = " names printers the catalogue does not hold:";
  win_printf("\n The selection file ");
  win_print_host(path);
  win_printf("%s\n\n", says.c_str());
  std::string reason = "The selection file " + for_stderr(path) + says;
  // One pass fills both reports, each with its own limit. With 250 entries the screen names 12 and
  // adds "238 more", while standard error names 200 and adds "50 more".
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i < kShownOnScreen) win_printf("   %s\n", unmatched_on_screen(missing[i]).c_str());
    if (i < kNamedOnStderr) reason += "\n" + describe(missing[i], for_stderr);
  }
  if (missing.size() > kShownOnScreen)
    win_printf("   ... and %zu more\n", missing.size() - kShownOnScreen);
  if (missing.size() > kNamedOnStderr)
    reason += "\n... and " + std::to_string(missing.size() - kNamedOnStderr) + " more";
  win_printf("\n Nothing has been installed.  Press any key to exit.");
  beep();
  key_wait(KeyWait::kAcknowledge);
  // Closing puts back the screen that lay beneath the window before the run ends.
  win_close(kWinWork);
  end_run(ExitCode::kUsage, reason.c_str());
}

}  // namespace

std::vector<NamedPrinter> parse_named_printers(const uint8_t* bytes, size_t size) {
  std::vector<NamedPrinter> names;
  long number = 0;
  size_t at = 0;
  while (at < size) {
    size_t end = at;
    while (end < size && bytes[end] != '\n') ++end;
    // Counted before the skip below, so blank lines and '#' lines keep the reported numbers in
    // step with the file.
    ++number;
    // Trimming comes before the search for a TAB, so a line "Acme<TAB>" loses its TAB and is
    // reported as having none. A last line without LF is taken like the others.
    std::string line = trimmed(std::string(reinterpret_cast<const char*>(bytes) + at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    NamedPrinter n;
    n.line = number;
    const size_t tab = line.find('\t');
    n.has_tab = tab != std::string::npos;
    // With no TAB, tab is npos and substr takes the whole line.
    n.vendor = trimmed(line.substr(0, tab));
    if (n.has_tab) n.printer = trimmed(line.substr(tab + 1));
    names.push_back(std::move(n));
  }
  return names;
}

std::vector<NamedPrinter> mark_named_printers(const std::vector<NamedPrinter>& names) {
  std::unordered_map<int16_t, vendor_rec*> vendors;
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next) vendors[v->number] = v;
  // Every printer under the name the control file gives it and under the one a UTF-8
  // terminal shows.
  std::unordered_map<std::string, std::vector<printer_rec*>> printers;
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
    auto v = vendors.find(p->vendor_number);
    // A printer whose vendor number has no vendor record cannot be named. Leaving it out also
    // means that the vendors[] lookup further down finds an existing entry and never adds a null
    // one.
    if (v == vendors.end()) continue;
    const std::string raw = key_of(v->second->name, p->name);
    const std::string utf8 = key_of(as_utf8(v->second->name), as_utf8(p->name));
    printers[raw].push_back(p);
    // Plain ASCII names give the same key twice; the test keeps such a printer from being listed
    // twice under it.
    if (utf8 != raw) printers[utf8].push_back(p);
  }
  // mark_printer works on the catalogue's current vendor and printer, so the loop moves both for
  // each match and they are put back at the end.
  vendor_rec* const saved_vendor = catalogue.current_vendor;
  printer_rec* const saved_printer = catalogue.current_printer;
  std::vector<NamedPrinter> missing;
  for (const NamedPrinter& n : names) {
    // An entry without a TAB goes straight to the missing ones; its key would otherwise be that of
    // a printer with an empty name.
    auto found = n.has_tab && !n.printer.empty() ? printers.find(key_of(n.vendor, n.printer))
                                                 : printers.end();
    if (found == printers.end()) {
      missing.push_back(n);
      continue;
    }
    // Printers that share a vendor and printer name are all marked. Matches are marked even when
    // other entries turn out to be missing.
    for (printer_rec* p : found->second) {
      catalogue.current_printer = p;
      catalogue.current_vendor = vendors[p->vendor_number];
      mark_printer();
    }
  }
  catalogue.current_vendor = saved_vendor;
  catalogue.current_printer = saved_printer;
  return missing;
}

std::string unmatched_on_screen(const NamedPrinter& entry) {
  return describe(entry, win_literal);
}

const char* selection_file() {
  const char* path = std::getenv("DRVSET_SELECT");
  return path != nullptr && *path != 0 ? path : nullptr;
}

void select_from_file() {
  const char* path = selection_file();
  if (path == nullptr) return;
  win_select(kWinPrompt);
  win_clear(kWinPrompt);
  std::string bytes;
  {
    // Cleared so that the tests below do not see an error left by an earlier call.
    errno = 0;
    pc::DosFile f(pc::dos_open(path, "rb"));
    if (!f && (errno == ENOENT || errno == ENOTDIR))
      end_run_not_found("SELECTION FILE NOT FOUND:", path, ExitCode::kUsage);
    if (!f) end_run_unreadable("SELECTION FILE NOT READ:", path, errno, ExitCode::kUsage);
    char buf[1 << 16];
    size_t n = 0;
    while ((n = pc::dos_read(f.get(), buf, sizeof buf)) > 0) {
      bytes.append(buf, n);
      // Tested after each block, so memory use passes the limit by at most one 64 KB buffer; a
      // file of exactly 16 MB is accepted.
      if (bytes.size() > kMaxFileSize)
        end_run_not_found("SELECTION FILE TOO LARGE:", path, ExitCode::kUsage,
                          " A selection file holds at most 16 MB.\n");
    }
    // A read of 0 bytes ends the loop at the end of the file and on an error alike; ferror tells
    // them apart, so a partly read file is not used.
    if (std::ferror(f.get()))
      end_run_unreadable("SELECTION FILE NOT READ:", path, errno, ExitCode::kUsage);
  }
  // An empty file gives no entries, so nothing is missing and the run goes on with no marks added.
  const std::vector<NamedPrinter> missing = mark_named_printers(
      parse_named_printers(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!missing.empty()) report_unmatched(path, missing);
}
