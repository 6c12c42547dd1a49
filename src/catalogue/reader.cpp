// SPDX-License-Identifier: Apache-2.0
#include "catalogue/reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "library/index.h"
#include "library/volume.h"
#include "pc/ascii.h"
#include "pc/drives.h"
#include "pc/files.h"
#include "pc/machine.h"
#include "pc/streams.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

ReaderState reader;

namespace {
[[maybe_unused]] const bool registered = state_register({[] {
                                                           reader_close();
                                                           reader_reset();
                                                         },
                                                         reader_close});
}  // namespace

void reader_reset() {
  reader = ReaderState{};
}

namespace {

bool at_line_end(const char* p) {
  return *p == 0 || *p == '\n';
}

// The position just after the command word when the text, after blanks, begins with it in
// any letter case; null otherwise. The word need not be followed by a blank.
const char* match(const char* text, const char* word) {
  const char* p = text;
  while (*p == ' ') ++p;
  for (; *word != 0; ++word, ++p) {
    if (ascii_upper(*p) != *word) return nullptr;
  }
  return p;
}

// match for a word written here, which the compiler unrolls with each letter known: the
// option words are looked for on every printer line.
template <size_t N>
const char* match_word(const char* text, const char (&word)[N]) {
  const char* p = text;
  while (*p == ' ') ++p;
  // The two cases of a letter differ in bit 5 alone. A mismatch, the text's NUL included,
  // stops the comparison before the byte after it.
  for (size_t i = 0; i + 1 < N; ++i) {
    const unsigned fold = word[i] >= 'A' && word[i] <= 'Z' ? 0x20 : 0;
    if ((static_cast<unsigned char>(p[i]) | fold) != (static_cast<unsigned char>(word[i]) | fold))
      return nullptr;
  }
  return p + N - 1;
}

// A quoted value of at most capacity characters into field (which has room for them).
// False, and the field unchanged, when no quote opens the value.
bool take(char* field, int capacity, const char*& p) {
  const char* after = txt_take_quoted(field, p, capacity + 1);
  if (after == p) return false;
  p = after;
  return true;
}

// A value of a printer line, which lies in the line's buffer, into a field of N bytes (its
// bytes after the terminator may change); its length into length. False, and the field
// unchanged, when no quote opens the value.
template <size_t N>
bool take_printer_value(char (&field)[N], const char*& p, size_t* length) {
  const char* after = txt_take_quoted_padded(field, p, static_cast<int>(N), length);
  if (after == p) return false;
  p = after;
  return true;
}

// A setting's field holds its capacity and the terminator.
template <size_t N>
bool take(char (&field)[N], const char*& p) {
  return take(field, static_cast<int>(N) - 1, p);
}

// A decimal number as strtol reads it, kept in 16 bits; p goes on after its digits (or
// stays where it was when there were none).
int16_t take_number(const char*& p) {
  int16_t value;
  p = txt_take_number(p, &value);
  return value;
}

void redraw_title() {
  int previous = windows.current_fixed;
  title_line();
  if (previous != 0) {
    win_select(previous);
  } else {
    win_deselect();
  }
}

// Shows the line in the info strip, waits for a key and counts a command error. The text
// is outside text, so it is an argument, never a format. Attribute escapes in it act as
// they do in every other text the control file supplies; the prompt below goes back to
// reverse video so that a stray escape cannot hide it.
void unrecognised(const char* text) {
  int row = cur_row(), col = cur_col();
  int previous = windows.current_fixed;
  if (win_record(kWinInfo).state == WinState::kClosed) win_open(kWinInfo);
  win_select(kWinInfo);
  attr_reverse();
  region_clear();
  char shown[kControlLineSize];
  txt_copy(shown, txt_skip_blanks(text), sizeof shown);
  txt_end_at_eol(shown);
  win_printf("\nCommand not recognized: %s%c\n", shown, 255);
  attr_reverse();
  win_printf("Press any key to continue.%c", 255);
  attr_normal();
  beep();
  key_wait(KeyWait::kAcknowledge);
  win_clear(kWinInfo);
  if (previous != 0) {
    win_select(previous);
  } else {
    win_deselect();
  }
  cur_goto(row, col);
  outcome.status = ExitCode::kCommandErrors;
  if (reader.unrecognised.size() < kUnrecognisedKept) reader.unrecognised.push_back(shown);
  ++reader.unrecognised_count;
  pc::diagnostic(reader_location() + ": Command not recognized: " + shown);
}

// Text left on a printer line that reads like an option but is none (a misspelt .PROFMSG,
// an option given twice): skipped, as every leftover is, but said, since the printer then
// lacks what its author meant it to have.
void leftover_option(const char* p) {
  p = txt_skip_blanks(p);
  if (*p != '.') return;
  char shown[kControlLineSize];
  txt_copy(shown, p, sizeof shown);
  txt_end_at_eol(shown);
  txt_trim_right(shown);
  pc::diagnostic(reader_location() + ": warning: printer option not recognized, ignored: " + shown);
}

// A command that takes a quoted value written without one (".CONTROL_FILE MORE.CTL"): the
// setting stays as it was, as before, but said, since a chained file or a title that
// silently goes missing is hard to trace back to its line.
void quoted_value_missing(const char* command, const char* consequence) {
  char shown[kControlLineSize];
  txt_copy(shown, txt_skip_blanks(command), sizeof shown);
  txt_end_at_eol(shown);
  txt_trim_right(shown);
  pc::diagnostic(reader_location() + ": warning: quoted value missing, " + consequence + ": " +
                 shown);
}

// Where the command being carried out begins, for the warning above.
const char* command_start = nullptr;

bool opens_quote(const char* p) {
  p = txt_skip_blanks(p);
  return *p == '"' || *p == '\'';
}

// A command's quoted value into field; false, the field unchanged and a warning, when no
// quote opens it.
template <size_t N>
bool take_value(char (&field)[N], const char*& p) {
  if (take(field, p)) return true;
  quoted_value_missing(command_start, "line ignored");
  return false;
}

void body_append(const char* text, size_t n) {
  size_t room = static_cast<size_t>(kCatMessageMax - reader.body_length);
  // A body longer than a message can hold is cut; the rest of the block is dropped.
  if (n > room) n = room;
  std::memcpy(reader.body + reader.body_length, text, n);
  reader.body_length += static_cast<int>(n);
  reader.body[reader.body_length] = 0;
}

void body_clear() {
  reader.body[0] = 0;
  reader.body_length = 0;
}

void body_line(const char* p) {
  if (reader.body_length > 0) body_append("\n", 1);
  char value[kBodyValueMax + 1];
  if (!take(value, p)) {
    // A line without a quote contributes its own text, as written: an author who left
    // the quotes out still sees the words.
    txt_copy(value, txt_skip_blanks(p), sizeof value);
    txt_end_at_eol(value);
    txt_trim_right(value);
  }
  body_append(value, std::strlen(value));
}

// Rows 1 to 17 of the command table: the ones that keep their effect inside a block.
using Command = LineResult (*)(const char* rest);

LineResult endlist(const char*) {
  win_putc(13);
  return LineResult::kEndList;
}

LineResult version(const char* p) {
  if (!opens_quote(p)) quoted_value_missing(command_start, "line ignored");
  if (settings().ver_given == 1) return LineResult::kGoOn;
  if (take(progress.ver, p)) redraw_title();
  return LineResult::kGoOn;
}

LineResult main_title(const char* p) {
  if (take_value(catalogue_settings.main_title, p)) redraw_title();
  return LineResult::kGoOn;
}

LineResult control_file(const char* p) {
  if (take_value(progress.next_ctlfile, p)) reader.next_named_at = reader_location();
  return LineResult::kGoOn;
}

LineResult menu_help(const char* p) {
  int16_t n = take_number(p);
  if (!opens_quote(p)) quoted_value_missing(command_start, "line ignored");
  if (n < 1 || n > catalogue_settings.menu_count || n > 3) return LineResult::kGoOn;
  take(catalogue_settings.menu_help[n], p);
  txt_upper(catalogue_settings.menu_help[n]);
  return LineResult::kGoOn;
}

LineResult menu_opt(const char* p) {
  int16_t n = take_number(p);
  if (!opens_quote(p)) quoted_value_missing(command_start, "line ignored");
  if (n < 0 || n > catalogue_settings.menu_count || n > 3) return LineResult::kGoOn;
  take(catalogue_settings.menu_opt[n], p);
  return LineResult::kGoOn;
}

template <size_t N>
LineResult set_text(char (&field)[N], const char* p) {
  take_value(field, p);
  return LineResult::kGoOn;
}

LineResult esc_msg(const char* p) {
  return set_text(catalogue_settings.esc_msg, p);
}
LineResult category_title(const char* p) {
  return set_text(catalogue_settings.category_title, p);
}
LineResult item_title(const char* p) {
  return set_text(catalogue_settings.item_title, p);
}
LineResult disk_volname(const char* p) {
  return set_text(catalogue_settings.disk_volname, p);
}
LineResult default_driver(const char* p) {
  return set_text(catalogue_settings.default_driver, p);
}

LineResult update(const char* p) {
  reader.updating = match_word(p, "OFF") == nullptr;
  return LineResult::kGoOn;
}

LineResult info_message(const char* p) {
  reader.collecting = Collecting::kInfoMessage;
  reader.message_number = take_number(p);
  reader.message_at = reader_location();
  body_clear();
  return LineResult::kGoOn;
}

LineResult dswap_message(const char*) {
  reader.collecting = Collecting::kSwapMessage;
  reader.message_number = 0;
  body_clear();
  return LineResult::kGoOn;
}

LineResult endmsg(const char*) {
  if (reader.collecting == Collecting::kInfoMessage) {
    const bool defined = find_info_message(reader.message_number) != nullptr;
    store_info_message(reader.message_number, reader.body, progress.ctlfile);
    if (defined)
      pc::diagnostic(reader.message_at + ": warning: .INFO_MESSAGE " +
                     std::to_string(reader.message_number) +
                     " defined more than once, second definition ignored");
  } else if (reader.collecting == Collecting::kSwapMessage) {
    const size_t size = static_cast<size_t>(reader.body_length) + 1;
    catalogue_settings.dswap_message = std::make_unique<char[]>(size);
    std::memcpy(catalogue_settings.dswap_message.get(), reader.body, size);
  }
  reader.collecting = Collecting::kNothing;
  reader.message_number = 0;
  body_clear();
  return LineResult::kGoOn;
}

// In matching order: a word that begins with another (none do today) must come first.
struct CommandRow {
  const char* word;
  Command act;
};
constexpr CommandRow kBlockCommands[] = {
    {".ENDLIST", endlist},
    {".VERSION", version},
    {".MAIN_TITLE", main_title},
    {".CONTROL_FILE", control_file},
    {".MENU_HELP", menu_help},
    {".MENU_OPT", menu_opt},
    {".ESC_MSG", esc_msg},
    {".VTITLE", category_title},
    {".PTITLE", item_title},
    {".CTITLE", category_title},
    {".ITITLE", item_title},
    {".DISK_VOLNAME", disk_volname},
    {".DEFAULT_DRIVER", default_driver},
    {".UPDATE", update},
    {".INFO_MESSAGE", info_message},
    {".DSWAP_MESSAGE", dswap_message},
    {".ENDMSG", endmsg},
};

// Rows 22 to 24: a profile message, an info message number, a profile message, each
// optional, in this order; the later profile message wins.
const char* printer_options(const char* p) {
  // Every option word begins with a point; most printer lines carry none.
  if (*txt_skip_blanks(p) != '.') return p;
  size_t ignored;
  if (const char* rest = match_word(p, ".PROFMSG")) {
    if (!take_printer_value(catalogue.pending_profmsg, rest, &ignored))
      quoted_value_missing(p, "option ignored");
    p = rest;
  }
  if (const char* rest = match_word(p, ".INFOMSG")) {
    p = rest;
    catalogue.pending_infomsg = take_number(p);
  }
  if (const char* rest = match_word(p, ".PROFMSG")) {
    if (!take_printer_value(catalogue.pending_profmsg, rest, &ignored))
      quoted_value_missing(p, "option ignored");
    p = rest;
  }
  return p;
}

void printer_entry(const char* p) {
  p = txt_skip_blanks(p);
  if (at_line_end(p)) return;  // options only: they wait for the next printer
  if (*p != '"') {
    unrecognised(p);
    return;
  }
  if (catalogue.current_vendor == nullptr) {
    // No vendor to file it under. Refused as a command error; the options it carried go
    // with it, rather than landing on some later printer.
    catalogue.pending_infomsg = 0;
    catalogue.pending_profmsg[0] = 0;
    unrecognised(p);
    return;
  }
  char name[kCatNameMax + 1];
  char file_name[kCatNameMax + 1];
  name[0] = file_name[0] = 0;
  size_t name_length = 0, file_name_length = 0;
  const char* entry = p;
  take_printer_value(name, p, &name_length);
  // Missing: an empty file name, which no library holds, so an install of the printer
  // stops at it.
  if (!take_printer_value(file_name, p, &file_name_length))
    quoted_value_missing(entry, "no driver file name");
  leftover_option(printer_options(p));
  add_printer({name, name_length}, {file_name, file_name_length});
  if (catalogue.pending_infomsg != 0 || catalogue.pending_profmsg[0] != 0) apply_printer_options();
}

}  // namespace

LineResult process_control_line(ControlLine& line) {
  char* start = line.text;
  while (*start == ' ') ++start;
  if (*start == ';' || at_line_end(start)) return LineResult::kGoOn;
  for (char* tab = std::strchr(start, '\t'); tab != nullptr; tab = std::strchr(tab + 1, '\t'))
    *tab = ' ';
  const char* p = start;
  while (*p == ' ') ++p;

  // Every command word begins with a point: printer and body lines skip the table.
  const bool word = *p == '.';
  if (word) {
    for (const CommandRow& row : kBlockCommands) {
      if (const char* rest = match(p, row.word)) {
        command_start = p;
        return row.act(rest);
      }
    }
  }
  if (reader.collecting != Collecting::kNothing) {
    body_line(p);
    return LineResult::kGoOn;
  }

  const char* rest = word ? match_word(p, ".VENDOR") : nullptr;
  if (rest == nullptr && word) rest = match_word(p, ".CATEGORY");
  if (rest != nullptr) {
    reader.list_mode = false;
    char name[kCatNameMax + 1];
    // Without a quoted name nothing is selected; reported, so that the printers that
    // follow do not land silently under the vendor before.
    if (take(name, rest)) {
      add_vendor(name);
    } else {
      unrecognised(rest);
    }
    return LineResult::kGoOn;
  }

  if (word) {
    rest = match_word(p, ".PRINTER");
    if (rest == nullptr) rest = match_word(p, ".ITEM");
  }
  if (rest != nullptr) {
    reader.list_mode = true;
    if (*rest == 'S' || *rest == 's') ++rest;
    p = rest;
  }
  p = printer_options(p);
  if (reader.list_mode) {
    printer_entry(p);
  } else {
    unrecognised(p);
  }
  return LineResult::kGoOn;
}

namespace {

// The stream's buffer: the text stream keeps the bytes it reads ahead from the file in it,
// and lines are taken from there.
char stream_buffer[kControlBufferSize];

constexpr long kLinesPerQuietPoll = 16;  // a power of two

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A chained file's trouble is to be mended where the .CONTROL_FILE command names it.
void say_where_named(const std::string& message) {
  if (!reader.named_at.empty()) pc::diagnostic(reader.named_at + ": " + message);
}

// Both places a control file may be in are named: the message names the file of its own in
// the source path, the line below it the source library (the update library, in the update
// form), kept short, since the strip has four rows.
[[noreturn]] void control_file_not_found(const char* full_name) {
  say_where_named(std::string("CONTROL FILE NOT FOUND: ") + full_name);
  std::string looked;
  if (progress.srclib_found[0] != 0)
    looked = std::string(" Nor a member of ") + progress.srclib_found + ".\n";
  end_run_not_found("CONTROL FILE NOT FOUND:", full_name, ExitCode::kUsage,
                    looked.empty() ? nullptr : looked.c_str());
}

// A control file that is there but cannot be opened or read (an I/O error, a directory of
// its name) is no file that is not there: the run ends with the host's reason, never with
// the catalogue read so far.
[[noreturn]] void control_file_not_read(const std::string& name, int error) {
  say_where_named("CONTROL FILE NOT READ: " + name + ": " +
                  std::strerror(error != 0 ? error : EIO));
  reader_close();
  end_run_unreadable("CONTROL FILE NOT READ:", name.c_str(), error, ExitCode::kUsage);
}

bool not_there(int error) {
  return error == ENOENT || error == ENOTDIR;
}

// A member of the source library as messages name it: "src/DEMO.SLB(DEMO.CTL)".
std::string member_label() {
  const std::string host = pc::dos_to_host(progress.srclib_found);
  return (host.empty() ? std::string(progress.srclib_found) : host) + "(" + progress.ctlfile + ")";
}

// The control file as a file of its own, or as a member of the source library positioned
// at its data; announced in the current window. link says which file it is.
FILE* open_control_file(const char* full_name, ChainLink* link) {
  FILE* f = pc::dos_open(full_name, "r");
  if (f != nullptr) {
    const std::string host = pc::dos_to_host(full_name);
    reader.file_label = host.empty() ? full_name : host;
    link->member = false;
    link->known = pc::dos_file_id(f, &link->file);
    if (settings().debug_level != 0) {
      win_printf("Reading (override) control file: ");
      win_print_host(full_name);
      win_printf("  ");
    } else {
      win_printf("Reading (override) control file:  ");
    }
    return f;
  }
  if (!not_there(errno)) control_file_not_read(full_name, errno);
  const index_item* item = find_source_item(progress.ctlfile);
  if (item == nullptr) control_file_not_found(full_name);
  errno = 0;
  bool whole = false;
  f = open_member(item, "r", &whole);
  if (f == nullptr) control_file_not_read(member_label(), errno);
  // The member is read to the library's end (or its end mark): a library cut short within
  // it would give a catalogue cut short without a word.
  if (!whole) {
    pc::dos_close(f);
    say_where_named("CONTROL FILE NOT READ: " + member_label() +
                    ": the library ends before the file does");
    end_run_unreadable("CONTROL FILE NOT READ:", member_label().c_str(),
                       std::string("The library ends before the file does"), ExitCode::kUsage);
  }
  link->member = true;
  link->known = true;
  link->offset = item->data_offset;
  reader.file_label = member_label();
  if (settings().debug_level != 0) {
    win_printf("Reading library control file: ");
    win_print_host(full_name);
    win_printf("  ");
  } else {
    win_printf("Reading library control file:  ");
  }
  return f;
}

// A chain that comes back to a file it has read would read for ever. It ends as command
// errors end a run, with no key to wait for, so that an unattended run stops too.
[[noreturn]] void chain_loops(const char* full_name, const std::string& first_name) {
  reader_close();
  say_where_named(std::string("CONTROL FILE CHAIN LOOPS: ") + full_name);
  std::string message = labelled_name("CONTROL FILE CHAIN LOOPS:", full_name) + "\n";
  print_labelled_name("CONTROL FILE CHAIN LOOPS:", full_name);
  if (first_name != full_name) {
    message += "It is " + first_name + ", read earlier in the chain.\n";
    win_printf("It is ");
    win_print_host(first_name.c_str());
    win_printf(", read earlier in the chain.\n");
  } else {
    message += "It was read earlier in the chain.\n";
    win_printf("It was read earlier in the chain.\n");
  }
  cur_place(23, 1);
  end_run(ExitCode::kCommandErrors, message.c_str());
}

void join_chain(const ChainLink& link, const char* full_name) {
  if (!link.known) return;  // the host could not say which file it is
  auto [at, added] = reader.chain.emplace(link, full_name);
  if (!added) chain_loops(full_name, at->second);
}

}  // namespace

std::string reader_location() {
  return reader.file_label + ":" + std::to_string(reader.line_number);
}

void read_control_file() {
  reader.lines = 0;
  reader.mark = '#';
  reader.line_number = 0;
  reader.line_goes_on = false;
  reader.file_label = progress.ctlfile;
  reader.named_at = reader.chain_goes_on ? reader.next_named_at : std::string();
  progress.next_ctlfile[0] = 0;
  if (!reader.chain_goes_on) reader.chain.clear();
  reader.chain_goes_on = false;
  char full_name[2 * kNameSize];
  std::snprintf(full_name, sizeof full_name, "%s%s", settings().srcpath, progress.ctlfile);
  ChainLink link;
  FILE* f = open_control_file(full_name, &link);
  reader.stream = f;
  join_chain(link, full_name);
  if (!pc::dos_read_ahead(f, stream_buffer, sizeof stream_buffer)) end_run(ExitCode::kOutOfMemory);
  ControlLine line;
  // While a key can come the pause is offered at every line. When none can (a batch run
  // without keys, or with its keys used up) the keyboard has only a signal to tell of, which
  // is then looked for every 16th line: a catalogue of 100,000 lines does not pay for a
  // poll at each.
  const long poll_mask = key_can_come() ? 0 : kLinesPerQuietPoll - 1;
  for (;;) {
    if ((reader.lines & poll_mask) == 0) pause_check();
    // A longer line comes in pieces of 999 characters, each a line of its own. A last line
    // without a line feed is a line too: dropping it would lose the author's last command
    // without a word.
    size_t n = pc::dos_read_line(f, line.text, kControlLineSize);
    if (n == 0) {
      const int error = pc::dos_read_error(f);
      if (error != 0) control_file_not_read(reader.file_label, error);
      break;
    }
    // Editors of today often begin a UTF-8 file with a byte-order mark; it is no part of
    // the first command.
    if (reader.lines == 0 && reader.line_number == 0 && n >= 3 &&
        std::memcmp(line.text, kByteOrderMark, 3) == 0) {
      n -= 3;
      std::memmove(line.text, line.text + 3, n + 1);
      if (n == 0) continue;  // a file of the mark alone
    }
    if (!reader.line_goes_on) ++reader.line_number;
    reader.line_goes_on = line.text[n - 1] != '\n';
    if (++reader.lines % 10 == 0) {
      win_putc(reader.mark);
      reader.mark = reader.mark == '#' ? 8 : '#';
    }
    if (process_control_line(line) == LineResult::kEndList) break;
  }
  reader.updating = false;
  reader.chain_goes_on = progress.next_ctlfile[0] != 0;
  reader_close();
}

namespace {

// The next control file to read: its name (a .CONTROL_FILE name or the UPDATE control file)
// becomes progress.ctlfile, upper-cased, with ".CTL" when it has no point. A name with no
// room left for the ".CTL" ends the run as a control file not found (status 1) rather than
// being read without it, which would be some other file.
void take_next_control_file(const char* name) {
  txt_copy(progress.ctlfile, name, sizeof progress.ctlfile);
  txt_upper(progress.ctlfile);
  if (name_default_ext(progress.ctlfile, sizeof progress.ctlfile, ".CTL") != nullptr) return;
  const std::string full = std::string(settings().srcpath) + progress.ctlfile + ".CTL";
  if (reader.chain_goes_on && !reader.next_named_at.empty())
    pc::diagnostic(reader.next_named_at + ": CONTROL FILE NOT FOUND: " + full +
                   " (the name is too long)");
  char detail[60];
  std::snprintf(detail, sizeof detail, " The name is longer than %d characters.\n", kNameSize - 1);
  end_run_not_found("CONTROL FILE NOT FOUND:", full.c_str(), ExitCode::kUsage, detail);
}

}  // namespace

void read_control_chain(UpdateFile update) {
  bool update_file_taken = false;
  for (;;) {
    read_control_file();
    if (progress.next_ctlfile[0] != 0) {
      take_next_control_file(progress.next_ctlfile);
    } else if (settings().updctl[0] != 0 && !update_file_taken) {
      if (update == UpdateFile::kInUpdateMode) reader.updating = true;
      update_file_taken = true;
      take_next_control_file(settings().updctl);
    } else {
      break;
    }
  }
}

void reader_close() {
  if (reader.stream == nullptr) return;
  pc::dos_close(reader.stream);
  reader.stream = nullptr;
}
