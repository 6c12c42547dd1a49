// SPDX-License-Identifier: Apache-2.0
#include "base/texts.h"

#include <string>

#include "base/state.h"
#include "pc/locale.h"
#include "screen/output.h"

// Holds the texts a control file may change and builds the highlighted labels and names, either as
// strings with attribute escapes or printed straight into the current window.
CatalogueSettings catalogue_settings;

namespace {
[[maybe_unused]] const bool registered =
    state_register({[] { catalogue_settings = CatalogueSettings{}; }, nullptr});
}  // namespace

// The version is the project's (CMake's project version), so it is written down once.
const char kBanner[] = "KORVEN Library/Driver Install v" DRVSET_VERSION "\n\n";
const char kProductWord[] = "KORVEN";
const char kVersion[] = DRVSET_VERSION;

namespace {
// An escape is two characters, the marker and then the attribute.
std::string escape(uint8_t attr) {
  return {static_cast<char>(kAttrEscape), static_cast<char>(attr)};
}
}  // namespace

std::string key_label(const char* key) {
  return escape(kAttrReverse) + "[" + key + "]" + escape(kAttrNormal);
}

std::string key_label(int number) {
  return key_label(std::to_string(number).c_str());
}

std::string labelled_name(const char* label, const char* name) {
  return escape(kAttrBright) + label + escape(kAttrReverse) + " " + name + " " +
         escape(kAttrNormal);
}

void break_line_for(int length) {
  // Both edges belong to the window, hence the 1: columns 1 to 80 give a width of 80. The room
  // likewise counts the cursor's own column.
  const int width = region_right() - region_left() + 1;
  const int room = region_right() - cur_col() + 1;
  // A text wider than the window stays where it is, as a new line would not make it fit.
  if (length > room && length <= width) win_printf("\n");
}

void print_labelled_name(const char* label, const char* name) {
  const std::string shown = pc::host_text_on_screen(name);
  // The label goes out first, because break_line_for measures the room from where the cursor then
  // stands.
  win_printf("%s%s", escape(kAttrBright).c_str(), label);
  // The name stands between a blank on either side (the reverse-video field).
  break_line_for(static_cast<int>(shown.size()) + 2);
  win_printf("%s ", escape(kAttrReverse).c_str());
  win_print_host(name);
  win_printf(" %s\n", escape(kAttrNormal).c_str());
}
