// SPDX-License-Identifier: Apache-2.0
#include "base/settings.h"

#include <cstdlib>
#include <cstring>

#include "base/state.h"
#include "pc/ascii.h"

namespace {

// One private record, read through settings() and filled in through startup_settings(), plus the
// helpers that interpret environment values.
RunSettings run_settings;

[[maybe_unused]] const bool registered =
    state_register({[] { run_settings = RunSettings{}; }, nullptr});

}  // namespace

const RunSettings& settings() {
  return run_settings;
}

RunSettings& startup_settings() {
  return run_settings;
}

bool env_switch(const char* name) {
  const char* value = std::getenv(name);
  // The whole value is compared, so "00" counts as on.
  return value != nullptr && value[0] != 0 && std::strcmp(value, "0") != 0;
}

int16_t debug_level_from(const char* value) {
  if (!value || !*value) return 0;
  // Unsigned, so that a byte above 127 does not become a negative level. "d" gives 68, the code of
  // 'D'.
  unsigned char c = static_cast<unsigned char>(*value);
  if (c == 'Y' || c == 'y') return 1;
  return static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
}
