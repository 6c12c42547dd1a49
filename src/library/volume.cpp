// SPDX-License-Identifier: Apache-2.0
#include "library/volume.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exit.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "library/index.h"
#include "library/locate.h"
#include "pc/drives.h"
#include "pc/files.h"
#include "pc/locale.h"
#include "pc/machine.h"
#include "pc/streams.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

Transfer transfer;

namespace {

// The size of the file read_item_part reads from, taken at its first read after a mount or
// reread_file_sizes(), since a compile reads from thousands of files in one volume file.
struct PartFile {
  FILE* stream = nullptr;
  int64_t size = -1;
};
PartFile part_file;

// The host's error of the last read of a file's data that failed, 0 when it ended short.
int item_read_error = 0;

// The mounted volume's file (the library's, for one of a single volume).
struct SourceStream {
  pc::DosFile file;
};
SourceStream source_library;

[[maybe_unused]] const bool registered = state_register({[] {
                                                           volumes_reset();
                                                           transfer = Transfer{};
                                                           part_file = PartFile{};
                                                         },
                                                         src_stream_close});

// Bytes a whole-file read asks for at a time, so that a length the library cannot back
// never costs memory it does not hold.
constexpr uint32_t kReadChunk = 1u << 20;

}  // namespace

FILE* src_stream() {
  return source_library.file.get();
}

void src_stream_close() {
  part_file = PartFile{};
  source_library.file.reset();
}

namespace {

// One source stream is open at a time, so one buffer serves them all. The C library keeps
// its own small buffer when it is given none, whatever size is asked for.
void set_source_buffer(FILE* f) {
  static char buffer[kSourceBufferSize];
  if (std::setvbuf(f, buffer, _IOFBF, sizeof buffer) != 0) end_run(ExitCode::kOutOfMemory);
}

}  // namespace

bool src_stream_open(const char* path) {
  src_stream_close();
  source_library.file.reset(pc::dos_open(path, "rb"));
  if (!source_library.file) return false;
  set_source_buffer(source_library.file.get());
  return true;
}

namespace {

// The volume's file, with the source library's stream buffer; null when it cannot be
// opened. A refused buffer ends the run like any exhausted memory.
FILE* open_volume_file(const char* path) {
  FILE* f = pc::dos_open(path, "rb");
  if (f != nullptr) set_source_buffer(f);
  return f;
}

[[noreturn]] void no_such_volume(int n, const char* caller) {
  win_printf("error when mounting volume. - Press any key..\n");
  key_wait(KeyWait::kAcknowledge);
  win_open(kWinDialog);
  win_clear(kWinDialog);
  win_printf("\n\n DISK NUMBER %d not found... called by: %s\n", n, caller);
  const vdisk_record* last = last_volume();
  win_printf("current vdisk: %d - %s\n", last->number, last->label);
  win_printf("volsize: %lld, osetlow: %lld, osethigh %lld\n", static_cast<long long>(last->volsize),
             static_cast<long long>(last->osetlow), static_cast<long long>(last->osethigh));
  win_printf("Press any key to exit.\n");
  key_wait(KeyWait::kAcknowledge);
  end_run(ExitCode::kNoSuchVolume);
}

// Waits until the file is there and opens it, asking for its diskette meanwhile; ESC ends
// the run. A file that is there but cannot be opened is asked for again.
FILE* wait_for_volume(const char* path, const char* label, int64_t* size) {
  for (;;) {
    int64_t found_size = 0;
    if (source_file_found(path, &found_size)) {
      FILE* f = open_volume_file(path);
      if (f != nullptr) {
        if (size != nullptr) *size = found_size;
        return f;
      }
      // Mend: a file that is there and cannot be opened is named with the reason; asking
      // for its diskette again would never end.
      end_run_unreadable("SOURCE DRIVER LIBRARY NOT OPENED:", path, errno,
                         ExitCode::kSourceNotOpened);
    }
    if (disk_prompt(label, {path}) == kKeyEsc) end_run(ExitCode::kEscAtDiskPrompt);
  }
}

// The mounted volume's file as src_stream. A volume stepped on to through the known records
// is not asked for then, since nothing may be read from it; its disk is checked here, before
// the first read.
void open_mounted(const char* caller) {
  if (src_stream() != nullptr) return;
  vdisk_record* r = find_volume(volumes.mounted);
  if (r == nullptr) no_such_volume(volumes.mounted, caller);
  source_library.file.reset(wait_for_volume(r->path, r->label, nullptr));
}

const char* located_name() {
  return volumes.libname[0] != 0 ? volumes.libname : settings().srclib;
}

// Reads up to want bytes into the buffer at `at`, growing it only as far as the bytes that
// come need.
uint32_t read_growing(FILE* stream, std::vector<uint8_t>* buffer, uint32_t at, uint32_t want) {
  if (stream == nullptr) return 0;
  uint32_t done = 0;
  while (done < want) {
    uint32_t chunk = want - done;
    size_t room = buffer->size() > at + done ? buffer->size() - at - done : 0;
    if (room == 0) {
      if (chunk > kReadChunk) chunk = kReadChunk;
      buffer->resize(static_cast<size_t>(at) + done + chunk);
    } else if (chunk > room) {
      chunk = static_cast<uint32_t>(room);
    }
    size_t n = pc::dos_read(stream, buffer->data() + at + done, chunk);
    done += static_cast<uint32_t>(n);
    if (n < chunk) {
      if (std::ferror(stream)) item_read_error = errno != 0 ? errno : EIO;
      break;
    }
  }
  return done;
}

}  // namespace

void mount_volume(int n, const char* caller) {
  if (n == volumes.mounted) return;
  if (settings().debug_level == 1) {
    win_printf("VDISK MOUNT VOLNUM REQUEST: disk # %d, from %s\n", n, caller);
    win_printf("Press any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
  }
  src_stream_close();
  vdisk_record* r = find_volume(n);
  if (r == nullptr) no_such_volume(n, caller);
  volumes.current = r;
  FILE* f = wait_for_volume(r->path, r->label, nullptr);
  txt_copy(progress.srclib_found, r->path, kNameSize);
  source_library.file.reset(f);
  volumes.mounted = r->number;
}

void mount_next_volume(const char* caller) {
  if (settings().debug_level == 1) {
    win_printf("VDISK MOUNT NEXT VOL REQUEST: disk # %d, from %s\n", volumes.mounted + 1, caller);
    win_printf("Press any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
  }
  src_stream_close();
  vdisk_record* cur = find_volume(volumes.mounted);
  if (cur == nullptr) no_such_volume(volumes.mounted, caller);
  volumes.current = cur;
  if (cur->next != nullptr) {
    // Straight on to a known volume: its disk is asked for when something is read from it
    // (open_mounted), not when the compile passes over it to find the volume after.
    vdisk_record* r = cur->next;
    volumes.current = r;
    txt_copy(progress.srclib_found, r->path, kNameSize);
    int64_t size = 0;
    source_library.file.reset(source_file_found(r->path, &size) ? open_volume_file(r->path)
                                                                : nullptr);
    volumes.mounted = r->number;
    return;
  }
  volumes.volume_letter[0] = static_cast<char>(volumes.volume_letter[0] + 1);
  char letter = volumes.volume_letter[0];
  std::string label = volume_label(located_name(), letter);
  std::string path = std::string(settings().srcpath) + volume_file_name(located_name(), letter);
  if (path.size() >= static_cast<size_t>(kNameSize)) library_path_too_long(path.c_str());
  int64_t size = 0;
  FILE* f = wait_for_volume(path.c_str(), label.c_str(), &size);
  txt_copy(progress.srclib_found, path.c_str(), kNameSize);
  vdisk_record* r = add_volume(label.c_str(), path.c_str(), size);
  volumes.current = r;
  volumes.mounted = r->number;
  source_library.file.reset(f);
}

namespace {

// Nobody can insert a disk for a batch run that has no key left: it ends as a volume that
// does not exist ends, having said where it looked, so that the log tells a wrong path
// from a missing diskette.
[[noreturn]] void no_disk_can_come(const std::vector<std::string>& looked_for) {
  std::string reason = "drvset: no key can answer the disk prompt; looked for:";
  for (const std::string& path : looked_for) {
    reason += "\n  " + path;
    const std::string host = pc::dos_to_host(path.c_str());
    if (!host.empty() && host != path) reason += " (" + host + ")";
  }
  end_run(ExitCode::kNoSuchVolume, reason.c_str());
}

}  // namespace

uint16_t disk_prompt(const char* label, const std::vector<std::string>& looked_for) {
  int remembered = windows.current_fixed;
  if (!volumes.swap_notice_shown) {
    dialog_title[0] = 0;
    attr_normal();
    win_open(kWinDialog);
    win_clear(kWinDialog);
    if (catalogue_settings.dswap_message != nullptr) {
      print_long(catalogue_settings.dswap_message.get());
    } else {
      win_printf("\n\n");
      win_printf("   The installation procedure may require a number of disk swaps.\n");
      win_printf("   You will be prompted when disk changes are needed.\n");
      win_printf("\n");
      win_printf("   Press any key when ready to proceed.");
    }
    key_wait(KeyWait::kAcknowledge);
    win_close(kWinDialog);
    volumes.swap_notice_shown = true;
  }
  txt_copy(dialog_title, "DIFFERENT DISK REQUIRED", sizeof dialog_title);
  win_open(kWinDialog);
  attr_reverse();
  win_clear(kWinDialog);
  beep();
  const char* letter_part = std::strlen(label) > 7 ? label + 7 : "";
  win_printf("\n\n");
  win_printf(" SOURCE LIBRARY FILE NEEDED:\n\n");
  win_printf(" Please insert %s%s in drive ", catalogue_settings.disk_volname, letter_part);
  break_line_for(static_cast<int>(pc::host_text_on_screen(settings().srcpath).size()) + 1);
  win_print_host(settings().srcpath);
  win_printf(" \n\n");
  win_printf(" Press ESC to abort, any other key when ready.\n");
  win_printf("\n");
  win_printf(" After the correct disk has been inserted:\n");
  win_printf(" DO NOT REMOVE THE DISK UNTIL PROMPTED TO DO SO.\n");
  // The file asked for, on the window's last row when it fits there, so that a wrong path
  // shows at once. No line feed: the window must not scroll the text above away.
  if (!looked_for.empty()) {
    const std::string head = " Looking for: ";
    const size_t width = head.size() + pc::host_text_on_screen(looked_for.back()).size();
    if (static_cast<int>(width) <= region_right() - region_left()) {
      win_print(head.c_str());
      win_print_host(looked_for.back().c_str());
    }
  }
  attr_normal();
  if (!key_can_come()) {
    // Said as the screen shows it, before the run ends.
    key_wait(KeyWait::kAcknowledge);
    no_disk_can_come(looked_for);
  }
  uint16_t key = key_wait(KeyWait::kDecision);
  win_close(kWinDialog);
  if (remembered != 0) win_select(remembered);
  return key;
}

int compute_source_volume(uint32_t rba, uint32_t size, const char* caller) {
  if (rba == 0) return 0;
  if (settings().debug_level == 50) {
    char at[10];
    format_rba(at, rba);
    win_printf("VDISK COMPUTE_SOURCE_VOL: rba %s, size %ld  by %s\n", at, static_cast<long>(size),
               caller);
    win_printf("Press any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
  }
  // Mend: a library found as one file has no volume after it; a file the index places
  // beyond its end is taken from it, where it comes up short and is reported so, rather
  // than asked for on a diskette that does not exist.
  if (volumes.single_file) {
    vdisk_record* one = find_volume(1);
    if (one != nullptr && !volume_covers(*one, rba)) return 1;
  }
  for (int k = 1;; ++k) {
    vdisk_record* r = find_volume(k);
    while (r == nullptr) {
      mount_next_volume("compute_source_volume()");
      mount_volume(k - 1, "compute_source_volume()");
      r = find_volume(k);
    }
    volumes.current = r;
    if (volume_covers(*r, rba)) {
      volumes.current = find_volume(volumes.mounted);
      return volume_span(*r, rba, size);
    }
  }
}

int fseek_volume(FILE* stream, uint32_t rba, int origin) {
  if (rba == 0 || settings().update_run || volumes.single_file) {
    if (volumes.single_file && !settings().update_run && stream == src_stream()) {
      open_mounted("fseek_volume()");
      stream = src_stream();
    }
    return stream != nullptr ? std::fseek(stream, static_cast<long>(rba), origin) : -1;
  }
  const bool source = stream == src_stream();
  const vdisk_record* cur = volumes.current;
  if (cur != nullptr && volume_covers(*cur, rba)) {
    if (source) {
      open_mounted("fseek_volume()");
      stream = src_stream();
    }
    if (stream == nullptr) return -1;
    return std::fseek(stream, static_cast<long>(rba - cur->osetlow), origin);
  }
  vdisk_record* r = find_volume(1);
  if (r == nullptr) no_such_volume(1, "fseek_volume()");
  while (!volume_covers(*r, rba)) {
    if (r->next != nullptr) {
      r = r->next;
    } else {
      mount_next_volume("fseek_volume()");
      r = volumes.current;
    }
  }
  mount_volume(r->number, "fseek_volume()");
  if (source) {
    open_mounted("fseek_volume()");
    stream = src_stream();
  }
  if (stream == nullptr) return -1;
  return std::fseek(stream, static_cast<long>(rba - r->osetlow), origin);
}

bool volume_ended(FILE* stream) {
  const vdisk_record* r = find_volume(volumes.mounted);
  if (stream == nullptr || r == nullptr) return true;
  long at = std::ftell(stream);
  return at < 0 || at >= r->volsize;
}

uint32_t read_spanned_volumes(std::vector<uint8_t>* buffer, uint32_t total, uint32_t got) {
  if (settings().update_run || volumes.single_file) return 0;
  int n = volumes.mounted + 1;
  if (find_volume(n) == nullptr) mount_next_volume("read_spanned_volumes()");
  mount_volume(n, "read_spanned_volumes()");
  open_mounted("read_spanned_volumes()");
  return read_growing(src_stream(), buffer, got, total - got);
}

namespace {

// The stream an item's data is read from.
FILE* stream_for(int vnumber) {
  return settings().update_run && vnumber == kOldLibraryVolume ? old_library_stream()
                                                               : src_stream();
}

// The file offset of an item's data in the file open for it, when the whole of the data
// lies there by the volume records, so that it can be read where it lies; -1 otherwise (its
// volume is not mounted, it runs on to the next volume, or the stream is a text one): those
// are for the seek and the stream reads. Should the file have lost its end since it was
// found, a read there comes up short as the stream reads would, which would go on to no
// other volume: the volume as found ends beyond the data.
int64_t offset_at_hand(const index_item* item, FILE* in) {
  const int64_t length = item->data_length;
  if (in == nullptr || item->data_offset == 0 || length == 0) return -1;
  int64_t at = item->data_offset;
  // In update mode both libraries are single files, read at the rba itself.
  if (!settings().update_run) {
    const vdisk_record* r = find_volume(volumes.mounted);
    if (r == nullptr || r != volumes.current) return -1;
    if (at < r->osetlow || at + length > r->osethigh) return -1;
    at -= r->osetlow;
  }
  return pc::dos_is_binary(in) ? at : -1;
}

// Puts bytes that came through the transfer buffer into the sink; false when it refused.
bool put(ItemSink* sink, const uint8_t* bytes, uint32_t n) {
  while (n > 0) {
    uint32_t fit = 0;
    uint8_t* to = sink->room(n, &fit);
    std::memcpy(to, bytes, fit);
    if (!sink->filled(fit)) return false;
    bytes += fit;
    n -= fit;
  }
  return true;
}

struct StreamRead {
  uint32_t done = 0;
  bool seek_failed = false;
  bool stopped = false;  // the sink refused
};

// The data through the stream: seeked to (mounting its volume), read piece by piece, on to
// the next volume when a volume's file ends where it ended when it was found.
StreamRead read_by_stream(const index_item* item, int vnumber, const char* name, ItemSink* sink) {
  StreamRead result;
  const uint32_t want = item->data_length;
  const bool from_old = settings().update_run && vnumber == kOldLibraryVolume;
  FILE* in = stream_for(vnumber);
  // Mend: a stream that is not open fails like a seek, never as a null dereference. The
  // source's is opened by the seek when its volume was passed over unasked.
  errno = 0;
  if ((from_old && in == nullptr) || fseek_volume(in, item->data_offset, SEEK_SET) != 0) {
    result.seek_failed = true;
    item_read_error = errno != 0 ? errno : EIO;
    return result;
  }
  // The seek may have mounted another volume.
  if (!from_old) in = src_stream();
  std::vector<uint8_t>& buf = transfer.buffer;
  const uint32_t piece_size = sink != nullptr ? kTransferSize : kReadChunk;
  uint32_t& done = result.done;
  uint32_t first = 0;
  std::vector<uint32_t> spans;  // bytes that each further volume gave
  while (done < want) {
    pc::check_signals();
    const uint32_t piece = want - done < piece_size ? want - done : piece_size;
    const uint32_t to = sink != nullptr ? 0 : done;
    uint32_t got = read_growing(in, &buf, to, piece);
    (spans.empty() ? first : spans.back()) += got;
    // Mend: a file may run over several volume boundaries; each further volume gives what
    // it holds until the file is whole. Only a volume read to its end goes on to the next:
    // the next volume's bytes are not the rest of a file cut short since it was found.
    if (got < piece && !settings().update_run && !volumes.single_file && volume_ended(in)) {
      uint32_t more = read_spanned_volumes(&buf, to + piece, to + got);
      in = src_stream();
      spans.push_back(more);
      got += more;
    }
    if (got == 0) break;
    if (sink != nullptr && !put(sink, buf.data(), got)) {
      result.stopped = true;
      return result;
    }
    done += got;
  }
  if (!spans.empty() && settings().debug_level == 1) {
    char at[10];
    format_rba(at, item->data_offset);
    attr_reverse();
    win_printf("FSEEK to %s - %s Request = %u%c\n", at, name, want, kBlankToEol);
    win_printf("First   read returns %u %c\n", first, kBlankToEol);
    uint32_t total = first;
    for (uint32_t n : spans) {
      total += n;
      win_printf("Spanned read returns %u  - total %u%c\n", n, total, kBlankToEol);
    }
    attr_normal();
    win_printf("Press any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
  }
  return result;
}

// The data read where it lies, straight into the sink's room: no seek, no stream buffer,
// no transfer buffer. Stops early only when the file ends or fails under it.
StreamRead read_at_hand(FILE* in, int64_t from, uint32_t want, ItemSink* sink) {
  StreamRead result;
  if (sink->take(in, from, want)) {
    result.done = want;
    return result;
  }
  while (result.done < want) {
    pc::check_signals();
    uint32_t fit = 0;
    uint8_t* to = sink->room(want - result.done, &fit);
    const int64_t got = pc::dos_pread(in, to, fit, from + result.done);
    if (got < 0) item_read_error = errno != 0 ? errno : EIO;
    if (got <= 0) break;
    if (!sink->filled(static_cast<uint32_t>(got))) {
      result.stopped = true;
      return result;
    }
    result.done += static_cast<uint32_t>(got);
  }
  return result;
}

}  // namespace

uint32_t read_item_data(const index_item* item, int vnumber, const char* name, ItemSink* write) {
  // Mend: the whole data length, not its low 16 bits.
  const uint32_t want = item->data_length;
  item_read_error = 0;
  const int64_t here = write != nullptr ? offset_at_hand(item, stream_for(vnumber)) : -1;
  const StreamRead r = here >= 0 ? read_at_hand(stream_for(vnumber), here, want, write)
                                 : read_by_stream(item, vnumber, name, write);
  if (r.seek_failed) {
    char at[10];
    format_rba(at, item->data_offset);
    win_printf("\aFSEEK FAILED: %s\n", at);
    win_printf("Press any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
    return 0;
  }
  const uint32_t done = r.done;
  if (r.stopped) return done;
  if (!write) transfer.length = done;
  if (done < want) {
    // Mend: data the library does not hold is named, and only what came is kept.
    win_printf("\aFILE DATA INCOMPLETE: %s - %u of %u bytes read\n", name, done, want);
    win_printf("Press any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
  }
  return done;
}

FILE* open_member(const index_item* item, const char* mode, bool* whole) {
  // The source stream's seek mounts the volume that holds the first byte (asking for its
  // disk): a stream opened on another volume's file would read some other data.
  if (fseek_volume(src_stream(), item->data_offset, SEEK_SET) != 0) return nullptr;
  const vdisk_record* r = find_volume(volumes.mounted);
  const bool plain = item->data_offset == 0 || settings().update_run || r == nullptr;
  const int64_t at = plain ? item->data_offset : item->data_offset - r->osetlow;
  pc::DosFile f(pc::dos_open(progress.srclib_found, mode));
  if (!f || std::fseek(f.get(), static_cast<long>(at), SEEK_SET) != 0) return nullptr;
  if (whole != nullptr) {
    int64_t size = -1;
    if (pc::dos_look(progress.srclib_found, &size) != pc::Look::kFile) return nullptr;
    *whole =
        size >= 0 && static_cast<uint64_t>(size) >= static_cast<uint64_t>(at) + item->data_length;
  }
  return f.release();
}

bool read_item_part(const index_item* item, int vnumber, uint32_t from, uint8_t* bytes,
                    uint32_t n) {
  if (from > item->data_length || n > item->data_length - from) return false;
  FILE* in = stream_for(vnumber);
  const int64_t here = offset_at_hand(item, in);
  if (here < 0) return false;
  if (part_file.stream != in) part_file = PartFile{in, pc::dos_size(in)};
  return part_file.size >= here + item->data_length &&
         pc::dos_pread(in, bytes, n, here + from) == static_cast<int64_t>(n);
}

int last_item_read_error() {
  return item_read_error;
}

void reread_file_sizes() {
  part_file = PartFile{};
}

uint32_t fetch_file_data(const index_item* item, int vnumber) {
  return read_item_data(item, vnumber, item_name(*item).c_str());
}
