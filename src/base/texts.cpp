#include "base/texts.h"

#include "screen/output.h"

#include "base/state.h"

CatalogueSettings catalogue_settings;

namespace {
[[maybe_unused]] const bool registered =
    state_register({"control-file texts",
                    [] {
                      delete[] catalogue_settings.dswap_message;
                      catalogue_settings = CatalogueSettings{};
                    },
                    nullptr});
}  // namespace

const char kBanner[] = "KORVEN Library/Driver Install v2.41\n\n";
const char kProductWord[] = "KORVEN";

namespace {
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
