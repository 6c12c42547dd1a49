// SPDX-License-Identifier: Apache-2.0
#include "catalogue/catalogue.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "base/prompt.h"
#include "base/state.h"
#include "base/texts.h"
#include "catalogue/reader.h"
#include "pc/ascii.h"
#include "screen/output.h"
#include "screen/window.h"

Catalogue catalogue;

namespace {
[[maybe_unused]] const bool registered = state_register({catalogue_reset, nullptr});
}  // namespace

namespace {

// Length of text cut to max characters.
size_t cut_length(const char* text, size_t max) {
  return strnlen(text, max);
}

// Bytes of a record with an inline text of len characters.
template <class Rec>
constexpr size_t record_size(size_t len) {
  return sizeof(Rec) + len + 1;
}
static_assert(alignof(vendor_rec) <= RecordArena::kGrain &&
              alignof(printer_rec) <= RecordArena::kGrain);
// The lists print a name from its attribute escape on.
static_assert(offsetof(vendor_rec, attr) == offsetof(vendor_rec, attr_escape) + 1 &&
              offsetof(vendor_rec, name) == offsetof(vendor_rec, attr) + 1);
static_assert(offsetof(printer_rec, attr) == offsetof(printer_rec, attr_escape) + 1 &&
              offsetof(printer_rec, name) == offsetof(printer_rec, attr) + 1);

// A vendor or printer record with room for a name of len characters, from the arena. Out of
// memory ends the run through the new-handler.
template <class Rec>
Rec* allocate_record(size_t len) {
  return static_cast<Rec*>(catalogue.arena.allocate(record_size<Rec>(len)));
}

// A record's name keeps its length for the record's life (a redefinition changes letter case
// only), so its size is known again when it goes back.
template <class Rec>
void release_record(Rec* record) {
  catalogue.arena.release(record, record_size<Rec>(std::strlen(record->name)));
}

void release_profmsg(printer_rec* p) {
  if (p->profmsg == nullptr) return;
  catalogue.arena.release(p->profmsg, std::strlen(p->profmsg) + 1);
  p->profmsg = nullptr;
}

// Orders vendor_index the way vendor_list is ordered.
bool name_before(const vendor_rec* v, const char* name) {
  return ascii_compare_nocase(v->name, name) < 0;
}

uint8_t update_flag() {
  return reader.updating ? 1 : 0;
}

void set_file_name(printer_rec* p, std::string_view file_name) {
  // Cut, copied and upper-cased in one pass, ASCII letters only as txt_upper does: this
  // runs for every printer line.
  const size_t n = std::min(file_name.size(), static_cast<size_t>(kCatFileNameMax));
  for (size_t i = 0; i < n; ++i) p->file_name[i] = ascii_upper(file_name[i]);
  p->file_name[n] = 0;
}

// A stored name against the first len characters of another, as add_vendor compares.
bool same_name(const char* stored, const char* name, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    if (ascii_lower(stored[i]) != ascii_lower(name[i])) return false;
  }
  return stored[len] == 0;
}

void apply_options_to(printer_rec* p) {
  if (catalogue.pending_infomsg != 0) {
    p->infomsg = catalogue.pending_infomsg;
    catalogue.pending_infomsg = 0;
  }
  if (catalogue.pending_profmsg[0] != 0) {
    release_profmsg(p);
    size_t n = cut_length(catalogue.pending_profmsg, kCatProfmsgMax);
    p->profmsg = static_cast<char*>(catalogue.arena.allocate(n + 1));
    std::memcpy(p->profmsg, catalogue.pending_profmsg, n);
    p->profmsg[n] = 0;
    catalogue.pending_profmsg[0] = 0;
  }
}

// A second definition of a printer: new file name and spelling, unmarked, in its place.
// name, cut to len, equals the old one but for letter case, so it fits.
void redefine_printer(printer_rec* p, const char* name, size_t len, std::string_view file_name) {
  if (catalogue.pending_infomsg != 0 || catalogue.pending_profmsg[0] != 0 || reader.updating)
    apply_options_to(p);
  p->update = update_flag();
  p->logged = 0;
  p->set_mark(false);
  p->seq = catalogue.printer_seq++;
  std::memcpy(p->name, name, len);
  set_file_name(p, file_name);
  if (reader.updating) catalogue.current_vendor->update = 1;
}

// The run of a vendor number; null when the number never had a printer.
PrinterRun* run_of(int16_t vendor_number) {
  size_t at = static_cast<uint16_t>(vendor_number);
  return at < catalogue.printer_runs.size() ? &catalogue.printer_runs[at] : nullptr;
}

PrinterRun& run_for_insert(int16_t vendor_number) {
  size_t at = static_cast<uint16_t>(vendor_number);
  if (at >= catalogue.printer_runs.size()) catalogue.printer_runs.resize(at + 1);
  return catalogue.printer_runs[at];
}

void report_duplicate_message(int16_t number, const char* ctlfile) {
  int previous = windows.current_fixed;
  win_deselect();
  int h = pop_create(11, 5, 12, 75, 1, kAttrBright, "RUN-TIME ERROR:");
  bool shown = h > 0 && pop_open(h) == 0;
  if (shown) {
    attr_reverse();
    pop_clear(h);
    win_printf(" Duplicate definition of .INFO_MESSAGE %d in ", number);
    win_print_host(ctlfile);
    win_printf("\n");
    win_printf("    Second definition ignored. - Any key to continue.");
    attr_normal();
  }
  beep();
  key_wait(KeyWait::kAcknowledge);
  if (h > 0) {
    pop_close(h);
    pop_destroy(h);
  }
  if (previous != 0) win_select(previous);
}

}  // namespace

void vendor_rec::set_mark(bool on) {
  marked_ = on;
  attr = on ? kAttrReverse : kAttrNormal;
}

void printer_rec::set_mark(PrinterMark mark) {
  mark_ = mark;
  switch (mark) {
    case PrinterMark::kNone:
      attr = kAttrNormal;
      break;
    case PrinterMark::kSelected:
      attr = kAttrReverse;
      break;
    case PrinterMark::kUnsupported:
      attr = kAttrBright;
      break;
    case PrinterMark::kFileMissing:
      attr = kAttrBlinkBright;
      break;
  }
}

void catalogue_reset() {
  // Vendors, printers and profile messages go with the arena's blocks, info messages with
  // their owner.
  catalogue = Catalogue{};
  catalogue_settings = CatalogueSettings{};
}

void add_vendor(const char* name) {
  size_t len = cut_length(name, kCatNameMax);
  char cut[kCatNameMax + 1];
  std::memcpy(cut, name, len);
  cut[len] = 0;

  // The first record that does not sort before the name: the vendor itself, or the one
  // the new record goes in front of. Catalogues mostly list their vendors in order, so the
  // last one is looked at first.
  std::vector<vendor_rec*>& index = catalogue.vendor_index;
  auto at = !index.empty() && name_before(index.back(), cut)
                ? index.end()
                : std::lower_bound(index.begin(), index.end(), cut, name_before);
  if (at != index.end() && ascii_compare_nocase((*at)->name, cut) == 0) {
    catalogue.current_vendor = *at;
    return;
  }
  vendor_rec* before = at != index.end() ? *at : nullptr;
  vendor_rec* last = index.empty() ? nullptr : index.back();

  vendor_rec* v = allocate_record<vendor_rec>(len);
  v->number = ++catalogue.vendor_count;
  v->update = update_flag();
  v->logged = 0;
  v->attr_escape = kAttrEscape;
  v->set_mark(false);
  std::memcpy(v->name, cut, len + 1);
  // A name that sorts before the head becomes the new head: the list stays fully sorted.
  if (before != nullptr) {
    v->prev = before->prev;
    v->next = before;
    if (before->prev != nullptr)
      before->prev->next = v;
    else
      catalogue.vendor_list = v;
    before->prev = v;
  } else {
    v->prev = last;
    v->next = nullptr;
    if (last != nullptr)
      last->next = v;
    else
      catalogue.vendor_list = v;
  }
  index.insert(at, v);
  catalogue.current_vendor = v;
}

void add_printer(const char* name, const char* file_name) {
  add_printer(std::string_view(name, cut_length(name, kCatNameMax)),
              std::string_view(file_name, cut_length(file_name, kCatFileNameMax)));
}

void add_printer(std::string_view name_text, std::string_view file_name) {
  vendor_rec* vendor = catalogue.current_vendor;
  if (vendor == nullptr) return;  // the reader refuses a printer before any vendor
  const char* name = name_text.data();
  const size_t len = std::min(name_text.size(), static_cast<size_t>(kCatNameMax));

  PrinterRun& vendor_run = run_for_insert(vendor->number);
  printer_rec* after = nullptr;  // insertion point; null only for an empty list
  printer_rec* current = catalogue.current_printer;
  if (catalogue.printer_list == nullptr) {
    // first printer of the run
  } else if (current != nullptr && current->vendor_number == vendor->number && !reader.updating) {
    // Lines of one vendor in a row: no duplicate search, so a repeated name is a new entry.
    after = current;
  } else if (vendor_run.first == nullptr) {
    after = catalogue.printer_tail;  // the vendor's run starts at the end of the list
  } else {
    for (printer_rec* p = vendor_run.first;; p = p->next) {
      if (same_name(p->name, name, len)) {
        redefine_printer(p, name, len, file_name);
        return;
      }
      if (p == vendor_run.last) break;
    }
    after = vendor_run.last;
  }

  printer_rec* p = allocate_record<printer_rec>(len);
  p->prev = after;
  if (after != nullptr) {
    p->next = after->next;
    if (after->next != nullptr) after->next->prev = p;
    after->next = p;
  } else {
    p->next = nullptr;
    catalogue.printer_list = p;
  }
  if (vendor_run.first == nullptr) {
    vendor_run.first = vendor_run.last = p;
  } else if (after == vendor_run.last) {
    vendor_run.last = p;
  }
  if (after == catalogue.printer_tail) catalogue.printer_tail = p;
  p->vendor_number = vendor->number;
  p->seq = catalogue.printer_seq++;
  p->vnumber = 0;
  p->infomsg = 0;
  p->update = update_flag();
  p->logged = 0;
  p->profmsg = nullptr;
  set_file_name(p, file_name);
  p->attr_escape = kAttrEscape;
  p->set_mark(false);
  std::memcpy(p->name, name, len);
  p->name[len] = 0;
  catalogue.current_printer = p;
  if (reader.updating) vendor->update = 1;
}

void apply_printer_options() {
  if (catalogue.current_printer != nullptr) apply_options_to(catalogue.current_printer);
}

InfoMessagePtr make_info_message(int16_t number, const char* text) {
  size_t len = cut_length(text, kCatMessageMax);
  InfoMessagePtr m(
      static_cast<info_message_rec*>(::operator new(record_size<info_message_rec>(len))));
  m->next = nullptr;
  m->prev = nullptr;
  m->number = number;
  m->use_count = 0;
  m->duplicate = 0;
  std::memcpy(m->text, text, len);
  m->text[len] = 0;
  return m;
}

void store_info_message(int16_t number, const char* text, const char* ctlfile) {
  if (info_message_rec* first = find_info_message(number)) {
    first->duplicate = 1;
    report_duplicate_message(number, ctlfile);
    return;
  }
  info_message_rec* m = catalogue.info_messages.emplace_back(make_info_message(number, text)).get();
  m->prev = catalogue.info_message_tail;
  if (catalogue.info_message_tail != nullptr)
    catalogue.info_message_tail->next = m;
  else
    catalogue.info_message_list = m;
  catalogue.info_message_tail = m;
  ++catalogue.info_message_count;
  if (number > catalogue.info_message_max) catalogue.info_message_max = number;
}

info_message_rec* find_info_message(int16_t number) {
  for (info_message_rec* m = catalogue.info_message_list; m != nullptr; m = m->next)
    if (m->number == number) return m;
  return nullptr;
}

int16_t count_message_lines(const info_message_rec* message) {
  if (message == nullptr) return 0;
  int16_t lines = 1;
  for (const char* c = message->text; *c != 0; ++c)
    if (*c == '\n') ++lines;
  return lines;
}

void prune_for_update() {
  for (printer_rec* p = catalogue.printer_list; p != nullptr;)
    p = (p->logged == 0 && p->update == 0) ? remove_printer(p) : p->next;
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr;)
    v = (v->logged == 0 && v->update == 0) ? remove_vendor(v) : v->next;
}

printer_rec* remove_printer(printer_rec* printer) {
  printer_rec* next = printer->next;
  if (printer->prev != nullptr)
    printer->prev->next = next;
  else
    catalogue.printer_list = next;
  if (next != nullptr) next->prev = printer->prev;
  if (PrinterRun* r = run_of(printer->vendor_number)) {
    if (r->first == printer && r->last == printer) {
      r->first = r->last = nullptr;
    } else if (r->first == printer) {
      r->first = next;
    } else if (r->last == printer) {
      r->last = printer->prev;
    }
  }
  if (catalogue.printer_tail == printer) catalogue.printer_tail = printer->prev;
  // A cursor never points at a released record.
  if (catalogue.current_printer == printer) catalogue.current_printer = nullptr;
  release_profmsg(printer);
  release_record(printer);
  return next;
}

vendor_rec* remove_vendor(vendor_rec* vendor) {
  vendor_rec* next = vendor->next;
  if (vendor->prev != nullptr)
    vendor->prev->next = next;
  else
    catalogue.vendor_list = next;
  if (next != nullptr) next->prev = vendor->prev;
  if (catalogue.current_vendor == vendor) catalogue.current_vendor = nullptr;
  std::vector<vendor_rec*>& index = catalogue.vendor_index;
  auto at = std::lower_bound(index.begin(), index.end(), vendor->name, name_before);
  if (at != index.end() && *at == vendor) index.erase(at);
  release_record(vendor);
  return next;
}
