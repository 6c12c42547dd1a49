// SPDX-License-Identifier: Apache-2.0
#include "pc/keydecode.h"

#include "pc/keynames.h"

namespace pc {

namespace {

// Turns the front of a terminal byte buffer into one BIOS key code and the number of bytes it
// took. decode_key handles plain characters and UTF-8 itself and passes anything that begins with
// Esc to decode_escape, which tells a lone Esc and Alt with a character from a CSI or SS3
// sequence. parse_sequence reads such a sequence into a Seq, naming a Nav key and its modifiers,
// and apply picks the BIOS code from the key's Variants. Nothing is kept between calls, so an
// incomplete prefix must be offered again from its first byte once more has arrived.
constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kEscKey = 0x011B;
// No key sequence is longer; a run of parameter bytes beyond this is garbage.
constexpr size_t kMaxSequence = 32;

// Keys whose BIOS codes change with Shift, Ctrl and Alt.
enum class Nav {
  // F1 to F10 must stay first and in this order: variants() computes their codes from the ordinal,
  // and the parsers cast numbers straight to Nav.
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  BackTab
};

struct Variants {
  uint16_t plain, shift, ctrl, alt;
};

Variants variants(Nav k) {
  int i = static_cast<int>(k);
  // Each step adds one to the scan code in the high byte. F3 has i = 2, so it gives 0x3D00 plain,
  // 0x5600 with Shift, 0x6000 with Ctrl and 0x6A00 with Alt.
  if (k <= Nav::F10) {
    auto at = [i](int base) { return static_cast<uint16_t>(base + (i << 8)); };
    return {at(0x3B00), at(0x5400), at(0x5E00), at(0x6800)};
  }
  switch (k) {
    case Nav::F11:
      return {0x8500, 0x8700, 0x8900, 0x8B00};
    case Nav::F12:
      return {0x8600, 0x8800, 0x8A00, 0x8C00};
    case Nav::Up:
      // Shift leaves the code of an arrow or editing key unchanged, so the first two columns
      // repeat from here on.
      return {0x4800, 0x4800, 0x8D00, 0x9800};
    case Nav::Down:
      return {0x5000, 0x5000, 0x9100, 0xA000};
    case Nav::Left:
      return {0x4B00, 0x4B00, 0x7300, 0x9B00};
    case Nav::Right:
      return {0x4D00, 0x4D00, 0x7400, 0x9D00};
    case Nav::Home:
      return {0x4700, 0x4700, 0x7700, 0x9700};
    case Nav::End:
      return {0x4F00, 0x4F00, 0x7500, 0x9F00};
    case Nav::PgUp:
      return {0x4900, 0x4900, 0x8400, 0x9900};
    case Nav::PgDn:
      return {0x5100, 0x5100, 0x7600, 0xA100};
    case Nav::Ins:
      return {0x5200, 0x5200, 0x9200, 0xA200};
    case Nav::Del:
      return {0x5300, 0x5300, 0x9300, 0xA300};
    default:
      return {0x0F00, 0x0F00, 0x9400, 0xA500};  // Shift-Tab, Ctrl-Tab, Alt-Tab
  }
}

struct Mods {
  bool shift = false, ctrl = false, alt = false;
};

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Mods xterm_mods(int value) {
  Mods m;
  // An omitted parameter reads as 0 and an unmodified key as 1; subtracting one from 0 would set
  // every bit. A value of 6 gives bits 5, which is Shift with Ctrl.
  if (value < 2) return m;
  int bits = value - 1;
  m.shift = bits & 1;
  m.alt = bits & (2 | 8);
  m.ctrl = bits & 4;
  return m;
}

// The BIOS looks at Alt first, then Ctrl, then Shift.
uint16_t apply(Nav k, Mods m) {
  Variants v = variants(k);
  if (m.alt) return v.alt;
  if (m.ctrl) return v.ctrl;
  if (m.shift) return v.shift;
  return v.plain;
}

// Incomplete asks for more bytes and uses none. Introducer means that nothing usable followed the
// '[' or 'O', so the caller may read it as a typed character. Unknown bytes are consumed without
// making a key.
struct Seq {
  enum Kind { Incomplete, Key, Direct, Unknown, Introducer } kind = Unknown;
  size_t used = 0;
  Nav key = Nav::F1;
  Mods mods;
  uint16_t direct = 0;  // keypad keys: one code whatever the modifiers
};

Seq key_seq(Nav k, Mods m, size_t used) {
  Seq s;
  s.kind = Seq::Key;
  s.key = k;
  s.mods = m;
  s.used = used;
  return s;
}

Seq other_seq(Seq::Kind kind, size_t used, uint16_t direct = 0) {
  Seq s;
  s.kind = kind;
  s.used = used;
  s.direct = direct;
  return s;
}

bool nav_of_tilde(int n, Nav* k, bool* shifted) {
  *shifted = false;
  switch (n) {
    case 1:
    case 7:
      *k = Nav::Home;
      return true;  // 7: rxvt
    case 2:
      *k = Nav::Ins;
      return true;
    case 3:
      *k = Nav::Del;
      return true;
    case 4:
    case 8:
      *k = Nav::End;
      return true;  // 8: rxvt
    case 5:
      *k = Nav::PgUp;
      return true;
    case 6:
      *k = Nav::PgDn;
      return true;
    case 23:
      *k = Nav::F11;
      return true;
    case 24:
      *k = Nav::F12;
      return true;
    default:
      break;
  }
  if (n >= 11 && n <= 15) {
    *k = static_cast<Nav>(n - 11);
    return true;
  }
  // The numbering skips 16, so F6 to F10 need their own offset: 17 gives ordinal 5, F6, and 21
  // gives 9, F10.
  if (n >= 17 && n <= 21) {
    *k = static_cast<Nav>(n - 17 + 5);
    return true;
  }
  // rxvt's shifted F3..F10.
  static constexpr int kShiftedF[] = {25, 26, 28, 29, 31, 32, 33, 34};
  // The list has gaps, so the position counts, not the number: 25 is at 0 and gives ordinal 2, F3;
  // 34 is at 7 and gives 9, F10.
  for (int i = 0; i < 8; ++i) {
    if (n == kShiftedF[i]) {
      *k = static_cast<Nav>(2 + i);
      *shifted = true;
      return true;
    }
  }
  return false;
}

bool nav_of_letter(uint8_t f, Nav* k) {
  switch (f) {
    case 'A':
      *k = Nav::Up;
      return true;
    case 'B':
      *k = Nav::Down;
      return true;
    case 'C':
      *k = Nav::Right;
      return true;
    case 'D':
      *k = Nav::Left;
      return true;
    case 'H':
      *k = Nav::Home;
      return true;
    case 'F':
      *k = Nav::End;
      return true;
    case 'P':
      *k = Nav::F1;
      return true;
    case 'Q':
      *k = Nav::F2;
      return true;
    case 'R':
      *k = Nav::F3;
      return true;
    case 'S':
      *k = Nav::F4;
      return true;
    default:
      return false;
  }
}

// The keypad in application mode (SS3 and a letter).
uint16_t keypad_code(uint8_t f) {
  static constexpr uint16_t kDigits[10] = {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34,
                                           0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939};
  // These codes carry the digit in the low byte, unlike the navigation keys on the same scan
  // codes: 'q' gives 0x4F31, the scan code of End with the character '1'.
  if (f >= 'p' && f <= 'y') return kDigits[f - 'p'];
  switch (f) {
    case 'M':
      return 0x1C0D;
    case 'j':
      return 0x372A;
    case 'k':
      return 0x4E2B;
    case 'l':
      return key_for_char(',');
    case 'm':
      return 0x4A2D;
    case 'n':
      return 0x532E;
    case 'o':
      return 0x352F;
    case 'X':
      return key_for_char('=');
    default:
      return 0;
  }
}

// A sequence at buf[0] = ESC, buf[1] = '[' (CSI) or 'O' (SS3), len >= 2.
Seq parse_sequence(const uint8_t* buf, size_t len, bool more) {
  const bool csi = buf[1] == '[';
  size_t i = 2;
  // Linux console F1..F5: CSI [ A..E.
  if (csi && len > 2 && buf[2] == '[') {
    if (len < 4) return more ? other_seq(Seq::Incomplete, 0) : other_seq(Seq::Unknown, len);
    uint8_t f = buf[3];
    if (f >= 'A' && f <= 'E') return key_seq(static_cast<Nav>(f - 'A'), Mods{}, 4);
    if (f >= 0x40 && f <= 0x7E) return other_seq(Seq::Unknown, 4);
    // The fourth byte can't end a sequence, so it stays in the buffer to be decoded as the start
    // of the next key.
    return other_seq(Seq::Unknown, 3);
  }

  int params[4] = {0, 0, 0, 0};
  int nparams = 0;
  bool digits = false, private_params = false, intermediates = false;
  for (;; ++i) {
    // Tested before the length, so that an endless run of parameters is dropped after 32 bytes and
    // doesn't keep asking for more.
    if (i >= kMaxSequence) return other_seq(Seq::Unknown, i);
    if (i >= len) {
      if (more) return other_seq(Seq::Incomplete, 0);
      return other_seq(i == 2 ? Seq::Introducer : Seq::Unknown, i);
    }
    uint8_t b = buf[i];
    if (b >= '0' && b <= '9' && !intermediates) {
      if (nparams == 0) nparams = 1;
      if (nparams <= 4) {
        int& p = params[nparams - 1];
        // Digits past this limit are ignored, which holds the value to 99999 at most and keeps the
        // int from overflowing.
        if (p < 10000) p = p * 10 + (b - '0');
      }
      digits = true;
    } else if (b == ';' && !intermediates) {
      // A leading ';' counts as an empty first parameter: in CSI ; 5 A the 5 lands in params[1]
      // and is read as the modifier, giving Ctrl-Up.
      if (nparams == 0) nparams = 1;
      ++nparams;
    } else if (b >= 0x3A && b <= 0x3F && csi && !intermediates) {
      private_params = true;
    } else if (b == '$' && csi && digits) {
      // '$' also lies in the intermediate range tested next, so it must end the sequence before
      // that test sees it.
      break;  // rxvt: Shift with CSI n $
    } else if (b >= 0x20 && b <= 0x2F && csi) {
      intermediates = true;
    } else if (b >= 0x40 && b <= 0x7E) {
      break;
    } else {
      // A control byte or a byte outside ASCII cuts the sequence: the bytes before it go.
      return other_seq(i == 2 ? Seq::Introducer : Seq::Unknown, i);
    }
  }
  const size_t used = i + 1;
  const uint8_t f = buf[i];
  // The whole sequence is still counted as used, or its tail would be decoded as typed characters.
  if (private_params || intermediates || nparams > 4) return other_seq(Seq::Unknown, used);

  Nav k;
  if (csi) {
    if (f == '~' || f == '$' || f == '^' || f == '@') {
      bool shifted;
      if (nparams == 0 || !nav_of_tilde(params[0], &k, &shifted)) {
        return other_seq(Seq::Unknown, used);
      }
      Mods m = nparams >= 2 ? xterm_mods(params[1]) : Mods{};
      if (shifted || f == '$' || f == '@') m.shift = true;
      if (f == '^' || f == '@') m.ctrl = true;
      return key_seq(k, m, used);
    }
    Mods m = nparams >= 2 ? xterm_mods(params[1]) : Mods{};
    if (nav_of_letter(f, &k)) return key_seq(k, m, used);
    if (f == 'Z') return key_seq(Nav::BackTab, m, used);
    if (f >= 'a' && f <= 'd') {  // rxvt: Shift with the arrows
      static constexpr Nav kArrows[] = {Nav::Up, Nav::Down, Nav::Right, Nav::Left};
      m.shift = true;
      return key_seq(kArrows[f - 'a'], m, used);
    }
    return other_seq(Seq::Unknown, used);
  }
  // SS3; old xterms put the modifier as the only parameter.
  Mods m = nparams >= 2 ? xterm_mods(params[1]) : nparams == 1 ? xterm_mods(params[0]) : Mods{};
  if (nav_of_letter(f, &k)) return key_seq(k, m, used);
  if (f >= 'a' && f <= 'd') {  // rxvt: Ctrl with the arrows
    static constexpr Nav kArrows[] = {Nav::Up, Nav::Down, Nav::Right, Nav::Left};
    m.ctrl = true;
    return key_seq(kArrows[f - 'a'], m, used);
  }
  if (uint16_t kp = keypad_code(f)) return other_seq(Seq::Direct, used, kp);
  return other_seq(Seq::Unknown, used);
}

KeyDecode decode_escape(const uint8_t* buf, size_t len, bool more) {
  // A lone Esc may be the key or the first byte of a sequence; only the caller knows whether to go
  // on waiting.
  if (len == 1) return more ? KeyDecode{0, 0} : KeyDecode{kEscKey, 1};
  const uint8_t c = buf[1];
  if (c == '[' || c == 'O') {
    Seq s = parse_sequence(buf, len, more);
    switch (s.kind) {
      case Seq::Incomplete:
        return {0, 0};
      case Seq::Key:
        return {apply(s.key, s.mods), s.used};
      case Seq::Direct:
        return {s.direct, s.used};
      case Seq::Introducer:
        return {key_alt_of_char(c), s.used};  // Alt-[ or Alt-O
      default:
        return {0, s.used};
    }
  }
  if (c == kEsc) {
    // Esc in front of a key sequence is Alt with that key; otherwise the first Esc is a
    // key of its own.
    if (len == 2) return more ? KeyDecode{0, 0} : KeyDecode{kEscKey, 1};
    if (buf[2] != '[' && buf[2] != 'O') return {kEscKey, 1};
    // Parsing starts at the second Esc, so the first is added to used below: Esc Esc [ A takes 3
    // bytes there and 4 in all, and gives Alt-Up.
    Seq s = parse_sequence(buf + 1, len - 1, more);
    switch (s.kind) {
      case Seq::Incomplete:
        return {0, 0};
      case Seq::Key: {
        Mods m = s.mods;
        m.alt = true;
        return {apply(s.key, m), 1 + s.used};
      }
      case Seq::Direct:
        return {s.direct, 1 + s.used};
      case Seq::Unknown:
        return {0, 1 + s.used};
      default:
        // Only Introducer gets here. One Esc is taken as a key, and the remaining Esc with '[' or
        // 'O' is decoded by the next call as Alt with that character.
        return {kEscKey, 1};
    }
  }
  if (c >= 0x20 && c < 0x7F) return {key_alt_of_char(c), 2};
  // A control byte or one beyond ASCII makes no Alt key, so only the Esc is taken and that byte is
  // left for the next call.
  return {kEscKey, 1};
}

}  // namespace

KeyDecode decode_key(const uint8_t* buf, size_t len, bool more_may_come) {
  if (len == 0) return {0, 0};
  const uint8_t b = buf[0];
  if (b == kEsc) return decode_escape(buf, len, more_may_come);
  if (b == 0x7F) return {0x0E08, 1};  // what terminals send for Backspace
  if (b < 0x80) return {key_for_char(b), 1};
  // A character beyond ASCII arrives as UTF-8; no PC key types it.
  size_t n = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC0 && b < 0xE0 ? 2 : 1;
  size_t i = 1;
  while (i < n && i < len && (buf[i] & 0xC0) == 0x80) ++i;
  // The bytes E2 82 wait for a third while more may come, and are otherwise dropped together. In
  // E2 41 the loop stops at once: one byte is dropped and 'A' is decoded next.
  if (i < n && i == len && more_may_come) return {0, 0};
  return {0, i};
}

}  // namespace pc
