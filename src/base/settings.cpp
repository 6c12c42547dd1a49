// SPDX-License-Identifier: Apache-2.0
#include "base/settings.h"

#include <cstdlib>
#include <cstring>

#include "base/state.h"
#include "pc/ascii.h"
#include "pc/machine.h"
#include "screen/util.h"

RunSettings run;

namespace {
[[maybe_unused]] const bool registered =
    state_register({[] {
                      run = RunSettings{};
                      pc::temp_file_forget(pc::TempFile::kLibrary);
                    },
                    nullptr});
}  // namespace

bool env_switch(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != 0 && std::strcmp(value, "0") != 0;
}

int16_t debug_level_from(const char* value) {
  if (!value || !*value) return 0;
  unsigned char c = static_cast<unsigned char>(*value);
  if (c == 'Y' || c == 'y') return 1;
  return static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
}

void record_tmp_image(const char* shown_name) {
  txt_copy(run.tmp_image, shown_name, sizeof run.tmp_image);
}

void forget_tmp_image() {
  run.tmp_image[0] = 0;
}

void record_tmp_library(const char* dos_name) {
  txt_copy(run.tmp_library, dos_name, sizeof run.tmp_library);
  pc::temp_file_record(pc::TempFile::kLibrary, run.tmp_library);
}

void forget_tmp_library() {
  run.tmp_library[0] = 0;
  pc::temp_file_forget(pc::TempFile::kLibrary);
}
