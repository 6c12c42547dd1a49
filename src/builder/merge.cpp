// SPDX-License-Identifier: Apache-2.0
#include "builder/merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "library/index.h"
#include "pc/ascii.h"
#include "pc/drives.h"
#include "pc/streams.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"
#include "selection/marking.h"

OldDocument old_document;

namespace {
[[maybe_unused]] const bool registered = state_register({old_document_free, nullptr});
}  // namespace

namespace {

// Zero bytes behind the document, so that its text ends whatever it holds.
constexpr size_t kDocumentPadding = 5;
constexpr int kDefaultDriverCompared = 11;

// A field of a line: up to width bytes from `from`, ending early at the line's end or a NUL.
void take_field(char* out, const uint8_t* data, size_t from, size_t end, int width) {
  int n = 0;
  for (size_t i = from; i < end && n < width && data[i] != 0; ++i)
    out[n++] = static_cast<char>(data[i]);
  out[n] = 0;
}

// Whether "vendor printer" begins with the len characters of name.
bool pair_begins_with(const char* vendor, const char* printer, const std::string& name) {
  const size_t len = name.size();
  size_t i = 0;
  for (const char* s = vendor; *s != 0 && i < len; ++s, ++i)
    if (*s != name[i]) return false;
  if (i < len) {
    if (name[i] != ' ') return false;
    ++i;
  }
  for (const char* s = printer; *s != 0 && i < len; ++s, ++i)
    if (*s != name[i]) return false;
  return i == len;
}

// The name a printer was written under: its profile message, or its vendor's name and its
// own.
bool stands_for(const vendor_rec* v, const printer_rec* p, const std::string& name) {
  if (p->profmsg != nullptr) return std::strncmp(p->profmsg, name.c_str(), name.size()) == 0;
  return v->name[0] == name[0] && pair_begins_with(v->name, p->name, name);
}

void not_merged(const char* why) {
  win_printf("%s", why);
  win_printf("Current driver library NOT merged:\n");
  win_printf("Press any key to continue.\n");
  beep();
  key_wait(KeyWait::kAcknowledge);
}

void not_found() {
  attr_bright();
  win_printf("NOT FOUND\n");
  attr_normal();
  beep();
  const int row = cur_row();
  const int col = cur_col();
  win_printf("Press any key to continue.");
  key_wait(KeyWait::kAcknowledge);
  cur_goto(row, col);
  win_printf("%26s", "");
  cur_goto(row, col);
}

}  // namespace

bool next_document_line(const uint8_t* data, size_t size, size_t* at, DocumentLine* line) {
  const size_t start = *at;
  if (data == nullptr || start >= size) return false;
  if (data[start] == kControlEndMark || data[start] == 0) return false;
  const void* lf = std::memchr(data + start, '\n', size - start);
  if (lf == nullptr) return false;
  const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(lf) - data);
  // The fields are fixed-width; a line shorter than they are ends them early.
  const size_t text_end = end > start && data[end - 1] == '\r' ? end - 1 : end;
  take_field(line->name, data, start, text_end, kControlNameWidth);
  take_field(line->driver, data, start + kControlNameWidth, text_end, kControlFileWidth);
  *at = end + 1;
  return true;
}

bool is_default_record(const DocumentLine& line) {
  for (int i = 0; i < kDefaultDriverCompared; ++i) {
    if (ascii_upper(line.driver[i]) != kDefaultDriverFile[i]) return false;
  }
  return true;
}

void old_document_free() {
  old_document.bytes.clear();
  old_document.bytes.shrink_to_fit();
  old_document.unmatched.clear();
}

int read_old_control_document() {
  old_document_free();
  const index_item* item = find_old_item(kControlDocumentName);
  if (item == nullptr) {
    win_printf("Can't locate driver control document file:\n");
    return -1;
  }
  errno = 0;
  pc::DosFile file(pc::dos_open_unseen(settings().dstlib_path));
  if (!file) {
    if (errno == ENOENT || errno == ENOTDIR) return -1;
    installed_library_not_read(errno);
  }
  FILE* f = file.get();
  // Mend: a document that the file does not wholly hold is damaged; it is refused rather
  // than read past, and no length an index claims is allocated before it is seen to be there.
  long file_size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) file_size = std::ftell(f);
  const uint64_t end = static_cast<uint64_t>(item->data_offset) + item->data_length;
  if (file_size < 0) installed_library_not_read(errno);
  bool read = end <= static_cast<uint64_t>(file_size);
  if (read && std::fseek(f, static_cast<long>(item->data_offset), SEEK_SET) != 0)
    installed_library_not_read(errno);
  if (read) {
    old_document.bytes.assign(static_cast<size_t>(item->data_length) + kDocumentPadding, 0);
    errno = 0;
    read = pc::dos_read(f, old_document.bytes.data(), item->data_length) == item->data_length;
    if (!read && std::ferror(f)) installed_library_not_read(errno);
  }
  file.close();
  if (!read) {
    old_document_free();
    return -1;
  }
  return 0;
}

DocumentNames::DocumentNames() {
  // The vendor of each number: the first of the list that has it.
  std::vector<std::pair<int16_t, vendor_rec*>> vendors;
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next)
    vendors.emplace_back(v->number, v);
  std::stable_sort(vendors.begin(), vendors.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t position = 0;
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next, ++position) {
    auto at = std::lower_bound(vendors.begin(), vendors.end(), p->vendor_number,
                               [](const auto& e, int16_t n) { return e.first < n; });
    if (at == vendors.end() || at->first != p->vendor_number) continue;
    entries_.push_back({written_name(at->second, p), position, p, at->second});
  }
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.position < b.position;
  });
}

std::string DocumentNames::written_name(const vendor_rec* v, const printer_rec* p) {
  if (p->profmsg != nullptr) return p->profmsg;
  return std::string(v->name) + ' ' + p->name;
}

int DocumentNames::find_and_flag(const char* name, const char* driver, int mode) {
  std::string key = name;
  while (!key.empty() && key.back() == ' ') key.pop_back();
  // Mend: a blank name (only a damaged document has one) would begin every profile message.
  if (key.empty()) return kNotFound;
  std::string file = driver != nullptr ? driver : "";
  while (!file.empty() && file.back() == ' ') file.pop_back();

  // Every printer the name fits, in catalogue order. Names are cut to the document's
  // field, so twins that differ only further on all fit.
  std::vector<const Entry*> fits;
  for (auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                  [](const Entry&e, const std::string&k) { return e.key < k; });
       at != entries_.end() && at->key.compare(0, key.size(), key) == 0; ++at) {
    if (stands_for(at->vendor, at->printer, key)) fits.push_back(&*at);
  }
  if (fits.empty()) return kNotFound;
  std::sort(fits.begin(), fits.end(),
            [](const Entry* a, const Entry* b) { return a->position < b->position; });
  // The first one no earlier record took whose driver file is the record's; else the first
  // not taken; else, every one taken, the first.
  const Entry* chosen = nullptr;
  for (const Entry* e : fits) {
    if (e->printer->logged == 0 && ascii_equal_nocase(e->printer->file_name, file.c_str())) {
      chosen = e;
      break;
    }
  }
  for (size_t i = 0; chosen == nullptr && i < fits.size(); ++i)
    if (fits[i]->printer->logged == 0) chosen = fits[i];
  if (chosen == nullptr) chosen = fits.front();

  vendor_rec* v = chosen->vendor;
  printer_rec* p = chosen->printer;
  catalogue.current_vendor = v;
  catalogue.current_printer = p;
  p->logged = 1;
  v->logged = 1;
  if (mode == kMergeMark) {
    mark_printer();
    return kMarked;
  }
  return kLogged;
}

int find_and_flag(const char* name, const char* driver, int mode) {
  DocumentNames names;
  return names.find_and_flag(name, driver, mode);
}

void merge_existing_library(int mode) {
  if (mode == 0) return;
  win_clear(kWinDialog);
  if (read_old_library_index() != 0) {
    not_merged("Can't read old library index:\n");
    return;
  }
  if (read_old_control_document() != 0) {
    not_merged("Can't read old driver control document:\n");
    discard_old_library_index();
    return;
  }
  const uint8_t* data = old_document.bytes.data();
  const size_t size = old_document.bytes.size();
  DocumentNames names;
  DocumentLine line;
  for (size_t at = 0; next_document_line(data, size, &at, &line);) {
    if (is_default_record(line)) continue;
    win_printf("%s - ", win_literal(line.name).c_str());
    switch (names.find_and_flag(line.name, line.driver, mode)) {
      case kLogged:
        win_printf("logged\n");
        break;
      case kMarked:
        win_printf("marked\n");
        break;
      default:
        old_document.unmatched.push_back(line);
        not_found();
        break;
    }
  }
}

void existing_library_at_startup(int keep) {
  const int remembered = windows.current_fixed;
  // A name that cannot be looked at is never taken for no library there: that would skip
  // the question and replace the library unasked. A directory there is the writer's to
  // refuse.
  const pc::Look look = pc::dos_look(settings().dstlib_path, nullptr);
  if (look == pc::Look::kFailed) installed_library_not_read(errno);
  if (look != pc::Look::kFile) return;
  txt_copy(dialog_title, "Existing Library File", sizeof dialog_title);
  win_open(kWinDialog);
  win_clear(kWinDialog);
  win_printf(" Current library: ");
  win_print_host(settings().dstlib_path);
  win_printf("\n");
  win_printf("\nOptions:\n");
  win_printf("   1 - Select all drivers manually:\n");
  win_printf("       (drivers in current library will not be included in the library\n");
  win_printf("        you are about to install unless you re-select them manually.)\n");
  win_printf("\n");
  win_printf("   2 - Auto-select: Mark all drivers in current library.\n");
  win_printf("       (drivers in the current library will be marked for you and\n");
  win_printf("        included in the library you are about to install unless you\n");
  win_printf("        deselect them manually.)");
  if (settings().install_all != 1) tone(1000, 2);
  for (;;) {
    const uint16_t key =
        settings().install_all == 1 ? static_cast<uint16_t>('1') : key_wait(KeyWait::kDecision);
    const char c = static_cast<char>(key & 0xFF);
    if (c == '1') {
      merge_existing_library(keep);
      break;
    }
    if (c == '2') {
      merge_existing_library(kMergeMark);
      break;
    }
    beep();
  }
  if (keep == 0) {
    discard_old_library_index();
    old_document_free();
  }
  win_close(kWinDialog);
  if (remembered != 0) win_select(remembered);
}
