#include "base/settings.h"

#include "base/state.h"
#include "pc/ascii.h"
#include "pc/dosfs.h"

RunSettings run;

namespace {
void close_source_stream() {
  if (run.src_stream == nullptr) return;
  pc::dos_close(run.src_stream);
  run.src_stream = nullptr;
}
[[maybe_unused]] const bool registered = state_register({"run settings",
                                                         [] {
                                                           close_source_stream();
                                                           run = RunSettings{};
                                                         },
                                                         close_source_stream});
}  // namespace

int16_t debug_level_from(const char* value) {
  if (!value || !*value) return 0;
  unsigned char c = static_cast<unsigned char>(*value);
  if (c == 'Y' || c == 'y') return 1;
  return static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
}
