// SPDX-License-Identifier: Apache-2.0
#include "builder/changes.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/settings.h"
#include "base/state.h"
#include "builder/merge.h"
#include "catalogue/catalogue.h"
#include "pc/drives.h"
#include "pc/locale.h"
#include "screen/output.h"
#include "screen/window.h"

namespace {

// Works out which printers an install drops from the installed library or adds to it, and words
// them for the window or the user. printer_changes weighs the current marks against a baseline:
// the logged flags and unmatched records read at the start or, once the run has written a library,
// the set kept here. printers_now_installed takes that set from the marks, so they must still be
// those the library was built from.
struct ChangesState {
  // This run has written a library: it holds these printers, and no other record.
  bool written = false;
  std::unordered_set<const printer_rec*> in_written;
};
ChangesState changes_state;

[[maybe_unused]] const bool registered =
    state_register({[] { changes_state = ChangesState{}; }, nullptr});

std::string trimmed(const char* field) {
  // Undoes the blank padding of a fixed-width field; an all-blank one becomes empty.
  std::string s = field;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every printer of the catalogue with its vendor, vendor by vendor in the list's order, as
// the control document takes them.
template <typename Visit>
void each_printer(Visit visit) {
  // Grouped in one pass, keeping list order within a vendor; a printer whose number matches no
  // vendor is not visited.
  std::map<int16_t, std::vector<printer_rec*>> of_vendor;
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    of_vendor[p->vendor_number].push_back(p);
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next) {
    auto at = of_vendor.find(v->number);
    if (at == of_vendor.end()) continue;
    for (printer_rec* p : at->second) visit(v, p);
    // A vendor number the list holds twice gives its printers to the first.
    of_vendor.erase(at);
  }
}

}  // namespace

PrinterChanges printer_changes(bool list_against_none) {
  PrinterChanges c;
  const bool read_at_start = !old_document.bytes.empty();
  c.installed =
      changes_state.written || read_at_start || pc::dos_find(settings().dstlib_path, nullptr);
  // Unknown only when a library is found on disk but nothing was read from it or written by this
  // run.
  c.known = !c.installed || changes_state.written || read_at_start;
  if (!c.known || (!c.installed && !list_against_none)) return c;
  each_printer([&](const vendor_rec* v, const printer_rec* p) {
    const bool kept = v->is_marked() && p->is_marked();
    // After a write the logged flags describe the replaced library, so the set alone decides.
    const bool was = changes_state.written ? changes_state.in_written.count(p) != 0
                                           : read_at_start && p->logged != 0;
    // A printer installed before and now unmarked has was true and kept false, so it goes to
    // removed; equal values list nothing.
    if (kept != was) (kept ? c.added : c.removed).push_back({v->name, p->name, p->file_name});
  });
  if (read_at_start && !changes_state.written) {
    for (const DocumentLine& line : old_document.unmatched)
      c.removed.push_back({"", trimmed(line.name), trimmed(line.driver)});
  }
  return c;
}

void printers_now_installed() {
  changes_state.written = true;
  // Without this, a printer from an earlier install of the run, since unmarked, would still count
  // as installed.
  changes_state.in_written.clear();
  each_printer([](const vendor_rec* v, const printer_rec* p) {
    if (v->is_marked() && p->is_marked()) changes_state.in_written.insert(p);
  });
}

std::string printer_words(const ChangedPrinter& p, bool for_user) {
  auto text = [for_user](const std::string& cp437) {
    return for_user ? pc::cp437_text_for_user(cp437) : win_literal(cp437);
  };
  if (p.vendor.empty()) return "\"" + text(p.printer) + "\" (not in the catalogue)";
  return "\"" + text(p.vendor) + "\" \"" + text(p.printer) + "\"";
}

void show_printer_changes(const PrinterChanges& changes) {
  if (!changes.installed || !changes.known) return;
  for (const ChangedPrinter& p : changes.removed)
    win_printf("Installed printer left out: %s\n", printer_words(p, false).c_str());
  for (const ChangedPrinter& p : changes.added)
    win_printf("Printer added: %s\n", printer_words(p, false).c_str());
}
