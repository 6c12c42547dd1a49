// SPDX-License-Identifier: Apache-2.0
#include "library/check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "library/format.h"
#include "library/gpd.h"

namespace {

// Checks a driver library held in memory and gathers a line of text for each fault it finds, going
// on after a fault wherever the rest can still be read. run() parses the header and index into the
// shared header and items, builds the name lookup from them, and then goes from the header through
// the items and their data to the control document. Checks that read an item's bytes do so only
// after in_bounds has accepted it. Findings collect in problems, while remarks that are not faults
// go to notes.
struct Checker {
  const uint8_t* data;
  size_t size;
  // Held by reference, so the caller's options must outlive the checker.
  const CheckOptions& options;
  flib_header header;
  std::vector<index_item> items;
  NameLookup lookup;
  std::vector<std::string> problems;
  // May be null, in which case note() drops its remarks.
  std::vector<std::string>* notes;

  // The attribute counts the implicit this as argument 1, hence 2 and 3. Text beyond 399
  // characters is cut by vsnprintf.
  void report(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    problems.push_back(line);
  }

  void note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (notes == nullptr) return;
    char line[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    notes->push_back(line);
  }

  // "item 3 (NAME.GPD)", the name shown printable.
  std::string subject(size_t i) const {
    return "item " + std::to_string(i) + " (" + printable_name(item_name(items[i])) + ")";
  }

  bool in_bounds(const index_item& item) const {
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
    // and pass. Data ending exactly at the library's end is accepted.
    return static_cast<uint64_t>(item.data_offset) + item.data_length <= size;
  }

  void check_header() {
    if (header.format_byte != kFlibFormatByte || header.format_byte2 != kFlibFormatByte2)
      report("header: format bytes are 0x%02X and 0x%02X, not 0x0B and 0x4C", header.format_byte,
             header.format_byte2);
    if (header.signature != kFlibSignature)
      report("header: signature is %04X, not ABCD", header.signature);
    if (header.item_length != kIndexItemSize)
      report("header: item length byte is %u, not 25", header.item_length);
  }

  void check_index() {
    // The count and the length describe the same index, so they must agree: 3 items of 25 bytes
    // need a length of 75.
    size_t wanted = static_cast<size_t>(header.item_count) * kIndexItemSize;
    if (wanted != header.index_length)
      report("index: item count %u needs %zu bytes, but the index length is %u", header.item_count,
             wanted, header.index_length);
    size_t end = kFlibHeaderSize + static_cast<size_t>(header.index_length);
    if (end > size)
      report("index: the index ends at byte %zu, past the end of the library (%zu bytes)", end,
             size);
    // Takes the larger of the two index sizes, so that a length too small for the count cannot
    // hide an overrun. With 4 items and a length of 75, 14 + 100 = 114 bytes must fit on the first
    // volume.
    size_t needed = kFlibHeaderSize + std::max(wanted, static_cast<size_t>(header.index_length));
    if (!options.volume_sizes.empty() && needed > options.volume_sizes[0])
      report(
          "index: the header and index (%zu bytes) do not lie wholly on the first volume "
          "(%llu bytes)",
          needed, static_cast<unsigned long long>(options.volume_sizes[0]));
    if (items.size() < header.item_count)
      report("index: only %zu of %u items could be read", items.size(), header.item_count);
  }

  void check_items() {
    // First byte where item data may start: a one-item index ends at 14 + 25 = 39, so offset 39 is
    // accepted and 38 is reported.
    size_t index_end = kFlibHeaderSize + static_cast<size_t>(header.index_length);
    for (size_t i = 0; i < items.size(); ++i) {
      const index_item& item = items[i];
      std::string name = item_name(item);
      if (name.empty()) report("%s: the item has no name", subject(i).c_str());
      for (char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and be taken for control
        // characters without this conversion.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '/' || c == '\\') {
          report("%s: the name is not a DOS file name", subject(i).c_str());
          // One bad character is enough; stopping here gives one line per name.
          break;
        }
      }
      if (!in_bounds(item)) {
        report("%s: data at offset %u, length %u, runs past the end of the library (%zu bytes)",
               subject(i).c_str(), item.data_offset, item.data_length, size);
      }
      // Tested apart from the bounds above, so one item can be reported for both.
      if (item.data_offset < index_end) {
        report("%s: data at offset %u lies inside the header or index (which end at %zu)",
               subject(i).c_str(), item.data_offset, index_end);
      }
    }
  }

  void check_overlaps() {
    std::vector<size_t> order;
    // Empty items occupy no bytes and cannot overlap; items out of bounds were already reported by
    // check_items.
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].data_length > 0 && in_bounds(items[i])) order.push_back(i);
    // The stable sort keeps items with equal offsets in index order, so the report names them in
    // that order.
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      return items[a].data_offset < items[b].data_offset;
    });
    // Each item is compared with the earlier one that reaches furthest: one line per item.
    size_t reach = 0;
    bool have = false;
    for (size_t i : order) {
      uint64_t start = items[i].data_offset;
      if (have) {
        uint64_t reach_end =
            static_cast<uint64_t>(items[reach].data_offset) + items[reach].data_length;
        // Data that starts exactly where the earlier data ends does not overlap.
        if (start < reach_end)
          report("%s and %s: their data overlap (offset %u, length %u; offset %u, length %u)",
                 subject(reach).c_str(), subject(i).c_str(), items[reach].data_offset,
                 items[reach].data_length, items[i].data_offset, items[i].data_length);
        uint64_t end = start + items[i].data_length;
        // Reach moves only to an item that ends later. With data at 100-150, 110-120 and 140-160,
        // the third is still compared with the first and found to overlap, which its neighbour
        // ending at 120 would not show.
        if (end > reach_end) reach = i;
      } else {
        reach = i;
        have = true;
      }
    }
  }

  void check_duplicates() {
    for (size_t i = 0; i < items.size(); ++i) {
      // The lookup gives one index per name, so an item that gets back another's index is a
      // duplicate; the item found is not reported itself.
      int first = lookup.find(items[i].name);
      // A name of 12 characters is unterminated; the lookup reads only 12 of them.
      if (first >= 0 && static_cast<size_t>(first) != i)
        report("%s: the name is also item %d's; lookups find item %d only", subject(i).c_str(),
               first, first);
    }
  }

  bool holds(const char* name) const { return lookup.find(name) >= 0; }

  // The item must be in bounds, since its bytes are read here; run() tests that before calling.
  void check_gpd(size_t i) {
    const index_item& item = items[i];
    const uint8_t* file = data + item.data_offset;
    GpdWidthRefs refs = gpd_width_refs(file, item.data_length);
    std::string who = subject(i);
    switch (refs.status) {
      case GpdTableStatus::kOk:
        break;
      case GpdTableStatus::kTooShort:
        // Shorter than its reference-table word, it names no width table, and the installer
        // installs it as it is.
        note(
            "%s: %u bytes, shorter than the width-table reference word at 0x102: it names "
            "no width table",
            who.c_str(), item.data_length);
        return;
      case GpdTableStatus::kTableOutside:
        report("%s: the width-table reference table at %u lies outside the file (%u bytes)",
               who.c_str(), refs.table_offset, item.data_length);
        return;
      case GpdTableStatus::kTableTruncated:
        report(
            "%s: the width-table reference table at %u (%u entries) runs past the end of "
            "the file (%u bytes)",
            who.c_str(), refs.table_offset, refs.entry_count, item.data_length);
        // Unlike the two cases above, this does not return: the references that were gathered are
        // still checked below.
        break;
    }
    for (const GpdWidthRef& ref : refs.refs) {
      switch (ref.status) {
        case GpdRefStatus::kOk:
          if (!holds(ref.name.c_str()))
            report("%s: width table %s is not in the library", who.c_str(), ref.name.c_str());
          break;
        case GpdRefStatus::kRecordOutside:
          report("%s: width-table reference %d points outside the file (offset %u)", who.c_str(),
                 ref.entry, ref.record_offset);
          break;
        case GpdRefStatus::kNameTruncated:
          report(
              "%s: width-table reference %d: a name of %u characters at %u runs past the "
              "end of the file",
              who.c_str(), ref.entry, ref.name_length, ref.record_offset);
          break;
        case GpdRefStatus::kNameEmpty:
          report("%s: width-table reference %d has an empty name", who.c_str(), ref.entry);
          break;
        case GpdRefStatus::kNameTooLong:
          report("%s: width-table reference %d: a name of %u characters is longer than 12",
                 who.c_str(), ref.entry, ref.name_length);
          break;
      }
    }
  }

  static bool ends_with_gpd(const std::string& name) {
    if (name.size() < 4) return false;
    const char* tail = name.c_str() + name.size() - 4;
    // Setting bit 0x20 folds ASCII case, so 'G' (0x47) and 'g' (0x67) both match.
    return tail[0] == '.' && (tail[1] | 0x20) == 'g' && (tail[2] | 0x20) == 'p' &&
           (tail[3] | 0x20) == 'd';
  }

  void check_document() {
    int at = lookup.find(kControlDocumentName);
    if (at < 0) {
      // A missing control document is a fault only when the options say this is a destination
      // library.
      if (options.destination)
        report("control document: the library holds no %s", kControlDocumentName);
      return;
    }
    const index_item& item = items[static_cast<size_t>(at)];
    if (!in_bounds(item)) return;  // reported with the item
    const uint8_t* doc = data + item.data_offset;
    size_t len = item.data_length;
    std::string who = subject(static_cast<size_t>(at));
    // The length is tested first, because an empty document has no last byte to read.
    if (len == 0 || doc[len - 1] != 0x1A) {
      report("%s: the control document does not end with the end mark 0x1A", who.c_str());
    }
    if (std::memchr(doc, 0, len) != nullptr)
      report("%s: the control document holds a NUL byte", who.c_str());
    // The end mark belongs to no record, so it is left out of the size; without a mark every byte
    // counts as record data.
    size_t body = len > 0 && doc[len - 1] == 0x1A ? len - 1 : len;
    if (body % kControlRecordSize != 0)
      report("%s: %zu bytes of records is not a whole number of %d-byte records", who.c_str(), body,
             kControlRecordSize);
    // The division drops a partial last record, which the line above has reported, so the loop
    // sees whole records only.
    size_t records = body / kControlRecordSize;
    if (records == 0) {
      report("%s: the control document has no default-driver record", who.c_str());
      return;
    }
    for (size_t r = 0; r < records; ++r) {
      const uint8_t* rec = doc + r * kControlRecordSize;
      // The driver name takes bytes 20 to 31, padded with spaces that are stripped before it is
      // looked up.
      std::string driver(reinterpret_cast<const char*>(rec + 20), 12);
      while (!driver.empty() && driver.back() == ' ') driver.pop_back();
      bool hex = true;
      for (int k = 32; k < 36; ++k) {
        uint8_t c = rec[k];
        // Lower-case digits are refused: "00AF" passes and "00af" does not.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) hex = false;
      }
      if (!hex)
        report("%s: record %zu: the printer number is not four hexadecimal digits", who.c_str(), r);
      if (rec[36] != '\r' || rec[37] != '\n')
        report("%s: record %zu does not end with CR LF", who.c_str(), r);
      if (r == 0) {
        if (driver != kDefaultDriverFile || std::memcmp(rec + 32, "0000", 4) != 0)
          report("%s: record 0 is not the default-driver record (%s, 0000)", who.c_str(),
                 kDefaultDriverFile);
        // Record 0 is held to its fixed content only; its driver file is not looked up in the
        // library.
        continue;
      }
      // A name holding a NUL is not looked up, as c_str() would cut it short; the NUL itself was
      // reported for the whole document above.
      if (driver.empty()) {
        report("%s: record %zu names no driver file", who.c_str(), r);
      } else if (driver.find('\0') == std::string::npos && !holds(driver.c_str())) {
        report("%s: record %zu: driver file %s is not in the library", who.c_str(), r,
               driver.c_str());
      }
    }
  }

  void run() {
    // Only a short header stops the run. After any other status the checks work on whatever items
    // were read, and check_index reports a shortfall.
    IndexStatus status = index_parse(data, size, &header, &items);
    if (status == IndexStatus::kShortHeader) {
      report("header: the library holds %zu bytes, fewer than the 14 of its header", size);
      return;
    }
    // Must come before the duplicate, width-table and control-document checks, which all search by
    // name.
    lookup.build(items);
    check_header();
    check_index();
    check_items();
    check_overlaps();
    check_duplicates();
    for (size_t i = 0; i < items.size(); ++i)
      if (ends_with_gpd(item_name(items[i])) && in_bounds(items[i])) check_gpd(i);
    check_document();
  }
};

}  // namespace

// An empty result means that no check found a fault. The data must stay readable for the whole
// call, as it is not copied.
std::vector<std::string> library_check(const uint8_t* data, size_t size,
                                       const CheckOptions& options,
                                       std::vector<std::string>* notes) {
  // The values follow the order of the fields, the four empty ones being header, items, lookup and
  // problems; moving a field means changing this line too.
  Checker c{data, size, options, {}, {}, {}, {}, notes};
  c.run();
  return c.problems;
}
