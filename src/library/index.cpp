#include "library/index.h"

#include <vector>

#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "library/volume.h"
#include "pc/dosfs.h"
#include "screen/output.h"

SourceIndex source_index;
OldLibraryIndex old_library_index;

namespace {
[[maybe_unused]] const bool source_registered =
    state_register({"source index", [] { index_table_clear(&source_index); }, nullptr});
[[maybe_unused]] const bool old_registered = state_register(
    {"old library index", [] { discard_old_library_index(); }, close_old_library_stream});
}  // namespace

namespace {

// Header and index in two reads, as they lie at the start of the library. Only the bytes
// that really came are parsed, so a short file leaves the lookups short, never garbage.
IndexStatus read_index(FILE* stream, IndexTable* table) {
  index_table_clear(table);
  std::vector<uint8_t> bytes(kFlibHeaderSize);
  size_t got = 0;
  if (stream != nullptr && std::fseek(stream, 0, SEEK_SET) == 0)
    got = std::fread(bytes.data(), 1, kFlibHeaderSize, stream);
  if (got == static_cast<size_t>(kFlibHeaderSize)) {
    size_t length = get_le16(bytes.data() + 9);
    bytes.resize(kFlibHeaderSize + length);
    got += std::fread(bytes.data() + kFlibHeaderSize, 1, length, stream);
  }
  return index_table_load(table, bytes.data(), got);
}

}  // namespace

IndexStatus read_source_index() {
  IndexStatus status = read_index(src_stream(), &source_index);
  if (status != IndexStatus::kOk) {
    // Mend: a damaged index is named rather than read past; what was read whole is kept.
    print_labelled_name("SOURCE LIBRARY INDEX DAMAGED:", run.srclib_found);
    win_printf(" %s; %u items usable.\n", index_status_text(status), source_index.item_count);
    win_printf(" Press any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
  }
  return status;
}

int read_old_library_index() {
  discard_old_library_index();
  pc::DosFile stream(pc::dos_open_unseen(run.dstlib_path));
  if (!stream) return -1;
  if (read_index(stream.get(), &old_library_index) != IndexStatus::kOk) {
    // Mend: a damaged old index counts as unreadable, so the merge says so.
    index_table_clear(&old_library_index);
    return -1;
  }
  if (run.update_mode == 1) old_library_index.stream = std::move(stream);
  return 0;
}

void discard_old_library_index() {
  index_table_clear(&old_library_index);
  old_library_index.header = flib_header{};
  close_old_library_stream();
}

FILE* old_library_stream() {
  return old_library_index.stream.get();
}

void close_old_library_stream() {
  old_library_index.stream.reset();
}

void old_library_read_from(pc::DosFile image) {
  old_library_index.stream = std::move(image);
}

const index_item* find_source_item(const char* name) {
  return index_table_find(source_index, name);
}

const index_item* find_old_item(const char* name) {
  return index_table_find(old_library_index, name);
}
