// SPDX-License-Identifier: Apache-2.0
#include "pc/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "pc/ascii.h"
#include "pc/cp437.h"

namespace pc {

namespace {

struct UserLocale {
  bool known = false;
  locale_t loc = static_cast<locale_t>(nullptr);  // null only when not even C could be had
  bool utf8 = false;
};
UserLocale user;

// The name setlocale would take for LC_CTYPE.
const char* ctype_name() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != 0) return v;
  }
  return "C";
}

bool names_utf8(const char* s) {
  std::string lower;
  for (const char* p = s; *p != 0; ++p) lower += ascii_lower(*p);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The locale of that name for LC_CTYPE, as an object of its own; null when there is none.
// Made through the process's locale and handed back, since newlocale() loses memory when
// LOCPATH is set.
locale_t locale_named(const char* name) {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string restore = current != nullptr ? current : "C";
  locale_t loc = static_cast<locale_t>(nullptr);
  if (std::setlocale(LC_CTYPE, name) != nullptr) loc = duplocale(LC_GLOBAL_LOCALE);
  std::setlocale(LC_CTYPE, restore.c_str());
  return loc;
}

const UserLocale& the_user() {
  if (user.known) return user;
  user.known = true;
  user.loc = locale_named("");
  if (user.loc != static_cast<locale_t>(nullptr)) {
    const char* cs = nl_langinfo_l(CODESET, user.loc);
    user.utf8 = cs != nullptr && names_utf8(cs);
  } else {
    user.utf8 = names_utf8(ctype_name());
  }
  // A UTF-8 locale that is not installed is read with the C library's own UTF-8; any
  // other with the C locale.
  if (user.loc == static_cast<locale_t>(nullptr) && user.utf8) user.loc = locale_named("C.UTF-8");
  if (user.loc == static_cast<locale_t>(nullptr) && user.utf8) user.loc = locale_named("C.utf8");
  if (user.loc == static_cast<locale_t>(nullptr)) user.loc = locale_named("C");
  return user;
}

// Runs with the user's locale as this thread's for the wide-character calls.
class InUserLocale {
 public:
  InUserLocale() {
    const UserLocale& u = the_user();
    if (u.loc != static_cast<locale_t>(nullptr)) previous_ = uselocale(u.loc);
  }
  ~InUserLocale() {
    if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
  }
  InUserLocale(const InUserLocale&) = delete;
  InUserLocale& operator=(const InUserLocale&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

// The character in the current thread's locale; empty when it has none.
std::string encode(char32_t u) {
  char buf[MB_LEN_MAX + 1];
  std::mbstate_t state{};
  size_t n = std::wcrtomb(buf, static_cast<wchar_t>(u), &state);
  if (n == static_cast<size_t>(-1) || n == 0) return {};
  return std::string(buf, n);
}

// Printable ASCII reads the same in every locale, so the common text needs none loaded.
bool printable_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

std::string escaped(unsigned char b) {
  static const char hex[] = "0123456789ABCDEF";
  return {'\\', 'x', hex[b >> 4], hex[b & 15]};
}

// Code page 437 by character, for the bytes that window output shows as they are: none below
// the blank, nor the attribute escape, nor 0xFF (a blank, like 0x20 and 0x00). Trivially
// destroyed, as exit routines still use it.
struct Cp437Entry {
  char32_t u;
  uint8_t b;
};
constexpr size_t kShownBytes = 0xFF - 0x20 - 1;
const std::array<Cp437Entry, kShownBytes>& cp437_by_character() {
  static const std::array<Cp437Entry, kShownBytes> table = [] {
    std::array<Cp437Entry, kShownBytes> t{};
    size_t n = 0;
    for (int b = 0x20; b < 0xFF; ++b)
      if (b != 0xF8) t[n++] = {cp437_to_unicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
    std::sort(t.begin(), t.end(),
              [](const Cp437Entry& x, const Cp437Entry& y) { return x.u < y.u; });
    return t;
  }();
  return table;
}

// The PC character of a host character, '?' when code page 437 has none that may be shown.
char cp437_for(char32_t u) {
  const auto& t = cp437_by_character();
  auto at = std::lower_bound(t.begin(), t.end(), u,
                             [](const Cp437Entry& e, char32_t v) { return e.u < v; });
  return at != t.end() && at->u == u ? static_cast<char>(at->b) : '?';
}

}  // namespace

bool user_locale_utf8() {
  return the_user().utf8;
}

std::string cp437_text_for_user(const std::string& cells) {
  if (printable_ascii(cells)) return cells;
  InUserLocale in;
  std::string out;
  for (unsigned char b : cells) {
    std::string s = encode(cp437_to_unicode(b));
    if (s.empty()) s.assign(1, cp437_stand_in(b));
    out += s;
  }
  return out;
}

std::string visible_text(const std::string& bytes) {
  if (printable_ascii(bytes)) return bytes;
  InUserLocale in;
  std::string out;
  std::mbstate_t state{};
  size_t i = 0;
  while (i < bytes.size()) {
    wchar_t wc = 0;
    size_t n = std::mbrtowc(&wc, bytes.data() + i, bytes.size() - i, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      // Not a character of this encoding, an unfinished one at the end, or a NUL.
      out += escaped(static_cast<unsigned char>(bytes[i]));
      state = std::mbstate_t{};
      ++i;
      continue;
    }
    if (std::iswcntrl(static_cast<wint_t>(wc))) {
      for (size_t k = 0; k < n; ++k) out += escaped(static_cast<unsigned char>(bytes[i + k]));
    } else {
      out.append(bytes, i, n);
    }
    i += n;
  }
  return out;
}

std::string host_text_on_screen(const std::string& host, std::u32string* lacking) {
  if (lacking != nullptr) lacking->clear();
  if (printable_ascii(host)) {
    if (lacking != nullptr) lacking->assign(host.size(), 0);
    return host;
  }
  InUserLocale in;
  std::string cells;
  std::mbstate_t state{};
  size_t i = 0;
  while (i < host.size()) {
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, host.data() + i, host.size() - i, &state);
    char32_t stands_for = 0;
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      // A byte that is no character of the encoding (or a NUL): one cell for each.
      cells += '?';
      state = std::mbstate_t{};
      ++i;
    } else {
      const char c = cp437_for(static_cast<char32_t>(wc));
      if (c == '?' && wc != L'?' && std::iswprint(static_cast<wint_t>(wc)) && wcwidth(wc) == 1)
        stands_for = static_cast<char32_t>(wc);
      cells += c;
      i += n;
    }
    if (lacking != nullptr) lacking->push_back(stands_for);
  }
  return cells;
}

std::string host_char_for_user(char32_t u) {
  InUserLocale in;
  std::string s = encode(u);
  return s.empty() ? "?" : s;
}

void user_locale_reload() {
  if (user.loc != static_cast<locale_t>(nullptr)) freelocale(user.loc);
  user = UserLocale{};
}

}  // namespace pc
