#include "builder/writer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "builder/document.h"
#include "builder/existing.h"
#include "builder/filelist.h"
#include "library/format.h"
#include "library/index.h"
#include "library/volume.h"
#include "pc/ascii.h"
#include "pc/dosfs.h"
#include "pc/machine.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

WriterState writer;

namespace {

void close_destination() {
  if (writer.destination == nullptr) return;
  pc::dos_close(writer.destination);
  writer.destination = nullptr;
}
[[maybe_unused]] const bool registered = state_register({"library writer",
                                                         [] {
                                                           close_destination();
                                                           writer = WriterState{};
                                                         },
                                                         close_destination});

// The destination's stream buffer. 20,480 bytes did for diskettes; a disk writes and syncs
// a file given in 1 MB pieces at twice the speed.
constexpr size_t kDestinationBuffer = 1 << 20;
// Handed no buffer, the C library keeps its own block-sized one whatever size is asked.
// Static, so that it outlives the stream even when the run ends with the stream open.
char destination_buffer[kDestinationBuffer];
// Below this much room a failed driver file write is taken for a full disk.
constexpr int64_t kDiskFullMark = 20480;

int64_t destination_free() {
  // The directory, which exists throughout; the library itself may not yet.
  return pc::dos_free_space(run.dstpath);
}

// Shown after every write; the drive is asked again only when some 50 ms have passed, as
// asking costs more than writing a small part.
void show_free_space() {
  auto now = std::chrono::steady_clock::now();
  if (!writer.free_line.known || now - writer.free_line.asked >= std::chrono::milliseconds(50)) {
    writer.free_line.bytes = destination_free();
    writer.free_line.asked = now;
    writer.free_line.known = true;
  }
  char text[40];
  char line[60];
  int width = std::snprintf(line, sizeof line, " Freespace: %s ",
                            txt_commas(text, sizeof text, writer.free_line.bytes));
  scr_printf_at(3, 40, "%s", line);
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
  clock_show();
}

void discard_destination() {
  if (writer.destination != nullptr) {
    pc::dos_close(writer.destination);
    writer.destination = nullptr;
  }
  if (run.tmp_library[0] != 0) {
    pc::dos_remove(run.tmp_library);
    forget_tmp_library();
  }
}

[[noreturn]] void write_failed(const char* label, ExitCode status) {
  attr_bright();
  win_printf("\nDOS ERROR on %s write: aborting library creation.\n", label);
  attr_normal();
  discard_destination();
  char reason[100];
  std::snprintf(reason, sizeof reason, "drvset: DOS ERROR on %s write: library not created", label);
  win_printf("\t\tPress any key to continue...");
  tone(2000, 9);
  key_wait(KeyWait::kAcknowledge);
  region_full();
  region_clear();
  end_run(status, reason);
}

void check(const char* label, ExitCode status) {
  if (std::ferror(writer.destination)) write_failed(label, status);
}

// Parts before the driver files are flushed as they are written, so that a failure is
// named after the part whose bytes did not reach the disk.
void write_part(const void* bytes, size_t size, bool flush) {
  std::fwrite(bytes, 1, size, writer.destination);
  if (flush) std::fflush(writer.destination);
  show_free_space();
}

void place(filedata_record*** link, filedata_record* r) {
  r->state = 2;
  r->install_next = nullptr;
  **link = r;
  *link = &r->install_next;
  if (run.debug_level == 1) win_printf("Vol %d - %s \n", r->vnumber, r->name);
}

// Copies a file from its library to the destination in pieces through the transfer
// buffer, so that no file, however long, is held whole.
void copy_file(const filedata_record* r) {
  const index_item* item = r->item;
  const uint32_t want = item->data_length;
  const bool from_old = run.update_mode == 1 && r->vnumber == kOldLibraryVolume;
  FILE* in = from_old ? old_library_index.stream : run.src_stream;
  std::vector<uint8_t>& buf = transfer.buffer;
  char at[10];
  format_rba(at, item->data_offset);
  uint32_t done = 0;
  if (in == nullptr || fseek_volume(in, item->data_offset, SEEK_SET) != 0) {
    win_printf("\aFSEEK FAILED: %s\n", at);
    win_printf("Press any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
  } else {
    if (!from_old) in = run.src_stream;
    uint32_t first = 0;
    std::vector<uint32_t> spans;  // bytes that each further volume gave
    while (done < want) {
      pc::check_signals();
      uint32_t piece = want - done < kTransferSize ? want - done : kTransferSize;
      uint32_t got = static_cast<uint32_t>(std::fread(buf.data(), 1, piece, in));
      if (spans.empty()) {
        first += got;
      } else {
        spans.back() += got;
      }
      if (got < piece && run.update_mode != 1 && volume_ended(in)) {
        // The source volume has ended: the rest comes from the start of the next. (Mend: a
        // volume cut short since it was found ends early, and the rest is on no volume.)
        uint32_t more = read_spanned_volumes(&buf, piece, got);
        in = run.src_stream;
        spans.push_back(more);
        got += more;
      }
      if (got == 0) break;
      std::fwrite(buf.data(), 1, got, writer.destination);
      if (std::ferror(writer.destination)) return;
      done += got;
    }
    if (!spans.empty() && run.debug_level == 1) {
      attr_reverse();
      win_printf("FSEEK to %s - %s Request = %u%c\n", at, r->name, want, kBlankToEol);
      win_printf("First   read returns %u %c\n", first, kBlankToEol);
      uint32_t total = first;
      for (uint32_t n : spans) {
        total += n;
        win_printf("Spanned read returns %u  - total %u%c\n", n, total, kBlankToEol);
      }
      attr_normal();
      beep();
      key_wait(KeyWait::kAcknowledge);
    }
    if (done < want) {
      win_printf("\aFILE DATA INCOMPLETE: %s - %u of %u bytes read\n", r->name, done, want);
      win_printf("Press any key to continue.\n");
      beep();
      key_wait(KeyWait::kAcknowledge);
    }
  }
  // A file the source could not give whole is never installed as if it were: the library
  // is not created (the previous one stays), rather than holding a damaged driver.
  if (done < want && !std::ferror(writer.destination))
    write_failed("driver file", ExitCode::kDriverFileWrite);
}

[[noreturn]] void cannot_create() {
  print_labelled_name("ERROR OPENING DESTINATION FILE:", run.dstlib_path);
  char reason[kNameSize + 60];
  std::snprintf(reason, sizeof reason, "drvset: ERROR OPENING DESTINATION FILE: %s",
                run.dstlib_path);
  beep();
  win_close_all();
  if (run.src_stream != nullptr) {
    pc::dos_close(run.src_stream);
    run.src_stream = nullptr;
  }
  if (old_library_index.stream != nullptr) {
    pc::dos_close(old_library_index.stream);
    old_library_index.stream = nullptr;
  }
  cur_place(23, 1);
  end_run(ExitCode::kCannotCreate, reason);
}

// A library the format cannot index (more items than the 16-bit index length holds, or
// offsets beyond 32 bits) is refused before anything is touched.
bool fits_the_format(int files) {
  uint64_t total = kFlibHeaderSize + static_cast<uint64_t>(files + 1) * kIndexItemSize +
                   static_cast<uint64_t>(control_document.size);
  for (const filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next)
    total += r->item->data_length;
  if (files + 1 <= kMaxIndexItems && total <= UINT32_MAX) return true;
  attr_bright();
  if (files + 1 > kMaxIndexItems) {
    win_printf("\nToo many files for one library: %d (at most %d)\n", files, kMaxIndexItems - 1);
  } else {
    win_printf("\nLibrary too large: %llu bytes (at most %llu)\n",
               static_cast<unsigned long long>(total), static_cast<unsigned long long>(UINT32_MAX));
  }
  attr_normal();
  beep();
  win_printf("Press any key to continue.");
  key_wait(KeyWait::kAcknowledge);
  return false;
}

}  // namespace

void install_ordering() {
  filedata.install_head = nullptr;
  filedata_record** link = &filedata.install_head;
  int count = 0;
  for (filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next) ++count;
  // Mend: the first file placed is also the head, so a file spanning volumes 1 and 2 goes
  // before volume 2's even when no file lies on volume 1 alone.
  int placed = 0;
  for (int v = 1; placed<count; v = v> 0 ? -v : -v + 1) {
    if (v > volumes.VDISK_COUNT) {
      win_printf("VDISK_COUNT exceeded...\n");
      win_printf("Press any key to continue.\n");
      key_wait(KeyWait::kAcknowledge);
      break;
    }
    for (filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next) {
      if (r->state == 2 || (r->vnumber != v && r->vnumber != kOldLibraryVolume)) continue;
      place(&link, r);
      ++placed;
    }
  }
  // Mend: whatever no volume claimed still goes in, in compile order, so that the index
  // and the data written agree.
  for (filedata_record* r = filedata.filedata_list; r != nullptr && placed < count; r = r->next) {
    if (r->state == 2) continue;
    place(&link, r);
    ++placed;
  }
}

void create_install_library() {
  txt_copy(work_title, "Installing Driver Library", sizeof work_title);
  win_open(kWinWork);
  win_clear(kWinWork);
  if (filedata.file_count == 0) {
    win_printf("\n\n\n\n\n");
    win_center("Nothing has been selected:\n");
    win_center("Press any key...");
    key_wait(KeyWait::kAcknowledge);
    win_close(kWinWork);
    return;
  }
  if (filedata.missing_files) {
    win_close(kWinWork);
    return;
  }
  int files = 0;
  for (const filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next) ++files;

  build_control_document();
  win_putc('\r');
  if (!fits_the_format(files) || existing_library_dialogue() != 0) {
    win_close(kWinWork);
    return;
  }

  win_printf("Opening output file: %s\n", run.dstlib_path);
  writer.free_line.known = false;
  writer.free_line.width = 0;  // the window's frame is whole again
  // Mend: written under a temporary name beside the destination and renamed over it only
  // when complete and on the disk, so no failure leaves a half-written library and with
  // option 2 the old library survives a failed install.
  std::string temp =
      std::string(run.dstpath) +
      (ascii_equal_nocase(run.dstlib, kTempLibraryName) ? "ZRLNEW#.$$$" : kTempLibraryName);
  if (temp.size() >= sizeof run.tmp_library) cannot_create();
  pc::dos_remove(temp.c_str());  // left by a run that was killed
  writer.destination = pc::dos_create_exclusive(temp.c_str(), 0666);
  if (writer.destination == nullptr) cannot_create();
  record_tmp_library(temp.c_str());
  show_free_space();
  if (std::setvbuf(writer.destination, destination_buffer, _IOFBF, kDestinationBuffer) != 0)
    end_run(ExitCode::kOutOfMemory);

  uint8_t header[kFlibHeaderSize];
  header_encode(header_for(static_cast<uint16_t>(files + 1)), header);
  index_item document_item;
  item_set_name(&document_item, kControlDocumentName);
  document_item.data_length = static_cast<uint32_t>(control_document.size);

  for (filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next) {
    if (r->vnumber == 0)
      r->vnumber = static_cast<int16_t>(compute_source_volume(
          r->item->data_offset, r->item->data_length, "create_install_library(1)"));
  }
  install_ordering();

  win_printf("Writing FLIB header:\n");
  write_part(header, sizeof header, true);
  check("FLIB header", ExitCode::kHeaderWrite);

  uint32_t running = kFlibHeaderSize + static_cast<uint32_t>(files + 1) * kIndexItemSize;
  uint8_t bytes[kIndexItemSize];
  document_item.data_offset = running;
  running += document_item.data_length;
  item_encode(document_item, bytes);
  write_part(bytes, sizeof bytes, true);
  check("zrldoc index item", ExitCode::kDocumentItemWrite);

  for (filedata_record* r = filedata.install_head; r != nullptr; r = r->install_next) {
    index_item item = *r->item;
    item.data_offset = running;
    running += item.data_length;
    item_encode(item, bytes);
    write_part(bytes, sizeof bytes, r->install_next == nullptr);
    check("index item", ExitCode::kIndexItemWrite);
  }

  write_part(control_document.buffer, static_cast<size_t>(control_document.size), true);
  check("profile control file", ExitCode::kDocumentWrite);

  for (filedata_record* r = filedata.install_head; r != nullptr; r = r->install_next) {
    // Mend: a signal ends a long install between files, through the exit routine, which
    // removes the unfinished library.
    pc::check_signals();
    win_printf("Writing file to library: %c%c%s%c%c ", kAttrEscape, kAttrBright, r->name,
               kAttrEscape, kAttrNormal);
    if (run.debug_level == 1) {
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
    if (std::ferror(writer.destination)) {
      std::fflush(writer.destination);
      ExitCode status = destination_free() < kDiskFullMark ? ExitCode::kLastFileWrite
                                                           : ExitCode::kDriverFileWrite;
      writer.free_line.known = false;
      show_free_space();
      write_failed("driver file", status);
    }
    r->state = 0;
  }

  win_printf("Closing output file:\n");
  bool closed = std::fflush(writer.destination) == 0 && !std::ferror(writer.destination);
  if (closed) closed = pc::dos_sync(writer.destination);
  if (!closed) {
    writer.free_line.known = false;
    show_free_space();
    write_failed("last driver file", ExitCode::kLastFileWrite);
  }
  FILE* f = writer.destination;
  writer.destination = nullptr;
  if (pc::dos_close(f) != 0 || !pc::dos_replace(run.tmp_library, run.dstlib_path)) {
    show_free_space();
    write_failed("last driver file", ExitCode::kLastFileWrite);
  }
  forget_tmp_library();
  run.run_status = ExitCode::kLibraryWritten;
  if (run.install_all != 1) {
    win_printf("\t\tPress any key to continue...");
    tone(2000, 2);
    key_wait(KeyWait::kAcknowledge);
  }
  win_close(kWinWork);
}

void install_selected() {
  build_filedata_list();
  if (!filedata.missing_files) create_install_library();
}
