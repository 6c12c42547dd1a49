/*
 * Defines the shared run settings and derives the debug level: unset or empty gives 0, 'y' gives
 * 1, 'd' gives 68.
 */
#include "driver/settings.h"

RunSettings run;

const char kBanner[] = "KORVEN Library/Driver Install v2.41\n\n";
const char kProductWord[] = "KORVEN";

int16_t debug_level_from(const char* value) {
  if (!value || !*value) return 0;
  unsigned char c = static_cast<unsigned char>(*value);
  if (c == 'Y' || c == 'y') return 1;
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  return c;
}
